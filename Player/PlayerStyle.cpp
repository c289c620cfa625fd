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
    if (playback.mode != engine::SlideshowDisplayMode::collage)
        return PlayerStyle::classic;
    // Every layout names its style here, so a layout added without one does not build.
    switch (playback.collageLayout) {
    case engine::CollageLayout::collage:
    case engine::CollageLayout::flow:
        return PlayerStyle::photoWall;
    case engine::CollageLayout::scatter:
        return PlayerStyle::memoryTable;
    }
    return PlayerStyle::classic;
}

} // namespace player
