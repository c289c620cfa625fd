#pragma once

#include <filesystem>

namespace engine {

// Answers whether a file decodes; the reader asks it under the decode and full checks.
class BundleAssetProbing {
public:
    virtual ~BundleAssetProbing() = default;
    virtual bool probe(const std::filesystem::path& file) = 0;
};

} // namespace engine
