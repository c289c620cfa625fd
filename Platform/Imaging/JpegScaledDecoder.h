#pragma once

#include <QImage>
#include <QSize>

#include "Platform/Imaging/ImageSource.h"

namespace platform {

// Decodes a JPEG at exactly storedSize (in stored orientation), turned upright by the EXIF
// orientation given, carrying its embedded colour space: shrunk in the DCT by the smallest N/8
// that still covers the size, then averaged down on the calling thread as the rows come.
// Answers a null image when no shrink helps or the file is anything but a YCbCr/RGB JPEG that
// decodes without error, so the caller can take its general path.
QImage decodeJpegShrunk(const ImageSource& source, QSize storedSize, int orientation);

} // namespace platform
