#pragma once

#include "Platform/Imaging/DecodedImage.h"
#include "Platform/Imaging/ImageSource.h"
#include "Platform/Imaging/MediaResult.h"

namespace platform {

// Reads the photo's header only: no pixels are decoded.
MediaResult<ImageHeader> readImageHeader(const ImageSource& source);
MediaResult<ImageHeader> readImageHeader(const std::filesystem::path& file);

// Decodes the first image of a photo, upright, converted to sRGB, so that its longer side
// is longEdge (never enlarged; 0 keeps the full size). JPEGs shrink while decoding, so a
// large photo is never held at full size. A file and the same bytes in memory decode alike.
// Safe to call from any thread.
MediaResult<DecodedImage> decodeImage(const ImageSource& source, int longEdge = 0);
MediaResult<DecodedImage> decodeImage(const std::filesystem::path& file, int longEdge = 0);

} // namespace platform
