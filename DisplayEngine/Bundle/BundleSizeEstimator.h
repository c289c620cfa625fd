#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct BundleWriteRequest;

struct BundleSizeEstimate {
    std::int64_t imageCount = 0;
    std::int64_t videoCount = 0;
    std::int64_t sourceBytes = 0;
    std::int64_t derivativeBytes = 0;  // a fixed allowance per source for both still tiers
    std::int64_t videoBytes = 0;
    std::int64_t originalBytes = 0;
    std::int64_t playerBytes = 0;      // both copies the writer makes of the player
    std::int64_t manifestBytes = 0;    // "bundle.json" for items of typical sizes and dates
    bool includesOriginals = false;
    struct LargeFile {
        std::filesystem::path file;
        std::int64_t bytes = 0;
        bool operator==(const LargeFile&) const = default;
    };
    // Sources the bundle carries as they are (videos; every source with originals) that are
    // larger than a FAT volume takes in one file, in source order.
    std::vector<LargeFile> largeCopies;

    std::int64_t itemCount() const { return imageCount + videoCount; }
    std::int64_t totalBytes() const { return derivativeBytes + videoBytes + originalBytes + playerBytes; }
    std::int64_t totalWithMargin() const;
    bool exceedsTestedItemCount() const;
    // No reader would open the manifest such a bundle needs.
    bool exceedsManifestLimit() const;
    bool operator==(const BundleSizeEstimate&) const = default;
};

// An estimate from file sizes alone: nothing is opened or decoded.
namespace BundleSizeEstimator {
inline constexpr std::int64_t derivativeAllowance = 276'000;
inline constexpr double safetyMargin = 1.15;
// The manifest's members other than its items: title, preferences, branding, player.
inline constexpr std::int64_t manifestAllowance = 4096;

inline constexpr const char* defaultPlayerEntryFileName = "Tavrel";

// Sources whose size cannot be read count nowhere. The player counts as the writer copies
// it: the whole payload folder, and the entry once more at the bundle's top level.
BundleSizeEstimate estimate(const std::vector<std::filesystem::path>& sources, bool includeOriginals,
                            const std::optional<std::filesystem::path>& playerPayload,
                            const std::string& playerEntryFileName = defaultPlayerEntryFileName);
BundleSizeEstimate estimate(const BundleWriteRequest& request);

// Everything inside the folder (hidden files included, links not followed); 0 when unreadable.
std::int64_t folderBytes(const std::filesystem::path& folder);
} // namespace BundleSizeEstimator

} // namespace engine
