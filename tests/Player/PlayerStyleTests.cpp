/*
 * Checks how a style is chosen from a saved text and the bundle's playback preferences, and which
 * stored text belongs to each style. The saved text has precedence, and the bundle decides when
 * there is none or it names no style.
 */
#include "Player/PlayerStyle.h"

#include <gtest/gtest.h>

using namespace player;
using engine::CollageLayout;
using engine::SlideshowDisplayMode;

TEST(PlayerStyle, ResolvesFromTheSavedChoiceElseTheBundle)
{
    struct Case {
        const char* name;
        std::optional<std::string_view> saved;
        SlideshowDisplayMode mode;
        CollageLayout layout;
        PlayerStyle expected;
    };
    // "Memory-Table" matches in spite of its capitals. "wall" matches nothing, so the bundle's
    // collage mode and scatter layout give memoryTable. The last row has the same layout in
    // standard mode and gives classic: the layout counts only in collage mode.
    const Case cases[] = {
        {"saved in other case", "Memory-Table", SlideshowDisplayMode::standard, CollageLayout::flow, PlayerStyle::memoryTable},
        {"saved classic over a collage bundle", "CLASSIC", SlideshowDisplayMode::collage, CollageLayout::scatter, PlayerStyle::classic},
        {"saved text that is no style", "wall", SlideshowDisplayMode::collage, CollageLayout::scatter, PlayerStyle::memoryTable},
        {"collage layout collage", std::nullopt, SlideshowDisplayMode::collage, CollageLayout::collage, PlayerStyle::photoWall},
        {"collage layout flow", std::nullopt, SlideshowDisplayMode::collage, CollageLayout::flow, PlayerStyle::photoWall},
        {"collage layout scatter", std::nullopt, SlideshowDisplayMode::collage, CollageLayout::scatter, PlayerStyle::memoryTable},
        {"standard bundle", std::nullopt, SlideshowDisplayMode::standard, CollageLayout::scatter, PlayerStyle::classic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::BundlePlaybackPreferences playback;
        playback.mode = c.mode;
        playback.collageLayout = c.layout;
        EXPECT_EQ(resolveStyle(c.saved, playback), c.expected);
    }
}

TEST(PlayerStyle, EnumTextsAreTheStoredNames)
{
    // These texts are also what a resume record stores, so changing one would make styles saved
    // earlier unreadable.
    EXPECT_EQ(engine::enumText(PlayerStyle::photoWall), "photo-wall");
    EXPECT_EQ(engine::enumText(PlayerStyle::memoryTable), "memory-table");
    EXPECT_EQ(engine::enumText(PlayerStyle::classic), "classic");
    // Only an exact spelling counts as a chosen style.
    EXPECT_FALSE(engine::fromEnumText<PlayerStyle>("Classic"));
}
