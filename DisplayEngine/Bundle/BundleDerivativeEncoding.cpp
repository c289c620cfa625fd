/*
 * Turns one source photo into its smaller copies. A single-tier encode goes through encodeTiers,
 * which checks the header and the completeness of the data, decodes once at the largest edge
 * needed and scales the tiers from those pixels. The outputs keep the order of the targets. An
 * empty slot marks a tier that was not written, and a source that fails a check leaves every slot
 * empty.
 */
#include "DisplayEngine/Bundle/BundleDerivativeEncoding.h"

#include "DisplayEngine/Bundle/BundleImageFile.h"
#include "Platform/Imaging/ImageDataCompleteness.h"
#include "Platform/Imaging/ImageDecoder.h"
#include "Platform/Log.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

const platform::Logger& encoderLog()
{
    // Never destroyed: a worker may log as the process ends.
    static const platform::Logger& logger = *new platform::Logger("BundleWriter");
    return logger;
}

std::filesystem::path withExtension(const std::filesystem::path& base, const char* extension)
{
    // Appends instead of replacing, so a dot in the base name survives: "a.b" becomes "a.b.jpg".
    return std::filesystem::path(base.string() + extension);
}

// The tier's size from the stored dimensions; the decoded image's shape says which side is
// the long one once the orientation is applied.
QSize outputSize(QSize stored, int target, QSize decoded)
{
    const int longSide = std::max(stored.width(), stored.height());
    if (longSide <= 0)
        return platform::sizeForLongEdge(decoded, target);
    // Rounds half up but never to 0: 4000 by 3000 at target 1200 gives 900, while 5000 by 1 gives
    // 0, raised to 1.
    const int shortSide =
        std::max(1, int(std::floor(double(std::min(stored.width(), stored.height())) * target / longSide + 0.5)));
    return decoded.width() < decoded.height() ? QSize(shortSide, target) : QSize(target, shortSide);
}

} // namespace

std::vector<std::optional<BundleDerivativeOutput>>
BundleDerivativeEncoding::encodeTiers(const std::filesystem::path& source, const std::vector<BundleDerivativeTarget>& targets)
{
    std::vector<std::optional<BundleDerivativeOutput>> outputs;
    for (const auto& target : targets)
        outputs.push_back(encode(source, target.base, target.longEdge));
    return outputs;
}

std::optional<BundleDerivativeOutput> ImageIODerivativeEncoder::encode(const std::filesystem::path& source,
                                                                       const std::filesystem::path& base, int longEdge)
{
    // encodeTiers returns one slot per target on every path, so front() has an element to read.
    return encodeTiers(source, {{base, longEdge}}).front();
}

std::vector<std::optional<BundleDerivativeOutput>>
ImageIODerivativeEncoder::encodeTiers(const std::filesystem::path& source, const std::vector<BundleDerivativeTarget>& targets)
{
    std::vector<std::optional<BundleDerivativeOutput>> outputs(targets.size());
    const std::string name = source.filename().string();
    const auto header = platform::readImageHeader(source);
    if (!header) {
        encoderLog().debug("Derivative failed for " + name + ": not decodable");
        return outputs;
    }
    // A cut-short file decodes as a photo half grey; the family would see the grey on every copy.
    if (!platform::imageDataComplete(source)) {
        encoderLog().debug("Derivative failed for " + name + ": incomplete");
        return outputs;
    }
    const QSize stored = header->storedSize;
    const int longSide = std::max(stored.width(), stored.height());
    // Caps each tier at the source's long side so that nothing is enlarged: a 1000-pixel source
    // asked for 1200 and 2160 gives 1000 twice.
    std::vector<int> edges;
    for (const auto& target : targets)
        edges.push_back(longSide > 0 ? std::min(longSide, target.longEdge) : target.longEdge);
    // Without targets there is no largest edge, and max_element below would return an end
    // iterator.
    if (edges.empty())
        return outputs;

    const auto decoded = platform::decodeImage(source, *std::max_element(edges.begin(), edges.end()));
    if (!decoded || decoded->image.isNull()) {
        encoderLog().debug("Derivative failed for " + name + ": no thumbnail");
        return outputs;
    }
    const bool alpha = decoded->header.hasAlpha;
    for (std::size_t index = 0; index < targets.size(); ++index) {
        const QSize size = outputSize(stored, edges[index], decoded->image.size());
        // outputSize has already settled both sides, so the ratio is not worked out again here.
        const QImage pixels = size == decoded->image.size()
                                  ? decoded->image
                                  : decoded->image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // JPEG cannot store transparency, so the alpha flag picks the format for all tiers alike.
        const char* extension = alpha ? ".png" : ".jpg";
        const auto bytes = writeImage(pixels, withExtension(targets[index].base, extension),
                                      alpha ? BundleImageType::png : BundleImageType::jpeg);
        if (bytes)
            outputs[index] = BundleDerivativeOutput{{pixels.width(), pixels.height(), *bytes}, extension};
    }
    return outputs;
}

} // namespace engine
