#pragma once

#include "DisplayEngine/Bundle/BundleItemSink.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace engine::BundleManifestScanner {

// Reads well-formed manifest text straight into a manifest: the items are decoded from the
// bytes with no token copies, which is most of a large manifest's parse. Answers nothing for
// anything it would not read exactly as the general parser does (malformed text, nesting past
// `maxDepth`, a number at the edge of its range, a byte order mark); the caller then parses the
// text the general way, which also words the error. The result equals the general parse.
std::optional<BundleManifest> scan(std::string_view text, std::size_t maxDepth);
// The same with the items handed to `sink`; the manifest's list is then present but empty.
std::optional<BundleManifest> scan(std::string_view text, std::size_t maxDepth, BundleItemSink& sink);

} // namespace engine::BundleManifestScanner
