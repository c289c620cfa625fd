#pragma once

#include <filesystem>
#include <optional>

namespace engine {

// Where the built portable player lies among a program's resources.
namespace BundlePlayerPayload {
inline constexpr const char* folderName = "PortablePlayer";
inline constexpr const char* ignoredFileName = ".DS_Store";

// The "PortablePlayer" folder inside the resource folder, when it is a folder holding
// anything but ".DS_Store"; nothing otherwise.
std::optional<std::filesystem::path> payloadDirectory(const std::filesystem::path& resourceFolder);
} // namespace BundlePlayerPayload

} // namespace engine
