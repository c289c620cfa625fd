#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct BundleDerivativeResult {
    int width = 0;
    int height = 0;
    std::int64_t bytes = 0;
    bool operator==(const BundleDerivativeResult&) const = default;
};

// A written derivative and the extension its file got, dot included (".jpg" or ".png").
struct BundleDerivativeOutput {
    BundleDerivativeResult result;
    std::string extension;
    bool operator==(const BundleDerivativeOutput&) const = default;
};

struct BundleDerivativeTarget {
    std::filesystem::path base;  // the file to write, without its extension
    int longEdge = 0;
};

// Makes a photo's derivative: upright, sRGB, no metadata, never larger than the source.
// The writer calls it from several threads at once, each time for a different source.
class BundleDerivativeEncoding {
public:
    virtual ~BundleDerivativeEncoding() = default;

    // Writes base + extension; nothing when the source does not decode. A file that cannot
    // be written is the destination's failure, not the photo's: it throws BundleWriteError.
    virtual std::optional<BundleDerivativeOutput> encode(const std::filesystem::path& source,
                                                         const std::filesystem::path& base, int longEdge) = 0;

    // Every tier of one source, in the order given; by default one encode per tier. An
    // encoder that can make the smaller tiers from one decode overrides it.
    virtual std::vector<std::optional<BundleDerivativeOutput>>
    encodeTiers(const std::filesystem::path& source, const std::vector<BundleDerivativeTarget>& targets);
};

// The writer's default encoder, over Platform/Imaging. A source is decoded once, shrunk while
// decoding to the largest tier asked for, and the smaller tiers are scaled from those pixels.
// A source with alpha gives PNG files, every other one JPEG at quality 85.
class ImageIODerivativeEncoder final : public BundleDerivativeEncoding {
public:
    std::optional<BundleDerivativeOutput> encode(const std::filesystem::path& source,
                                                 const std::filesystem::path& base, int longEdge) override;
    std::vector<std::optional<BundleDerivativeOutput>>
    encodeTiers(const std::filesystem::path& source, const std::vector<BundleDerivativeTarget>& targets) override;
};

} // namespace engine
