#pragma once

#include "DisplayEngine/Bundle/BundleItemSink.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

// Parses the text of "bundle.json" straight into a manifest. The items are decoded one at a
// time as the parser reaches them, so a manifest of many thousands of items never exists as a
// whole JSON tree in memory. The result equals BundleManifest::fromJSON of the parsed text.
class BundleManifestParser {
public:
    // Deeper nesting than any manifest needs is refused rather than parsed.
    static constexpr std::size_t maxDepth = 512;

    struct InvalidJSON {
        std::string description;
    };
    struct NotAnObject {};
    using Result = std::variant<BundleManifest, InvalidJSON, NotAnObject>;

    static Result parse(std::string_view text);
    // The items go to `sink` instead of the manifest, whose list is then present but empty.
    static Result parse(std::string_view text, BundleItemSink& sink);
};

} // namespace engine
