#pragma once

#include "DisplayEngine/Core/EnumText.h"

namespace engine {

enum class MediaType { image, video, livePhoto };

// Which player shows an item; compared by case only, never stored.
enum class AnimationType { none, gif, webp };

// How readily a video's container plays, by its file extension.
enum class VideoTier { tier1, tier2, tier3 };

template <>
struct EnumTexts<MediaType> {
    static constexpr EnumTextTable<MediaType, 3> table{{
        {MediaType::image, "image"},
        {MediaType::video, "video"},
        {MediaType::livePhoto, "livePhoto"},
    }};
};

template <>
struct EnumTexts<VideoTier> {
    static constexpr EnumTextTable<VideoTier, 3> table{{
        {VideoTier::tier1, "tier1"},
        {VideoTier::tier2, "tier2"},
        {VideoTier::tier3, "tier3"},
    }};
};

} // namespace engine
