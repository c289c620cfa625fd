/*
 * Checks the step between the manifest's loose wire records and the typed preferences, and from
 * there to the engine's settings. BundleManifestMapper replaces absent or unknown values with
 * defaults and adds a BundleReport to the caller's list for each unknown name; in the other
 * direction it writes preferences as wire records. apply() then copies playback preferences into
 * settings objects that already hold values, so some fields must change and others must stay. The
 * branding tests cover display names, logos and how overlays are compared and normalised.
 */
#include "DisplayEngine/Bundle/BundleBranding.h"
#include "DisplayEngine/Bundle/BundleManifestMapper.h"
#include "DisplayEngine/Bundle/BundlePreferences.h"
#include "DisplayEngine/Core/CollageSlideshowSettings.h"
#include "DisplayEngine/Core/SlideshowSettings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>

using namespace engine;
using nlohmann::json;

namespace {

// Reports are added to the caller's vector, so a test that checks their number has to start with
// an empty one.
BundlePlaybackPreferences readPlayback(const char* text, std::vector<BundleReport>& reports)
{
    return BundleManifestMapper::playback(BundlePlaybackJSON::fromJSON(json::parse(text)), reports);
}

TEST(BundleManifestMapperTest, AbsentPlaybackAndFlowGiveDefaultsWithoutReports)
{
    std::vector<BundleReport> reports;
    EXPECT_EQ(BundleManifestMapper::playback(std::nullopt, reports), BundlePlaybackPreferences{});
    // An empty flow object gives the same result as no flow at all.
    EXPECT_EQ(readPlayback(R"({"flow": {}})", reports), BundlePlaybackPreferences{});
    EXPECT_EQ(BundleManifestMapper::display(std::nullopt, reports), BundleDisplayPreferences{});
    EXPECT_TRUE(reports.empty());
    // The comparisons above would still pass if a default changed, so a few defaults are pinned by
    // value here.
    const BundlePlaybackPreferences defaults;
    EXPECT_EQ(defaults.intervalSeconds, 5.0);
    EXPECT_EQ(defaults.transitionSeconds, 0.25);
    EXPECT_EQ(defaults.flow.scrollSpeed, 18.0);
    EXPECT_EQ(defaults.flow.tilesPerChange, 2);
}

// The rule: an exact wire name gives its value, a blank string counts as absent and defaults
// silently, and any other text defaults with one report.
TEST(BundleManifestMapperTest, EnumeratedMembersFollowOneRule)
{
    struct Case {
        const char* playback;
        // A predicate instead of an expected value, because each case looks at a member of a
        // different type.
        std::function<bool(const BundlePlaybackPreferences&)> holds;
        std::optional<std::string> unrecognized; // the report's value, when there is one
        // Both strings default to empty so that cases without a report can leave them out.
        std::string path = {};
        std::string defaultUsed = {};
    };
    // Wire names and enumerator names can differ: "varied" on the wire means
    // CollageLayout::collage, while "collage" is unknown there and becomes flow. Names are not
    // trimmed, so " sepia" is unknown and is reported with its space. The last case shows that
    // numbers pass through unchanged, even negative or zero ones.
    const Case cases[] = {
        {R"({"mode": "Collage"})", [](const auto& p) { return p.mode == SlideshowDisplayMode::standard; }, "Collage",
         "playback.mode", "standard"},
        {R"({"mode": "collage"})", [](const auto& p) { return p.mode == SlideshowDisplayMode::collage; },
         std::nullopt},
        {R"({"image_filter": "  "})", [](const auto& p) { return p.imageFilter == ImageFilter::none; }, std::nullopt},
        {R"({"image_filter": " sepia"})", [](const auto& p) { return p.imageFilter == ImageFilter::none; }, " sepia",
         "playback.image_filter", "none"},
        {R"({"image_filter": "\nsepia"})", [](const auto& p) { return p.imageFilter == ImageFilter::none; },
         "\nsepia", "playback.image_filter", "none"},
        {R"({"collage_layout": "varied"})", [](const auto& p) { return p.collageLayout == CollageLayout::collage; },
         std::nullopt},
        {R"({"collage_layout": "collage"})", [](const auto& p) { return p.collageLayout == CollageLayout::flow; },
         "collage", "playback.collage_layout", "flow"},
        {R"({"sort": "shuffle"})", [](const auto& p) { return p.sort == BundleSort::random; }, "shuffle",
         "playback.sort", "random"},
        {R"({"image_scaling": "fill"})", [](const auto& p) { return p.imageScaling == ImageScalingMode::fitToScreen; },
         "fill", "playback.image_scaling", "fit_to_screen"},
        {R"({"background": "darkGray"})", [](const auto& p) { return p.background == BundleBackground::black; },
         "darkGray", "playback.background", "black"},
        {R"({"background": "dark_gray"})", [](const auto& p) { return p.background == BundleBackground::darkGray; },
         std::nullopt},
        {R"({"file_display_format": "full"})",
         [](const auto& p) { return p.fileDisplayFormat == BundleFileDisplayFormat::filenameOnly; }, "full",
         "playback.file_display_format", "filename_only"},
        {R"({"flow": {"orientation": "up"}})",
         [](const auto& p) { return p.flow.orientation == FlowOrientation::vertical; }, "up",
         "playback.flow.orientation", "vertical"},
        {R"({"flow": {"weight_mode": "heavy"}})",
         [](const auto& p) { return p.flow.weightMode == FlowWeightMode::proportional; }, "heavy",
         "playback.flow.weight_mode", "proportional"},
        {R"({"interval_seconds": -3, "shuffle_seed": -1, "flow": {"tiles_per_change": 0}})",
         [](const auto& p) { return p.intervalSeconds == -3.0 && p.shuffleSeed == -1 && p.flow.tilesPerChange == 0; },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.playback);
        std::vector<BundleReport> reports;
        EXPECT_TRUE(c.holds(readPlayback(c.playback, reports)));
        if (!c.unrecognized) {
            EXPECT_TRUE(reports.empty());
            continue;
        }
        ASSERT_EQ(reports.size(), 1u);
        // The whole report is compared, wording included. For "Collage" the message reads:
        // playback.mode held unrecognized value 'Collage'; used 'standard'.
        EXPECT_EQ(reports[0], (BundleReport{.code = BundleReportCode::unknownEnumValueDefaulted,
                                            .message = c.path + " held unrecognized value '" + *c.unrecognized +
                                                "'; used '" + c.defaultUsed + "'.",
                                            .fieldPath = c.path,
                                            .unrecognizedValue = c.unrecognized,
                                            .defaultUsed = c.defaultUsed}));
    }
    std::vector<BundleReport> reports;
    // The text names flow first and mode last, but reports come in the mapper's own order, with
    // the flow members after the top-level ones.
    readPlayback(R"({"flow": {"weight_mode": "x", "orientation": "y"}, "image_filter": "z", "mode": "w"})", reports);
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0].fieldPath, "playback.mode");
    EXPECT_EQ(reports[1].fieldPath, "playback.image_filter");
    EXPECT_EQ(reports[2].fieldPath, "playback.flow.orientation");
    EXPECT_EQ(reports[3].fieldPath, "playback.flow.weight_mode");
}

TEST(BundleManifestMapperTest, DisplayPreferences)
{
    std::vector<BundleReport> reports;
    const auto read = [&](const char* text) {
        return BundleManifestMapper::display(BundleDisplayJSON::fromJSON(json::parse(text)), reports);
    };
    // An absent scope stays absent, whereas a blank one turns into focusedOnly, still without a
    // report.
    EXPECT_FALSE(read(R"({})").preferredControlScope);
    EXPECT_EQ(read(R"({"preferred_control_scope": ""})").preferredControlScope, ControlScope::focusedOnly);
    EXPECT_TRUE(reports.empty());
    // "all" is the enumerator's name, not its wire name, which is "linked". It is therefore
    // unknown and falls back to focusedOnly, written as "independent" in the report.
    EXPECT_EQ(read(R"({"preferred_control_scope": "all"})").preferredControlScope, ControlScope::focusedOnly);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].defaultUsed, "independent");
    // The lambda keeps adding to this one vector, so it is emptied before the next count.
    reports.clear();

    // The first entry has no ordinal and reads as screen 0, and its two unknown names give two
    // reports. The third entry gives one more, which makes three.
    const auto display = read(R"({"preferred_screen_count": 3, "preferred_sync_mode": "phased",
        "preferred_phase_delay_seconds": 0.25, "prefer_duplicate_avoidance": false, "preferred_control_scope": "mirrored",
        "preferred_per_screen": [{"preferred_mode": "x", "preferred_collage_layout": "y"},
                                 {"screen_ordinal": 2, "preferred_mode": "collage", "preferred_collage_layout": "varied"},
                                 {"screen_ordinal": 3, "preferred_mode": "z"}]})");
    EXPECT_EQ(display.preferredScreenCount, 3);
    EXPECT_EQ(display.preferredSyncMode, SyncMode::phased);
    EXPECT_EQ(display.preferredControlScope, ControlScope::mirrored);
    EXPECT_EQ(display.preferredPhaseDelaySeconds, 0.25);
    EXPECT_EQ(display.preferDuplicateAvoidance, false);
    ASSERT_EQ(display.preferredPerScreen.size(), 3u);
    EXPECT_EQ(display.preferredPerScreen[0].screenOrdinal, 0);
    EXPECT_EQ(display.preferredPerScreen[1].preferredCollageLayout, CollageLayout::collage);
    EXPECT_FALSE(display.preferredPerScreen[2].preferredCollageLayout);
    ASSERT_EQ(reports.size(), 3u);
    // The path has empty brackets and no index, so a report does not tell which entry it came
    // from.
    EXPECT_EQ(reports[0].fieldPath, "display.preferred_per_screen[].preferred_mode");
    EXPECT_EQ(reports[1].fieldPath, "display.preferred_per_screen[].preferred_collage_layout");
    EXPECT_EQ(reports[2].fieldPath, "display.preferred_per_screen[].preferred_mode");

    EXPECT_EQ(display.preference(2)->preferredMode, SlideshowDisplayMode::collage);
    // No entry has ordinal 9, so the lookup falls back to the entry for screen 0, which is also
    // the first in the list. With an empty list there is no result at all.
    EXPECT_EQ(display.preference(9)->screenOrdinal, 0);
    EXPECT_FALSE(BundleDisplayPreferences{}.preference(0));
}

// Unlike the playback names, an unknown media type does not default: it gives no value, and the
// caller has to handle that. Only an absent or blank type is taken as an image.
TEST(BundleManifestMapperTest, MediaTypes)
{
    EXPECT_EQ(BundleManifestMapper::mediaType(std::nullopt), MediaType::image);
    EXPECT_EQ(BundleManifestMapper::mediaType(" \t"), MediaType::image);
    EXPECT_EQ(BundleManifestMapper::mediaType("video"), MediaType::video);
    EXPECT_EQ(BundleManifestMapper::mediaType("live_photo"), MediaType::livePhoto);
    EXPECT_EQ(BundleManifestMapper::mediaType("Video"), std::nullopt);
    EXPECT_EQ(BundleManifestMapper::mediaType(" video"), std::nullopt);
}

TEST(BundleManifestMapperTest, BrandingIsDefaultedAndItsOverlayNormalised)
{
    std::vector<BundleReport> reports;
    const auto read = [&](const char* text) {
        return BundleManifestMapper::branding(BundleBrandingJson::fromJSON(json::parse(text)), reports);
    };
    // No branding record gives no branding, whereas a record with only a name gives branding with
    // defaults for the rest.
    EXPECT_FALSE(BundleManifestMapper::branding(std::nullopt, reports));
    const auto bare = read(R"({"display_name": "  Hill  "})");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->holding);
    // The name keeps its outer spaces at this stage.
    EXPECT_EQ(bare->displayName, "  Hill  ");
    EXPECT_EQ(bare->overlay, BrandOverlaySettings{});

    const auto wild = read(R"({"holding": false, "overlay": {"size_percent": 40, "margin_percent": -1,
        "corner": "TopLeft", "enabled": true}})");
    EXPECT_FALSE(wild->holding);
    // Numbers out of range are pulled to the nearest limit: 40 becomes 15 and a margin of -1
    // becomes 1. The missing opacity takes its default of 0.6.
    EXPECT_EQ(wild->overlay.sizePercent, 15);
    EXPECT_EQ(wild->overlay.opacity, 0.6);
    EXPECT_EQ(wild->overlay.marginPercent, 1);
    EXPECT_EQ(wild->overlay.corner, OverlayCorner::bottomRight);
    EXPECT_TRUE(wild->overlay.enabled);
    // Only the corner name is reported; correcting a number leaves no report.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "branding.overlay.corner held unrecognized value 'TopLeft'; used 'bottom_right'.");
    EXPECT_EQ(read(R"({"overlay": {"corner": "top_left"}})")->overlay.corner, OverlayCorner::topLeft);
}

TEST(BundleManifestMapperTest, WritingAndReadingBackKeepsThePreferences)
{
    BundlePlaybackPreferences playback;
    playback.mode = SlideshowDisplayMode::collage;
    playback.collageLayout = CollageLayout::collage;
    playback.sort = BundleSort::sequential;
    playback.shuffleSeed = 42;
    playback.background = BundleBackground::darkGray;
    playback.imageFilter = ImageFilter::blackAndWhite;
    playback.fileDisplayFormat = BundleFileDisplayFormat::parentPlusFilename;
    playback.flow.orientation = FlowOrientation::horizontal;
    playback.flow.weightMode = FlowWeightMode::weighted;
    // The seed of 42 is lost here because the sort is sequential.
    auto wire = BundleManifestMapper::playbackJSON(playback);
    EXPECT_FALSE(wire.shuffleSeed); // only a shuffled bundle keeps its seed
    EXPECT_EQ(wire.collageLayout, "varied");
    EXPECT_EQ(wire.flow->weightMode, "weighted");
    std::vector<BundleReport> reports;
    auto back = BundleManifestMapper::playback(wire, reports);
    // The written form has no seed, so it is removed from the original before the two are
    // compared.
    playback.shuffleSeed.reset();
    EXPECT_EQ(back, playback);
    playback.sort = BundleSort::random;
    // A random sort without a seed writes none; the writer does not make one up.
    EXPECT_FALSE(BundleManifestMapper::playbackJSON(playback).shuffleSeed);
    playback.shuffleSeed = 7;
    EXPECT_EQ(BundleManifestMapper::playbackJSON(playback).shuffleSeed, 7);

    EXPECT_FALSE(BundleManifestMapper::displayJSON(std::nullopt));
    BundleDisplayPreferences display;
    display.preferredControlScope = ControlScope::all;
    const auto displayWire = BundleManifestMapper::displayJSON(display);
    ASSERT_TRUE(displayWire);
    EXPECT_EQ(displayWire->preferredControlScope, "linked");
    // An empty screen list is written as an absent member, not as an empty array, and reading
    // turns the absence back into an empty list.
    EXPECT_FALSE(displayWire->preferredPerScreen);
    EXPECT_FALSE(displayWire->preferredSyncMode);
    EXPECT_EQ(BundleManifestMapper::display(displayWire, reports), display);
    display.preferredPerScreen = {{1, SlideshowDisplayMode::collage, std::nullopt}};
    const auto perScreen = BundleManifestMapper::displayJSON(display)->preferredPerScreen;
    ASSERT_TRUE(perScreen);
    EXPECT_EQ(perScreen->at(0), (BundlePerScreenJSON{1, "collage", std::nullopt}));
    // The same vector went through both read-backs, so this shows that the names written are ones
    // the reader knows.
    EXPECT_TRUE(reports.empty());

    BrandOverlaySettings overlay;
    overlay.sizePercent = 40; // written as given, never normalised
    overlay.imagePath = "/home/x/logo.png";
    // A name made only of whitespace is written as absent.
    BundleBrandingWriteInput input(" \n ", std::filesystem::path("/home/x/logo.png"), false, overlay);
    const auto branding = BundleManifestMapper::brandingJSON(input, std::nullopt);
    EXPECT_FALSE(branding.displayName);
    // The logo member comes from the second argument, the path inside the bundle. The local path
    // in the input does not reach the record, neither as the logo nor through the overlay's
    // imagePath.
    EXPECT_FALSE(branding.logoAsset);
    EXPECT_EQ(branding.holding, false);
    EXPECT_EQ(branding.overlay, (BundleBrandingOverlayJson{false, "bottom_right", 40.0, 0.6, 2.0, 0}));
    input.setDisplayName(" Hill ");
    // A name with visible text is written as it stands, outer spaces included.
    EXPECT_EQ(BundleManifestMapper::brandingJSON(input, "assets/branding/logo.png").displayName, " Hill ");
}

TEST(BundlePreferencesTest, ApplyingToTheEngineSettings)
{
    BundlePlaybackPreferences preferences;
    preferences.intervalSeconds = 9;
    preferences.transitionSeconds = 1.5;
    preferences.loop = false;
    preferences.reshuffleOnLoop = true;
    preferences.autoAdvance = false;
    preferences.background = BundleBackground::darkGray;
    preferences.imageScaling = ImageScalingMode::actualSize;
    preferences.showImageInfo = true;
    preferences.showProgress = true;
    preferences.fileDisplayFormat = BundleFileDisplayFormat::relativePath;
    preferences.sort = BundleSort::sequential;

    SlideshowSettings settings;
    // Starting values that differ from the expected results, so the checks below can tell a field
    // that was overwritten from one that was left alone.
    settings.secondarySlideshowSortMode = SortMode::modifiedDate;
    settings.transitionStyle = TransitionStyle::kenBurns;
    preferences.apply(settings);
    EXPECT_EQ(settings.defaultDuration, 9);
    EXPECT_EQ(settings.transitionDuration, 1.5);
    EXPECT_FALSE(settings.loopSlideshow);
    EXPECT_TRUE(settings.reshuffleOnLoop);
    EXPECT_FALSE(settings.autoAdvance);
    EXPECT_EQ(settings.backgroundColor, "darkGray");
    EXPECT_EQ(settings.imageScaling, ImageScalingMode::actualSize);
    EXPECT_TRUE(settings.showImageInfo);
    EXPECT_TRUE(settings.showProgress);
    // The engine has no relative format, so relativePath is shown as the full path.
    EXPECT_EQ(settings.fileDisplayFormat, FileDisplayFormat::fullPath);
    // Without crossfade the earlier kenBurns style is replaced by none.
    EXPECT_EQ(settings.transitionStyle, TransitionStyle::none);
    // The bundle's own sort does not spill over into the engine's secondary sort setting.
    EXPECT_EQ(settings.secondarySlideshowSortMode, SortMode::modifiedDate);

    // Crossfade turns a style of none into crossFade but keeps a transition that is already
    // chosen, such as slide. The first check relies on the earlier apply() having left the style
    // at none.
    preferences.crossfade = true;
    preferences.apply(settings);
    EXPECT_EQ(settings.transitionStyle, TransitionStyle::crossFade);
    settings.transitionStyle = TransitionStyle::slide;
    preferences.apply(settings);
    EXPECT_EQ(settings.transitionStyle, TransitionStyle::slide);

    CollageSlideshowSettings collage;
    // These two fields have no counterpart in the preferences, so they must still hold the same
    // values at the end.
    collage.shuffleVariedLayout = false;
    collage.flowScrollPointerPause = 3;
    preferences.collageLayout = CollageLayout::scatter;
    // The values are positional, so reordering the members of the flow struct would silently
    // change what the numbers and booleans mean here.
    preferences.flow = {FlowOrientation::horizontal, -2, false, false, 36.0, true, 5, false, FlowWeightMode::weighted};
    preferences.apply(collage);
    EXPECT_EQ(collage.defaultLayout, CollageLayout::scatter);
    // The playback interval of 9 set at the top also drives how often collage images change.
    EXPECT_EQ(collage.imageChangeInterval, 9);
    EXPECT_EQ(collage.flowOrientation, FlowOrientation::horizontal);
    EXPECT_EQ(collage.flowColumnAdjustment, -2);
    EXPECT_FALSE(collage.flowInfiniteScroll);
    EXPECT_FALSE(collage.flowScrollBidirectional);
    EXPECT_EQ(collage.flowScrollSpeed, 36.0);
    EXPECT_TRUE(collage.flowAutoCycleTiles);
    EXPECT_EQ(collage.flowTilesPerChange, 5);
    EXPECT_FALSE(collage.flowStaggerSwaps);
    EXPECT_EQ(collage.flowWeightMode, FlowWeightMode::weighted);
    EXPECT_FALSE(collage.shuffleVariedLayout);
    EXPECT_EQ(collage.flowScrollPointerPause, 3);
}

TEST(BundlePreferencesTest, FileDisplayFormatsAndBackgrounds)
{
    EXPECT_EQ(engineFormat(BundleFileDisplayFormat::filenameOnly), FileDisplayFormat::filenameOnly);
    EXPECT_EQ(engineFormat(BundleFileDisplayFormat::relativePath), FileDisplayFormat::fullPath);
    EXPECT_EQ(engineFormat(BundleFileDisplayFormat::absolutePath), FileDisplayFormat::fullPath);
    EXPECT_EQ(engineFormat(BundleFileDisplayFormat::parentPlusFilename), FileDisplayFormat::folderAndFilename);
    // Two bundle formats map to fullPath, and the way back can pick only one, absolutePath. A
    // relativePath that goes through the engine settings does not return as itself.
    EXPECT_EQ(bundleFileDisplayFormat(FileDisplayFormat::fullPath), BundleFileDisplayFormat::absolutePath);
    EXPECT_EQ(bundleFileDisplayFormat(FileDisplayFormat::folderAndFilename), BundleFileDisplayFormat::parentPlusFilename);
    // enumText gives the enumerator's own spelling here, not the wire name "parent_plus_filename"
    // used in the manifest.
    EXPECT_EQ(enumText(BundleFileDisplayFormat::parentPlusFilename), "parentPlusFilename");
    EXPECT_EQ(fromEnumText<BundleSort>("created"), BundleSort::created);

    struct Case {
        std::optional<std::string_view> color;
        BundleBackground background;
    };
    // Colors are trimmed and compared without regard to case, unlike the wire names. "#33333" is
    // one digit short and "dark gray" has an inner space, so both fall to black.
    const Case cases[] = {{std::nullopt, BundleBackground::black}, {"black", BundleBackground::black},
                          {" DARKGRAY\t", BundleBackground::darkGray}, {"#333333", BundleBackground::darkGray},
                          {"#33333", BundleBackground::black},        {"dark gray", BundleBackground::black}};
    for (const auto& c : cases)
        EXPECT_EQ(BundleBackgrounds::background(c.color), c.background) << c.color.value_or("<absent>");
    EXPECT_EQ(BundleBackgrounds::settingsColor(BundleBackground::darkGray), "darkGray");
    EXPECT_EQ(BundleBackgrounds::settingsColor(BundleBackground::black), "black");
}

TEST(BundleBrandingTest, ContentFallbackAndEquality)
{
    OpenedBundleBranding blank(" \n\t", std::nullopt, true, BrandOverlaySettings{});
    // A blank name is no content. A logo alone is, but the name shown still comes from the
    // fallback.
    EXPECT_FALSE(blank.hasContent());
    EXPECT_EQ(blank.displayName("Orvella"), "Orvella");
    blank.setLogoURL(std::filesystem::path("/b/assets/branding/logo.png"));
    EXPECT_TRUE(blank.hasContent());
    EXPECT_EQ(blank.displayName("Orvella"), "Orvella");
    const OpenedBundleBranding named("  Hill & Sons\n", std::nullopt, false, BrandOverlaySettings{});
    // With a fallback argument the name is trimmed for showing; without one the stored text is
    // returned untouched.
    EXPECT_EQ(named.displayName("Orvella"), "Hill & Sons");
    EXPECT_EQ(*named.displayName(), "  Hill & Sons\n");

    auto other = named;
    EXPECT_EQ(other, named);
    // This changes a copy, so the branding differs from the original only after setOverlay stores
    // it back.
    auto overlay = other.overlay();
    overlay.opacity = 0.5;
    other.setOverlay(overlay);
    EXPECT_NE(other, named);
    auto nan = BrandOverlaySettings{};
    nan.sizePercent = std::nan("");
    // Under floating-point rules NaN is unequal to itself, so an overlay that holds one does not
    // even equal itself. normalized() replaces it with 6, which a plain clamp would not do,
    // because comparisons with NaN are false.
    EXPECT_NE(nan, nan);
    EXPECT_EQ(nan.normalized().sizePercent, 6);
}

} // namespace
