#pragma once

#include <QImage>
#include <QSize>

#include "Platform/Imaging/ImageSource.h"

namespace platform {

// Decodes a JPEG shrunk in the DCT by the smallest N/8 whose output still covers minimumSize
// (in stored orientation), carrying its embedded colour space. A colour JPEG in YCbCr comes
// out at exactly minimumSize (its planes averaged down before they become RGB); an RGB one at
// the shrunk size, for the caller to scale. Answers a null image when no shrink helps or the
// file is anything but a plain YCbCr/RGB JPEG that decodes without error, so the caller can
// take its general path.
QImage decodeJpegShrunk(const ImageSource& source, QSize minimumSize);

} // namespace platform
