/*
 * Follows a shell configuration into the values the engine runs on. A preset id is looked up
 * first, the plan then combines that preset with the user's times and the brand profile's timings,
 * and customer branding is turned separately into an engine overlay or into the input for an
 * exported bundle. The cases concentrate on fallbacks, clamping and branding that has to be
 * dropped.
 */
#include "ModelTestSupport.h"

#include "Orvella/Model/Branding/EngineBranding.h"
#include "Orvella/Model/Wall/EnginePlan.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvella;

namespace {

// Leaving a time as nullopt means the user has set none, which lets the profile's timing or the
// preset's own default decide.
ShellConfig configWith(std::string presetId, std::optional<double> photo = std::nullopt,
                       std::optional<double> transition = std::nullopt)
{
    auto config = ShellConfig::defaults(BrandProfile{});
    config.presetId = std::move(presetId);
    config.photoSeconds = photo;
    config.transitionSeconds = transition;
    return config;
}

TEST(DisplayPresetTest, LookupIgnoresCaseAndFallsBackToPhotoWall)
{
    EXPECT_EQ(DisplayPreset::preset("CLASSIC").id, "classic");
    EXPECT_EQ(DisplayPreset::preset("Memory-Table").id, "memory-table");
    // An unknown id and a missing one both end at photo-wall, so callers get a usable preset
    // without checking for failure.
    EXPECT_EQ(DisplayPreset::preset("slideshow").id, "photo-wall");
    EXPECT_EQ(DisplayPreset::preset(std::nullopt).id, "photo-wall");
    EXPECT_EQ(DisplayPreset::all()[1].layout, engine::CollageLayout::scatter);
}

TEST(DisplayPresetTest, EachStyleShowsTheLayoutItsRowStartsIt)
{
    // The expected rows are spelled out again here, so a changed preset table fails the test
    // instead of agreeing with itself.
    const struct {
        const char* id;
        PresetDisplayMode mode;
        engine::CollageLayout layout;
        bool cycleTiles;
    } cases[] = {
        {"photo-wall", PresetDisplayMode::collage, engine::CollageLayout::flow, true},
        {"memory-table", PresetDisplayMode::collage, engine::CollageLayout::scatter, false},
        {"classic", PresetDisplayMode::standard, engine::CollageLayout::flow, false},
    };
    for (const auto& test : cases) {
        const DisplayPreset& preset = DisplayPreset::preset(test.id);
        EXPECT_EQ(preset.mode, test.mode) << test.id;
        EXPECT_EQ(preset.layout, test.layout) << test.id;
        EXPECT_EQ(preset.cycleTiles, test.cycleTiles) << test.id;
    }
}

TEST(EnginePlanTest, ResolvesAndClampsTimes)
{
    model_testing::StorageFixture storage;
    BrandProfile profile;
    // Both timings lie outside the allowed range on purpose: 45 must come out as 30 and 1 as 3.
    // They take part just in the cases that set withShellTimings.
    profile.defaultTimings = {{"memory-table", 45}, {"classic", 1}};
    const double nan = std::nan("");
    struct Case {
        const char* name;
        ShellConfig config;
        bool withShellTimings;
        double photo;
        double transition;
    };
    // The user's time wins over the profile's timing, which wins over the preset's default, and
    // the winner is then clamped: photos to 3 to 30 seconds, transitions to 0 to 2. For classic
    // with a user time of 12 and a profile timing of 1 the result is 12. NaN lands on the lower
    // bound, which a bare std::clamp would not do, since it hands NaN back unchanged.
    const Case cases[] = {
        {"photo wall default", configWith("photo-wall"), false, 8, 0.25},
        {"classic default", configWith("classic"), false, 8, 0.25},
        {"memory table default", configWith("memory-table"), false, 6, 0.25},
        {"shell timing above range", configWith("memory-table"), true, 30, 0.25},
        {"shell timing below range", configWith("classic"), true, 3, 0.25},
        {"user time wins over shell", configWith("classic", 12), true, 12, 0.25},
        {"user time below range", configWith("classic", 1), false, 3, 0.25},
        {"not a number", configWith("classic", nan, nan), false, 3, 0},
        {"infinite", configWith("classic", INFINITY, -INFINITY), false, 30, 0},
        {"long transition", configWith("classic", 8, 5), false, 8, 2},
        {"no transition", configWith("classic", 8, 0), false, 8, 0},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const EnginePlan plan(testCase.config, testCase.withShellTimings ? profile : BrandProfile{});
        // Exact comparison works because the expected numbers are representable as doubles, and it
        // would catch a NaN that slipped through, as NaN equals nothing.
        EXPECT_EQ(plan.photoSeconds, testCase.photo);
        EXPECT_EQ(plan.transitionSeconds, testCase.transition);
    }
}

TEST(EnginePlanTest, CarriesThePresetAndTheConfiguration)
{
    // The plan must report the preset's own lower-case id, not the spelling found in the
    // configuration.
    auto config = configWith("CLASSIC");
    config.useEveryScreen = false;
    config.includeVideos = false;
    config.order = PhotoOrder::chronological;
    config.preventSamePhotoOnTwoScreens = false;
    const EnginePlan plan(config, BrandProfile{});
    EXPECT_EQ(plan.presetId, "classic");
    EXPECT_EQ(plan.mode, PresetDisplayMode::standard);
    EXPECT_FALSE(plan.cycleTiles);
    EXPECT_FALSE(plan.useEveryScreen);
    EXPECT_FALSE(plan.includeVideos);
    EXPECT_FALSE(plan.preventSamePhotoOnTwoScreens);
    EXPECT_EQ(plan.order, PhotoOrder::chronological);

    // An unknown id gives a complete photo-wall plan, with mode, layout and tile cycling taken
    // from the same preset.
    const EnginePlan wall(configWith("nonsense"), BrandProfile{});
    EXPECT_EQ(wall.presetId, "photo-wall");
    EXPECT_EQ(wall.mode, PresetDisplayMode::collage);
    EXPECT_EQ(wall.layout, engine::CollageLayout::flow);
    EXPECT_TRUE(wall.cycleTiles);

    EXPECT_EQ(EnginePlan::sortMode(PhotoOrder::shuffled), engine::SortMode::random);
    EXPECT_EQ(EnginePlan::sortMode(PhotoOrder::chronological), engine::SortMode::creationDate);
    EXPECT_EQ(EnginePlan::sortMode(PhotoOrder::byName), engine::SortMode::sequential);
}

TEST(EngineBrandingTest, OverlayNeedsContentAnEnabledOverlayAFolderAndASafeLogo)
{
    CustomerBranding branding;
    branding.logoFile = "branding/logo.png";
    // The size of 40 is above the limit and must come back as 15, while the opacity of 0.8 and the
    // margin of 3 pass through unchanged.
    branding.overlay = {true, OverlayCorner::topLeft, 40, 0.8, 3};
    const std::filesystem::path folder = "/home/staff/.local/share/Orvella";

    const auto overlay = engineOverlay(branding, folder);
    EXPECT_TRUE(overlay.enabled);
    EXPECT_EQ(overlay.imagePath, (folder / "branding/logo.png").string());
    EXPECT_EQ(overlay.corner, engine::OverlayCorner::topLeft);
    EXPECT_EQ(overlay.sizePercent, 15);
    EXPECT_EQ(overlay.opacity, 0.8);
    EXPECT_EQ(overlay.marginPercent, 3);

    auto off = branding;
    off.overlay.enabled = false;
    // Switching the overlay off yields the default settings as a whole. The size is therefore the
    // default 6, not the clamped 15, and no logo path is left over.
    EXPECT_EQ(engineOverlay(off, folder), engine::BrandOverlaySettings{});
    EXPECT_EQ(engineOverlay(off, folder).sizePercent, 6);
    // The logo path is relative, so without a storage folder there is nothing to resolve it
    // against and the overlay is dropped.
    EXPECT_EQ(engineOverlay(branding, std::nullopt), engine::BrandOverlaySettings{});
    auto unsafe = branding;
    // A path that climbs out of the storage folder is refused, and the display name set next to it
    // is not enough to keep the overlay.
    unsafe.logoFile = "../logo.png";
    unsafe.displayName = "Rowan";
    EXPECT_EQ(engineOverlay(unsafe, folder), engine::BrandOverlaySettings{});
}

TEST(EngineBrandingTest, BundleBrandingNeedsANameOrASafeLogo)
{
    CustomerBranding branding;
    EXPECT_EQ(bundleBrandingInput(branding, "/storage"), std::nullopt);
    // A name made of spaces counts as no name, and a logo outside the branding folder counts as no
    // logo, so nothing remains to export.
    branding.displayName = "  ";
    branding.logoFile = "elsewhere/logo.png";
    EXPECT_EQ(bundleBrandingInput(branding, "/storage"), std::nullopt);

    branding.displayName = "Rowan";
    branding.overlay.enabled = true;
    branding.showOnHoldingScreen = false;
    // The name alone now carries the input. The refused logo from above is still set, so the
    // overlay stays enabled but has no image, unlike engineOverlay, which would return its
    // defaults.
    auto input = bundleBrandingInput(branding, "/storage");
    ASSERT_TRUE(input);
    EXPECT_EQ(input->displayName(), std::string("Rowan"));
    EXPECT_EQ(input->logoSourceURL(), std::nullopt);
    EXPECT_FALSE(input->holding());
    EXPECT_TRUE(input->overlay().enabled);
    EXPECT_EQ(input->overlay().imagePath, std::nullopt);

    branding.logoFile = "branding/logo.png";
    input = bundleBrandingInput(branding, "/storage");
    ASSERT_TRUE(input);
    EXPECT_EQ(input->logoSourceURL(), std::filesystem::path("/storage/branding/logo.png"));
    // Without a storage folder the logo is lost, yet the name still produces an input, which is
    // why the result can be dereferenced here.
    EXPECT_EQ(bundleBrandingInput(branding, std::nullopt)->logoSourceURL(), std::nullopt);
}

} // namespace
