#pragma once

#include "DisplayEngine/Bundle/BundleAssetProbing.h"

namespace engine {

// The reader's default decode probe: the file is an image, its data is complete, and a
// 64-pixel version of it decodes.
class ImageIOAssetProbe final : public BundleAssetProbing {
public:
    bool probe(const std::filesystem::path& file) override;

    static constexpr int thumbnailSize = 64;
};

} // namespace engine
