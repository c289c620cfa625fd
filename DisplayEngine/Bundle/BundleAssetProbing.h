#pragma once

#include <filesystem>

namespace engine {

// Answers whether a file decodes; the reader asks it under the decode and full checks, for a
// large bundle from several threads at once.
class BundleAssetProbing {
public:
    virtual ~BundleAssetProbing() = default;
    virtual bool probe(const std::filesystem::path& file) = 0;
};

} // namespace engine
