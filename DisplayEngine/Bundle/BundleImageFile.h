#pragma once

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace engine {

// An opaque image whose longer side is longEdge, or the image itself when it already fits.
QImage scaleToLongEdge(const QImage& image, int longEdge);

enum class BundleImageType { jpeg, png };

// Writes pixels only (no metadata; JPEG at quality 85); the file's size, or nothing when the
// image cannot be encoded. A file that cannot be written throws BundleWriteError.
std::optional<std::int64_t> writeImage(const QImage& image, const std::filesystem::path& file, BundleImageType type);

} // namespace engine
