#include "DisplayEngine/Bundle/BundleImageFile.h"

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
        // Never destroyed: a worker may log as the process ends.
        static const platform::Logger& log = *new platform::Logger("BundleWriter");
        log.debug("Derivative write failed for " + file.filename().string());
        return std::nullopt;
    }
    // Made in memory and written here, so a stick that fails or fills up is its own failure,
    // never a photo that "could not be decoded".
    BundleWriter::writeNewFile(file, *encoded);
    return std::int64_t(encoded->size());
}

} // namespace engine
