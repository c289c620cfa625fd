#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace engine {

struct BundleSizeEstimate;

struct BundleDestinationInfo {
    std::string path;
    bool exists = false;                    // a folder is at the path
    bool isWritable = false;                // an empty probe file could be written into it
    std::int64_t availableFreeBytes = 0;    // 0 when unknown
    std::optional<std::string> fileSystem;  // the volume's type name, e.g. "vfat", "exfat", "ext4"

    BundleDestinationInfo() = default;
    explicit BundleDestinationInfo(std::string folderPath) : path(std::move(folderPath)) {}
    BundleDestinationInfo(std::string folderPath, bool folderExists, bool writable, std::int64_t freeBytes,
                          std::optional<std::string> fileSystemName)
        : path(std::move(folderPath)), exists(folderExists), isWritable(writable), availableFreeBytes(freeBytes),
          fileSystem(std::move(fileSystemName))
    {
    }

    // "msdos", "vfat" or "fat32" in any case.
    bool isFAT() const;
    // The largest single file the volume takes: 4,294,967,295 bytes on FAT, else no limit.
    std::optional<std::int64_t> maxFileBytes() const;
    // Whether the free space is at least the estimate's total with margin, and that total.
    std::pair<bool, std::int64_t> canHold(const BundleSizeEstimate& estimate) const;

    bool operator==(const BundleDestinationInfo&) const = default;
};

namespace BundleDestination {
inline constexpr const char* probeFileName = ".orvella-write-probe";
// Never fails: whatever cannot be learnt reads as false, 0 or absent.
BundleDestinationInfo inspect(const std::filesystem::path& folder);
} // namespace BundleDestination

// The type of the mounted file system that holds the path, from the mount table; nothing
// when the path or the table cannot be read.
std::optional<std::string> fileSystemTypeName(const std::filesystem::path& path);

} // namespace engine
