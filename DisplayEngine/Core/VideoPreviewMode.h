#pragma once

#include "DisplayEngine/Core/RawValue.h"

#include <string_view>

namespace engine {

// How a video item is previewed while on screen; stored under "mac.videoPreviewMode".
enum class VideoPreviewMode { staticFrame, animatedLoop, hoverToPreview };

template <>
struct RawValues<VideoPreviewMode> {
    static constexpr RawValueTable<VideoPreviewMode, 3> table{{
        {VideoPreviewMode::staticFrame, "static"},
        {VideoPreviewMode::animatedLoop, "animatedLoop"},
        {VideoPreviewMode::hoverToPreview, "hoverToPreview"},
    }};
};

std::string_view title(VideoPreviewMode mode);
std::string_view helpText(VideoPreviewMode mode);
std::string_view symbolName(VideoPreviewMode mode);

// Whether videos are included when a folder is opened.
enum class VideoInclusionMode { askEachTime, alwaysInclude, neverInclude };

template <>
struct RawValues<VideoInclusionMode> {
    static constexpr RawValueTable<VideoInclusionMode, 3> table{{
        {VideoInclusionMode::askEachTime, "ask"},
        {VideoInclusionMode::alwaysInclude, "always"},
        {VideoInclusionMode::neverInclude, "never"},
    }};
};

std::string_view title(VideoInclusionMode mode);
bool remembersChoice(VideoInclusionMode mode);

} // namespace engine
