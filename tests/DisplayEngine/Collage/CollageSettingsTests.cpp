/*
 * Checks how the collage slideshow settings are read, bounded, saved and published. Values travel
 * from the key-value store through CollageSlideshowSettings::load, which clamps numbers and
 * replaces unknown text with defaults, and go back through save. CollageSlideshowSettingsStore
 * holds the same set for live use, with setters that signal a change. The tests share the standard
 * store of the process, so a load sees what was last written there until setStandard installs
 * another store. The remaining tests cover static helpers that need no store: column count, preset
 * labels and the scroll hold rule.
 */
#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Core/CollageTypes.h"
#include "DisplayEngine/Core/CollageWallState.h"

#include "Platform/KeyValueStore.h"
#include "support/TestItemIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using testing_support::newItem;

using engine::CollageLayout;
using engine::CollageSlideshowSettings;
using engine::CollageSlideshowSettingsStore;
using engine::FlowOrientation;
using engine::FlowWeightMode;

namespace {

// Looks the standard store up on each call, because one test swaps it with setStandard; a
// reference kept across the swap would not reach the new store.
platform::KeyValueStore& defaults() { return platform::KeyValueStore::standard(); }

TEST(CollageTypes, EnumTextsAreExactWhileTheSettingsReadIsLenient)
{
    EXPECT_EQ(engine::fromEnumText<CollageLayout>("scatter"), CollageLayout::scatter);
    EXPECT_EQ(engine::fromEnumText<CollageLayout>("Flow"), std::nullopt);
    EXPECT_EQ(engine::fromEnumText<CollageLayout>("grid"), std::nullopt);
    // "Flow" becomes flow here by falling back to the default, not by ignoring case: "Weighted"
    // below gives proportional, the default, and not weighted.
    EXPECT_EQ(engine::collageLayoutFromSettings("Flow"), CollageLayout::flow);
    EXPECT_EQ(engine::collageLayoutFromSettings("grid"), CollageLayout::flow);
    EXPECT_EQ(engine::collageLayoutFromSettings("scatter"), CollageLayout::scatter);
    EXPECT_EQ(engine::collageLayoutFromSettings("collage"), CollageLayout::collage);
    EXPECT_EQ(engine::flowOrientationFromSettings("HORIZONTAL"), FlowOrientation::vertical);
    EXPECT_EQ(engine::flowWeightModeFromSettings("weighted"), FlowWeightMode::weighted);
    EXPECT_EQ(engine::flowWeightModeFromSettings("Weighted"), FlowWeightMode::proportional);
}

TEST(CollageTypes, DropsAreTheSameCardWhenTheirIdsMatch)
{
    const QUuid id = QUuid::createUuid();
    const engine::CollageDrop card{id, newItem("/w/a.jpg"), QPointF(0.2, 0.3), -8, 0.9};
    const engine::CollageDrop moved{id, newItem("/w/b.jpg"), QPointF(0.7, 0.1), 12, 1.1};
    // Equality of drops compares the id alone, so a card that was moved, turned, scaled or given
    // another photo still counts as the same card. Tests that need the other fields must compare
    // them one by one.
    EXPECT_EQ(card, moved);
    const engine::CollageDrop other{QUuid::createUuid(), card.item, card.unit, card.rotation, card.scale};
    EXPECT_NE(card, other);
}

TEST(CollageSlideshowSettings, NothingStoredLoadsTheDefaults)
{
    // Holds only while the standard store has none of the collage keys.
    EXPECT_EQ(CollageSlideshowSettings::load(platform::KeyValueStore::standard()), CollageSlideshowSettings{});
}

TEST(CollageSlideshowSettings, StoredValuesAreBoundedOnRead)
{
    struct Case {
        const char* key;
        nlohmann::json stored;
        double expected;
    };
    auto read = [](const char* key, const CollageSlideshowSettings& s) -> double {
        // Copied to a std::string because comparing two const char* with == would compare
        // addresses, not text.
        const std::string k = key;
        if (k == "collage.flowTilesPerChange") return s.flowTilesPerChange;
        if (k == "collage.flowColumnAdjustment") return s.flowColumnAdjustment;
        if (k == "collage.flowScrollSpeed") return s.flowScrollSpeed;
        if (k == "collage.flowScrollPointerPause") return s.flowScrollPointerPause;
        if (k == "collage.imageChangeInterval") return s.imageChangeInterval;
        // NaN equals nothing, itself included, so a key missing from the list above fails its case
        // instead of passing by chance.
        return std::nan("");
    };
    // Numbers outside the range move to the nearer bound: speed 2 becomes 6 and 100 becomes 72.
    // Text holding a number is read as that number, while "abc" ends at the lower bound 6 and not
    // at the default speed. The change interval is passed through unbounded, so -3 stays -3 and
    // callers must cope with it.
    const Case cases[] = {
        {"collage.flowTilesPerChange", 0, 1},       {"collage.flowTilesPerChange", -4, 1},
        {"collage.flowTilesPerChange", 1, 1},       {"collage.flowTilesPerChange", 9, 9},
        {"collage.flowColumnAdjustment", -10, -6},  {"collage.flowColumnAdjustment", 11, 6},
        {"collage.flowScrollSpeed", 2, 6},          {"collage.flowScrollSpeed", 100, 72},
        {"collage.flowScrollSpeed", "abc", 6},      {"collage.flowScrollSpeed", "40", 40},
        {"collage.flowScrollPointerPause", -1, 0},  {"collage.flowScrollPointerPause", 9, 5},
        {"collage.imageChangeInterval", 0, 0},      {"collage.imageChangeInterval", -3, -3},
    };
    for (const auto& c : cases) {
        // A new store for each case keeps a value written by an earlier case from being read in
        // this one.
        platform::KeyValueStore::setStandard(std::make_shared<platform::InMemoryKeyValueStore>());
        defaults().setValue(c.key, c.stored);
        EXPECT_EQ(read(c.key, CollageSlideshowSettings::load(platform::KeyValueStore::standard())), c.expected) << c.key << " " << c.stored.dump();
    }
}

TEST(CollageSlideshowSettings, TextKeysFallBackOnUnknownOrNonTextValues)
{
    defaults().setValue("collage.defaultLayout", "Scatter");
    defaults().setValue("collage.flowOrientation", "HORIZONTAL");
    // A number under a text key counts as unknown text and gives the default, while the two flags
    // below accept a number and the word YES.
    defaults().setValue("collage.flowWeightMode", 7);
    defaults().setValue("collage.shuffleVariedLayout", 0);
    defaults().setValue("collage.flowAutoCycleTiles", "YES");
    const auto settings = CollageSlideshowSettings::load(platform::KeyValueStore::standard());
    EXPECT_EQ(settings.defaultLayout, CollageLayout::flow);
    EXPECT_EQ(settings.flowOrientation, FlowOrientation::vertical);
    EXPECT_EQ(settings.flowWeightMode, FlowWeightMode::proportional);
    EXPECT_FALSE(settings.shuffleVariedLayout);
    EXPECT_TRUE(settings.flowAutoCycleTiles);
}

TEST(CollageSlideshowSettings, SaveWritesEveryKeyAsStoredAndLoadsBack)
{
    CollageSlideshowSettings settings;
    settings.defaultLayout = CollageLayout::scatter;
    settings.flowOrientation = FlowOrientation::horizontal;
    settings.flowWeightMode = FlowWeightMode::weighted;
    // Zero must survive the round trip as a real value; taking it for "not set" would bring back
    // the default pause.
    settings.flowScrollPointerPause = 0;
    settings.flowTilesPerChange = 3;
    settings.imageChangeInterval = 7.5;
    settings.save(platform::KeyValueStore::standard());
    EXPECT_EQ(defaults().stringValue("collage.defaultLayout"), "scatter");
    EXPECT_EQ(defaults().integerValue("collage.flowTilesPerChange"), 3);
    EXPECT_EQ(CollageSlideshowSettings::load(platform::KeyValueStore::standard()), settings);
}

TEST(CollageSlideshowSettings, FlowColumnCount)
{
    struct Case {
        int adjustment;
        double width;
        int expected;
    };
    // The count is width / 400 rounded, plus the adjustment, held within 2 to 8. 1000 / 400 = 2.5
    // gives 3, 3600 / 400 = 9 is cut to 8, and 1200 / 400 + 2 gives 5. A zero or NaN width ends at
    // the minimum of 2.
    const Case cases[] = {{0, 1000, 3}, {0, 3600, 8}, {0, 0, 2}, {-6, 500, 2}, {2, 1200, 5},
                          {0, std::numeric_limits<double>::quiet_NaN(), 2}};
    for (const auto& c : cases)
        EXPECT_EQ(CollageSlideshowSettings::flowColumnCount(c.adjustment, c.width, 400), c.expected) << c.width;
}

TEST(CollageSlideshowSettings, NearestPresetLabelsPreferTheEarlierOnTies)
{
    EXPECT_EQ(CollageSlideshowSettings::scrollSpeedPresetLabel(27), "Normal");
    EXPECT_EQ(CollageSlideshowSettings::scrollSpeedPresetLabel(50), "Fast"); // 14 from 36 and from 64
    // 51 is 15 from 36 but 13 from 64, so the tie at 50 is the last speed that still reads "Fast".
    EXPECT_EQ(CollageSlideshowSettings::scrollSpeedPresetLabel(51), "Faster");
    EXPECT_EQ(CollageSlideshowSettings::scrollSpeedPresetLabel(std::nan("")), "Slow");
    EXPECT_EQ(CollageSlideshowSettings::pointerPausePresetLabel(1.25), "Brief");
    EXPECT_EQ(CollageSlideshowSettings::pointerPausePresetLabel(std::nan("")), "Never");
    // The clamp and the label treat NaN differently: the clamp gives 0.5, while the label for the
    // raw NaN is "Never". A value should be clamped before it is labelled.
    EXPECT_EQ(CollageSlideshowSettings::clampedPointerPause(std::nan("")), 0.5);
}

TEST(CollageSlideshowSettings, ScrollHoldsDuringCooldownOrRecentPointerMove)
{
    // The first and last arguments are the time since an interaction and its cooldown, the middle
    // two the pointer's idle time and the pause. 1 < 2 holds by cooldown; a pause of 0 turns the
    // pointer rule off even at idle time 0; 0.2 < 0.5 holds and 0.6 does not.
    EXPECT_TRUE(CollageSlideshowSettings::shouldHoldScroll(1, 10, 0, 2));
    EXPECT_FALSE(CollageSlideshowSettings::shouldHoldScroll(3, 0, 0, 2));
    EXPECT_TRUE(CollageSlideshowSettings::shouldHoldScroll(3, 0.2, 0.5, 2));
    EXPECT_FALSE(CollageSlideshowSettings::shouldHoldScroll(3, 0.6, 0.5, 2));
}

TEST(CollageSlideshowSettingsStore, SettersPublishAndSaveTheWholeSet)
{
    CollageSlideshowSettingsStore store{platform::KeyValueStore::standardShared()};
    int changes = 0;
    QObject::connect(&store, &CollageSlideshowSettingsStore::changed, [&] { ++changes; });
    store.setFlowScrollPointerPause(0);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(defaults().doubleValue("collage.flowScrollPointerPause"), 0.0);
    // The layout was never set, yet its key is there: one setter writes the whole set, defaults
    // included.
    EXPECT_EQ(defaults().stringValue("collage.defaultLayout"), "flow");
    EXPECT_EQ(CollageSlideshowSettings::load(platform::KeyValueStore::standard()).flowScrollPointerPause, 0.0);
}

TEST(CollageSlideshowSettingsStore, PresetsColumnsAndToggles)
{
    CollageSlideshowSettingsStore store{platform::KeyValueStore::standardShared()};
    // Preset names are matched with their case, so "slow" is ignored: the speed stays at the
    // default 18 and nothing is written.
    store.setScrollSpeedPreset("slow");
    EXPECT_EQ(store.flowScrollSpeed(), 18.0);
    EXPECT_FALSE(defaults().value("collage.flowScrollSpeed"));
    store.setScrollSpeedPreset("Faster");
    EXPECT_EQ(store.flowScrollSpeed(), 64.0);
    store.setPointerPausePreset("Long");
    EXPECT_EQ(store.flowScrollPointerPause(), 5.0);

    store.setFlowColumnAdjustment(5);
    // 5 + 3 = 8 is cut to 6, and 0 - 20 further down to -6, so stepping past a bound stops there.
    store.adjustColumns(3);
    EXPECT_EQ(store.flowColumnAdjustment(), 6);
    store.setFlowColumnAdjustment(0);
    store.adjustColumns(-20);
    EXPECT_EQ(store.flowColumnAdjustment(), -6);

    store.toggleScrollReversed();
    EXPECT_TRUE(store.flowScrollReversed());
    // Reversed scrolling lives in this store object alone; a second store built on the same keys
    // starts unreversed. The orientation toggled next is saved.
    EXPECT_FALSE(CollageSlideshowSettingsStore(platform::KeyValueStore::standardShared()).flowScrollReversed());
    store.toggleFlowOrientation();
    EXPECT_EQ(CollageSlideshowSettings::load(platform::KeyValueStore::standard()).flowOrientation, FlowOrientation::horizontal);
}

TEST(CollageSlideshowSettingsStore, ReadsTheStoredValuesWhenMade)
{
    // Both values must be stored before the store object is built, since its constructor does the
    // reading.
    defaults().setValue("collage.defaultLayout", "collage");
    defaults().setValue("collage.flowOrientation", "horizontal");
    CollageSlideshowSettingsStore store{platform::KeyValueStore::standardShared()};
    EXPECT_EQ(store.defaultLayout(), CollageLayout::collage);
    EXPECT_EQ(store.flowOrientation(), FlowOrientation::horizontal);
    EXPECT_FALSE(store.isLoading());
}

} // namespace
