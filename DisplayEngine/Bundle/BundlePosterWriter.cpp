#include "DisplayEngine/Bundle/BundlePosterWriter.h"

#include "DisplayEngine/Bundle/BundleWriterFiles.h"
#include "Platform/Imaging/ImageEncoder.h"
#include "Platform/Log.h"

#include <algorithm>
#include <cmath>

namespace engine {

QImage scaleToLongEdge(const QImage& image, int longEdge)
{
    const int longer = std::max(image.width(), image.height());
    if (longEdge <= 0 || longEdge >= longer)
        return image;
    const auto side = [&](int length) { return std::max(1, int(std::lround(double(length) * longEdge / longer))); };
    const QImage scaled = image.scaled(side(image.width()), side(image.height()), Qt::IgnoreAspectRatio,
                                       Qt::SmoothTransformation);
    return scaled.isNull() ? image : scaled.convertToFormat(QImage::Format_RGB32);
}

std::optional<std::int64_t> writeImage(const QImage& image, const std::filesystem::path& file, BundleImageType type)
{
    const auto encoded = platform::encodeImage(
        image, type == BundleImageType::png ? platform::ImageFileType::png : platform::ImageFileType::jpeg);
    if (!encoded) {
        static const platform::Logger log("BundleWriter");
        log.debug("Derivative write failed for " + file.filename().string());
        return std::nullopt;
    }
    // Made in memory and written here, so a stick that fails or fills up is its own failure,
    // never a photo that "could not be decoded".
    BundleWriter::writeNewFile(file, *encoded);
    return std::int64_t(encoded->size());
}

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
