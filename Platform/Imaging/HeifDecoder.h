#pragma once

#include "Platform/Imaging/DecodedImage.h"
#include "Platform/Imaging/ImageSource.h"
#include "Platform/Imaging/MediaResult.h"

#include <optional>

namespace platform {

// HEIC / HEIF through libheif. libheif applies the file's rotation and mirroring (irot,
// imir) itself, so the orientation reported here is always 1.
MediaResult<ImageHeader> readHeifHeader(const ImageSource& source);
MediaResult<DecodedImage> decodeHeif(const ImageSource& source, int longEdge);
// The picture as decodeHeif makes it when shown smaller than it is, but only by way of its luma
// and chroma planes: nothing where that way does not apply.
std::optional<QImage> decodeHeifShrunk(const ImageSource& source, int longEdge);

} // namespace platform
