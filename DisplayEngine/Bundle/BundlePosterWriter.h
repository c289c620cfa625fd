#pragma once

#include "DisplayEngine/Bundle/BundleDerivativeEncoding.h"

#include <QImage>

#include <filesystem>
#include <optional>

namespace engine {

// One JPEG tier from an image in memory, such as a video's poster frame.
namespace BundlePosterWriter {
// Scaled down to the long edge (never enlarged), alpha dropped, written to base + ".jpg".
// Nothing when the image cannot be made; a file that cannot be written throws BundleWriteError.
std::optional<BundleDerivativeResult> write(const QImage& image, const std::filesystem::path& base, int longEdge);
} // namespace BundlePosterWriter

} // namespace engine
