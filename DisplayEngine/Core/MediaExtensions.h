#pragma once

#include "DisplayEngine/Core/MediaType.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace engine {

// Lower-case extensions without the dot; lookups take a string_view.
using ExtensionSet = std::set<std::string, std::less<>>;

// The video file extensions by tier; built once, read-only afterwards.
class VideoExtensions {
public:
    VideoExtensions() = delete;
    static const ExtensionSet& tier1();
    static const ExtensionSet& tier2();
    static const ExtensionSet& tier3();
    static const ExtensionSet& all();
    // Lower-cases the extension (given without its dot) first; anything else gives nothing.
    static std::optional<VideoTier> tier(std::string_view extension);
};

// The still-image extensions the engine shows and counts.
const ExtensionSet& supportedImageExtensions();

// ASCII lower case: every extension in the tables is ASCII.
std::string lowercasedExtension(std::string_view extension);

// The extension of a path without its dot, in lower case ("" when there is none). Dots and
// spaces at the end of the name do not count: "x.JPG." is a "jpg".
std::string lowercasedPathExtension(const std::filesystem::path& path);

} // namespace engine
