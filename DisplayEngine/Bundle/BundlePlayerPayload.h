#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace engine {

// Where the built portable player lies among a program's resources.
namespace BundlePlayerPayload {
inline constexpr const char* folderName = "PortablePlayer";
inline constexpr const char* ignoredFileName = ".DS_Store";

// The "PortablePlayer" folder inside the resource folder, when it is a folder holding
// anything but ".DS_Store"; nothing otherwise.
std::optional<std::filesystem::path> payloadDirectory(const std::filesystem::path& resourceFolder);

// A bundle carries the player's bytes once, beside "bundle.json"; its platform folder
// ("player/<platform>") keeps the same names, and there the entry is this small script that
// starts the one beside "bundle.json". A folder entry holds it under the entry's own name
// ("<entry>/<entry>", where the folder keeps its launcher).
std::string forwardingLauncher(const std::string& entry, bool entryIsFolder);
} // namespace BundlePlayerPayload

} // namespace engine
