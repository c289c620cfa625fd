#include "DisplayEngine/Bundle/BundlePosterWriter.h"

#include "DisplayEngine/Bundle/BundleImageFile.h"

namespace engine {

namespace BundlePosterWriter {

std::optional<BundleDerivativeResult> write(const QImage& image, const std::filesystem::path& base, int longEdge)
{
    if (image.isNull())
        return std::nullopt;
    // Drawn opaque: whatever alpha the frame had is dropped, as the colours stand.
    const QImage drawn = scaleToLongEdge(image, longEdge).convertToFormat(QImage::Format_RGB32);
    if (drawn.isNull())
        return std::nullopt;
    const auto bytes = writeImage(drawn, std::filesystem::path(base.string() + ".jpg"), BundleImageType::jpeg);
    if (!bytes)
        return std::nullopt;
    return BundleDerivativeResult{drawn.width(), drawn.height(), *bytes};
}

} // namespace BundlePosterWriter

} // namespace engine
