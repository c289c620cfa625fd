#pragma once

#include "DisplayEngine/Core/EnumText.h"
#include "Orvella/Model/Branding/BrandProfile.h"
#include "Platform/Clock.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvella {

enum class PhotoOrder { shuffled, chronological, byName };

// A photo folder the user chose; the bookmark is raw bytes (written as Base64).
struct FolderReference {
    std::string path;
    std::optional<std::string> bookmark;

    // A reference to a folder just chosen, with a bookmark when one can be made.
    static FolderReference forFolder(const std::filesystem::path& folder);
    bool operator==(const FolderReference&) const = default;
};

struct WindowPlacement {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const WindowPlacement&) const = default;
};

// The record of the running (or last) slideshow.
struct PlaybackSession {
    platform::TimePoint startedUtc;
    platform::TimePoint heartbeatUtc;
    std::optional<platform::TimePoint> stoppedUtc;
    std::string presetId;
    std::vector<FolderReference> folders;
    bool operator==(const PlaybackSession&) const = default;
};

// Everything the user chose, kept in "config.json". Only the program writes the file, so a
// member that fails any check means the file was damaged; the members that pass are still used.
struct ShellConfig {
    std::int64_t version = 1;
    std::vector<FolderReference> folders;
    std::string presetId;
    bool useEveryScreen = true;
    std::optional<double> photoSeconds;
    bool includeVideos = true;
    PhotoOrder order = PhotoOrder::shuffled;
    std::optional<double> transitionSeconds;
    bool preventSamePhotoOnTwoScreens = true;
    bool startWithLogin = false;
    std::optional<std::string> dismissedUpdateVersion;
    std::optional<WindowPlacement> window;
    std::optional<PlaybackSession> session;

    bool operator==(const ShellConfig&) const = default;

    // The preset id is the one `brand`'s shell starts in.
    static ShellConfig defaults(const BrandProfile& brand);

    // Raises engine::DecodingError with what is wrong; an absent member takes `brand`'s default.
    // A number that is not finite (JSON text can overflow to infinity) counts as absent, so it
    // can never make later saves fail.
    static ShellConfig fromJson(const nlohmann::json& json, const BrandProfile& brand);
    // Every member that reads well; one that does not keeps the value in `fallback` and adds
    // what is wrong to `problems`. A folder list with a bad folder keeps its good folders when
    // the fallback has none.
    static ShellConfig fromJson(const nlohmann::json& json, const ShellConfig& fallback,
                                std::vector<std::string>& problems);
    // Raises engine::DecodingError when a number is not finite (JSON cannot hold it).
    nlohmann::json toJson() const;
};

// Dates are "2024-05-01T09:30:00Z": written in UTC to the second; read with a Z or an offset
// such as +02:00, never with fractional seconds.
namespace ConfigDate {
std::string format(platform::TimePoint date);
std::optional<platform::TimePoint> parse(std::string_view text);
} // namespace ConfigDate

} // namespace orvella

template <>
struct engine::EnumTexts<orvella::PhotoOrder> {
    static constexpr EnumTextTable<orvella::PhotoOrder, 3> table{{
        {orvella::PhotoOrder::shuffled, "shuffled"},
        {orvella::PhotoOrder::chronological, "chronological"},
        {orvella::PhotoOrder::byName, "byName"},
    }};
};
