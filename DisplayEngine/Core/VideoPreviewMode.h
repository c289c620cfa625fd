#pragma once

#include "DisplayEngine/Core/EnumText.h"

#include <string>
#include <string_view>

namespace platform {
class KeyValueStore;
class NotificationCenter;
} // namespace platform

namespace engine {

// How a video item is previewed while on screen; stored under "mac.videoPreviewMode".
enum class VideoPreviewMode { staticFrame, animatedLoop, hoverToPreview };

template <>
struct EnumTexts<VideoPreviewMode> {
    static constexpr EnumTextTable<VideoPreviewMode, 3> table{{
        {VideoPreviewMode::staticFrame, "static"},
        {VideoPreviewMode::animatedLoop, "animatedLoop"},
        {VideoPreviewMode::hoverToPreview, "hoverToPreview"},
    }};
};

std::string_view title(VideoPreviewMode mode);
std::string_view helpText(VideoPreviewMode mode);
std::string_view symbolName(VideoPreviewMode mode);

inline constexpr const char* videoPreviewModeKey = "mac.videoPreviewMode";
inline constexpr const char* videoPreviewLoopSecondsKey = "mac.videoPreviewLoopSeconds";
// Posted on the program's notification centre after either value above is stored, so the views
// on screen follow at once.
inline constexpr const char* videoPreviewSettingsChangedNotification = "videoPreviewSettingsChanged";

// The mode's enum text kept in `preferences` ("static" when absent); any text is kept,
// unrecognised text meaning the still poster.
std::string storedVideoPreviewModeText(const platform::KeyValueStore& preferences);
// The loop length in seconds kept in `preferences`; 4 when absent.
double storedVideoPreviewLoopSeconds(const platform::KeyValueStore& preferences);
// Each keeps its value in `preferences` and announces it on `notifications`.
void storeVideoPreviewMode(VideoPreviewMode mode, platform::KeyValueStore& preferences,
                           platform::NotificationCenter& notifications);
void storeVideoPreviewLoopSeconds(double seconds, platform::KeyValueStore& preferences,
                                  platform::NotificationCenter& notifications);

// Whether videos are included when a folder is opened.
enum class VideoInclusionMode { askEachTime, alwaysInclude, neverInclude };

template <>
struct EnumTexts<VideoInclusionMode> {
    static constexpr EnumTextTable<VideoInclusionMode, 3> table{{
        {VideoInclusionMode::askEachTime, "ask"},
        {VideoInclusionMode::alwaysInclude, "always"},
        {VideoInclusionMode::neverInclude, "never"},
    }};
};

std::string_view title(VideoInclusionMode mode);
bool remembersChoice(VideoInclusionMode mode);

} // namespace engine
