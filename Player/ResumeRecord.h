#pragma once

#include "Player/PlayerStyle.h"
#include "Platform/Clock.h"
#include "Platform/StorageLocations.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace player {

// Where a bundle stopped on this computer, one small JSON file per bundle under the player's
// data folder. The file comes from disk and may be anything: it is read bounded, and a file
// that is not a record of the asked bundle counts as no record. Errors never reach the caller.
struct ResumeRecord {
    std::optional<std::string> bundleId{};
    std::int64_t itemIndex = 0;
    platform::TimePoint savedUtc{};
    std::optional<std::string> style{};
    // The item shown, so that a changed play order cannot resume on another photo.
    std::optional<std::string> itemId{};

    static constexpr std::size_t maxFileBytes = 64 * 1024;

    // <data home>/OrvellaPlayer/resume, in the locations the start-up gives.
    static std::filesystem::path directory(const platform::StorageLocations& locations);
    // Lower-case hex SHA-256 of the id's UTF-8 bytes, then ".json": the id never shows in a name.
    static std::string fileName(std::string_view bundleId);

    using TextReader = std::function<std::optional<std::string>(const std::filesystem::path&)>;
    static std::optional<ResumeRecord> load(const std::optional<std::string>& bundleId, const TextReader& readText,
                                            const std::filesystem::path& directory);
    // Replaces the record atomically; a failure leaves the old record and is not reported.
    static void save(const std::optional<std::string>& bundleId, std::int64_t itemIndex, platform::TimePoint savedUtc,
                     std::optional<PlayerStyle> style, const std::optional<std::string>& itemId,
                     const std::filesystem::path& directory);

    // "saved_utc" counts seconds from 1 January 2001, 00:00:00 UTC.
    static double referenceSeconds(platform::TimePoint time);
    static platform::TimePoint fromReferenceSeconds(double seconds);

    bool operator==(const ResumeRecord&) const = default;
};

} // namespace player
