#pragma once

#include "Platform/Imaging/DecodedImage.h"
#include "Platform/Imaging/ImageSource.h"

#include <optional>

namespace platform {

// Decodes a JPEG at the long edge asked (its own size for 0 or more), turned upright by its EXIF
// orientation, in sRGB, read by libjpeg alone in one pass (no Qt reader, nor the format plugins
// Qt loads for one): shrunk in the DCT by the smallest N/8 that still covers the size, then
// averaged down on the calling thread as the rows come. Nothing when the file is anything but a
// YCbCr/RGB JPEG that decodes without error, so the caller can take its general path.
std::optional<DecodedImage> decodeJpegToLongEdge(const ImageSource& source, int longEdge);

} // namespace platform
