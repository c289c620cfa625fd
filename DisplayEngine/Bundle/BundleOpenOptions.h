#pragma once

#include "DisplayEngine/Bundle/BundleAssetProbing.h"

#include <memory>

namespace engine {

// How deeply the reader checks each asset file that has a path.
enum class BundleVerification {
    sizeAndCount, // the file exists and has the size the manifest gives
    decode,       // and every asset but the video passes the decode probe
    full,         // and every asset with a digest in the manifest hashes to it
};

struct BundleOpenOptions {
    BundleVerification verification = BundleVerification::sizeAndCount;
    std::shared_ptr<BundleAssetProbing> assetProbe{};
    bool supportsVideo = false;
    bool supportsAnimation = false;
};

} // namespace engine
