#include "Player/PlayerStyle.h"

#include "DisplayEngine/Core/CollageTypes.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace player {

namespace {

// Every wall layout plays in one of the player's styles, so a layout added without one does
// not build.
constexpr bool everyLayoutHasAStyle()
{
    for (const engine::CollageLayoutRow& row : engine::collageLayoutRows) {
        if (!engine::fromEnumText<PlayerStyle>(row.style) || row.style == engine::enumText(PlayerStyle::classic))
            return false;
    }
    return true;
}
static_assert(everyLayoutHasAStyle());

// And every style but the classic one starts in a layout.
constexpr bool everyWallStyleStartsInALayout()
{
    for (const auto& [style, text] : engine::EnumTexts<PlayerStyle>::table) {
        if (style != PlayerStyle::classic && !engine::collageLayoutStarting(text))
            return false;
    }
    return true;
}
static_assert(everyWallStyleStartsInALayout());

} // namespace

PlayerStyle resolveStyle(std::optional<std::string_view> saved, const engine::BundlePlaybackPreferences& playback)
{
    if (saved) {
        std::string lowered(*saved);
        std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (const auto style = engine::fromEnumText<PlayerStyle>(lowered))
            return *style;
    }
    if (playback.mode != engine::SlideshowDisplayMode::collage)
        return PlayerStyle::classic;
    if (const auto style = engine::fromEnumText<PlayerStyle>(engine::collageLayoutRow(playback.collageLayout).style))
        return *style;
    return PlayerStyle::classic;
}

} // namespace player
