#pragma once

#include <filesystem>
#include <optional>

namespace orvella {

// The folder holding the program's "Shells" and "PortablePlayer": beside the executable in
// the build tree, or "../share/orvella" from it once installed. Found from /proc/self/exe,
// never from the working folder.
namespace ProgramResources {
inline constexpr const char* installedRelativePath = "../share/orvella";

std::filesystem::path executableFolder();
// The first of the two places that holds a "Shells" folder; the executable's folder otherwise.
std::filesystem::path folder(const std::filesystem::path& executableFolder);
std::filesystem::path folder();
} // namespace ProgramResources

} // namespace orvella
