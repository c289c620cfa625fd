#pragma once

#include "Platform/Imaging/ImageDecoder.h"

namespace platform {

// HEIC / HEIF through libheif. libheif applies the file's rotation and mirroring (irot,
// imir) itself, so the orientation reported here is always 1.
MediaResult<ImageHeader> readHeifHeader(const ImageSource& source);
MediaResult<DecodedImage> decodeHeif(const ImageSource& source, int longEdge);

} // namespace platform
