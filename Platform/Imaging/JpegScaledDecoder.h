#pragma once

#include <QImage>
#include <QSize>

#include "Platform/Imaging/ImageSource.h"

namespace platform {

// Decodes a JPEG shrunk in the DCT by the smallest N/8 whose output still covers minimumSize
// (in stored orientation), carrying its embedded colour space. Answers a null image when no
// shrink helps or the file is anything but a plain YCbCr/RGB JPEG that decodes without error,
// so the caller can take its general path.
QImage decodeJpegShrunk(const ImageSource& source, QSize minimumSize);

} // namespace platform
