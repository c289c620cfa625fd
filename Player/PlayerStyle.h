#pragma once

#include "DisplayEngine/Bundle/BundlePreferences.h"
#include "DisplayEngine/Core/EnumText.h"

#include <optional>
#include <string_view>

namespace player {

// The three ways the player shows a bundle: two engine collage walls and its own windows.
enum class PlayerStyle { photoWall, memoryTable, classic };

// The first style of a show: a saved enum text in any letter case, else the bundle's own
// preferences (a collage bundle in scatter layout is a memory table, in the mosaic or
// flow layout a photo wall, a standard bundle classic).
PlayerStyle resolveStyle(std::optional<std::string_view> saved, const engine::BundlePlaybackPreferences& playback);

} // namespace player

template <>
struct engine::EnumTexts<player::PlayerStyle> {
    static constexpr EnumTextTable<player::PlayerStyle, 3> table{{
        {player::PlayerStyle::photoWall, "photo-wall"},
        {player::PlayerStyle::memoryTable, "memory-table"},
        {player::PlayerStyle::classic, "classic"},
    }};
};
