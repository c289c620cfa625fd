#include "Player/PlayerStyle.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace player {

PlayerStyle resolveStyle(std::optional<std::string_view> saved, const engine::BundlePlaybackPreferences& playback)
{
    if (saved) {
        std::string lowered(*saved);
        std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (const auto style = engine::fromEnumText<PlayerStyle>(lowered))
            return *style;
    }
    if (playback.mode == engine::SlideshowDisplayMode::collage)
        return playback.collageLayout == engine::CollageLayout::scatter ? PlayerStyle::memoryTable
                                                                         : PlayerStyle::photoWall;
    return PlayerStyle::classic;
}

} // namespace player
