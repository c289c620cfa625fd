#pragma once

#include "Platform/Imaging/MediaResult.h"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

enum class ImageFileType { jpeg, png };

inline constexpr int defaultJpegQuality = 85;

// Writes the pixels only: no colour profile, text, orientation or other metadata reaches the
// file. A JPEG drops any alpha (the colours are taken as they are premultiplied, i.e. over
// black). Returns the written file's size in bytes.
// The same file's bytes, made in memory, for a caller that writes and checks them itself.
MediaResult<std::string> encodeImage(const QImage& image, ImageFileType type, int jpegQuality = defaultJpegQuality);

MediaResult<std::uint64_t> writeImageFile(const QImage& image, const std::filesystem::path& file,
                                          ImageFileType type, int jpegQuality = defaultJpegQuality);

} // namespace platform
