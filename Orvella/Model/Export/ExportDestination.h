#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace orvella {

struct VolumeInfo {
    bool isVolume = false;                 // the folder is the top of a mounted file system
    std::optional<std::string> volumeName; // the name it is mounted under, e.g. the stick's label
};

// Naming of the bundle folder and the sentences about what a destination already holds.
namespace ExportDestination {
using Path = std::filesystem::path;

// Linux grants no per-folder access, so this begins nothing; the pair keeps the shape callers
// rely on (the closure ends what was begun, here nothing).
std::function<void()> beginAccess(const Path& folder);
// The free bytes the volume offers an ordinary user; nothing when the file system can't say.
std::optional<std::int64_t> availableCapacity(const Path& folder);
// A mount point is a volume, named by the last component of where it is mounted
// (/media/<user>/FAMILY is FAMILY); the root of the system has no name.
VolumeInfo volumeInfo(const Path& folder);

// A folder name that every file system a stick may carry accepts, from a slideshow title.
std::string folderName(const std::optional<std::string>& title);

std::string replacementSentence(const Path& destination, bool isVolume, const std::optional<std::string>& volumeName);

// The notice shown under the destination; nothing when nothing will be replaced and the name is free.
std::optional<std::string> replacementNotice(const Path& destination, const std::string& folderName,
                                             const std::function<std::function<void()>(const Path&)>& beginAccess,
                                             const std::function<VolumeInfo(const Path&)>& volumeInfo);
} // namespace ExportDestination

} // namespace orvella
