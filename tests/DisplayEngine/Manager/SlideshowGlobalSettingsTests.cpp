/*
 * Checks how the shared slideshow settings move between memory and a key-value store. Construction
 * loads the values, replaces those of the wrong type or out of range, and writes the result back
 * at once. Setters save the whole group without limiting values, so limits apply only at the next
 * load. The tip flag stands apart: it is written alone, sends no signal and is not read back. The
 * tests mostly look at the raw JSON in the standard store, which is what a later load would read.
 */
#include "DisplayEngine/Manager/SlideshowGlobalSettings.h"
#include "Platform/KeyValueStore.h"

#include <gtest/gtest.h>

using engine::ControlScope;
using engine::EscBehavior;
using engine::SlideshowGlobalSettings;
using engine::SyncMode;

namespace {

// Looks the store up on each call, because the table test replaces the standard store for every
// row and a kept reference would point to the old one.
platform::KeyValueStore& store() { return platform::KeyValueStore::standard(); }
std::string key(const char* suffix) { return SlideshowGlobalSettings::key(suffix); }

TEST(SlideshowGlobalSettings, AFirstLoadWritesTheDefaultsBack)
{
    // Building the object is the whole action: nothing is set afterwards, so the keys found below
    // were written by the load.
    SlideshowGlobalSettings settings(store());
    EXPECT_EQ(store().value(key("controlScope")), nlohmann::json("Linked Slideshows"));
    EXPECT_EQ(store().value(key("escBehavior")), nlohmann::json("Stop All Slideshows"));
    EXPECT_EQ(store().value(key("duplicateAvoidance")), nlohmann::json(true));
    EXPECT_EQ(store().value(key("syncMode")), nlohmann::json("Synchronized"));
    EXPECT_EQ(store().value(key("phaseDelay")), nlohmann::json(0.5));
    EXPECT_EQ(store().value(key("phaseDelayDivideEvenly")), nlohmann::json(false));
    // The first monitor has no default and the tip flag is not part of the load's write, so both
    // keys stay absent.
    EXPECT_FALSE(store().value(key("firstMonitorScreenID")));
    EXPECT_FALSE(store().value(key("hasShownMultiMonitorTip")));
    EXPECT_FALSE(settings.firstMonitorScreenID());
}

TEST(SlideshowGlobalSettings, StoredValuesAreReadStrictlyAndNormalised)
{
    struct Case {
        const char* suffix;
        nlohmann::json stored;
        nlohmann::json written; // null: the key is removed
    };
    // Numbers are clamped (0.01 to 0.1, 12 to 5), while a value of the wrong type gives the
    // default. Choices match their full stored text only, so the enumerator-like "mirrored" falls
    // back to "Linked Slideshows". A screen number must be whole and fit 32 unsigned bits:
    // 4294967295 is kept and 4294967296 removed; 7.0 counts as 7, but 7.5 and the text "7" do not.
    const std::vector<Case> cases = {
        {"phaseDelay", 0.01, 0.1},
        {"phaseDelay", 12, 5.0},
        {"phaseDelay", "slow", 0.5},
        {"phaseDelay", 2.25, 2.25},
        {"controlScope", "Linked", "Linked Slideshows"},
        {"controlScope", "all", "Linked Slideshows"},
        {"controlScope", "mirrored", "Linked Slideshows"},
        {"controlScope", "Mirror All", "Mirror All"},
        {"controlScope", "This Slideshow", "This Slideshow"},
        {"syncMode", "phased", "Synchronized"},
        {"syncMode", "Phased", "Phased"},
        {"escBehavior", "Exit Fullscreen First", "Exit Fullscreen First"},
        {"escBehavior", 3, "Stop All Slideshows"},
        {"duplicateAvoidance", false, false},
        {"duplicateAvoidance", "no", true},
        {"phaseDelayDivideEvenly", true, true},
        {"firstMonitorScreenID", -1, nullptr},
        {"firstMonitorScreenID", 4294967296LL, nullptr},
        {"firstMonitorScreenID", 4294967295LL, 4294967295LL},
        {"firstMonitorScreenID", 7.5, nullptr},
        {"firstMonitorScreenID", 7.0, 7},
        {"firstMonitorScreenID", "7", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.suffix << " = " << c.stored.dump());
        // A new store for each row, so a value left by the row before cannot pass for this row's
        // result.
        platform::KeyValueStore::setStandard(std::make_shared<platform::InMemoryKeyValueStore>());
        store().setValue(key(c.suffix), c.stored);
        SlideshowGlobalSettings settings(store());
        const auto written = store().value(key(c.suffix));
        if (c.written.is_null())
            EXPECT_FALSE(written);
        else
            EXPECT_EQ(written, c.written);
    }
}

TEST(SlideshowGlobalSettings, SettersSaveEveryValueUnclamped)
{
    SlideshowGlobalSettings settings(store());
    std::vector<SlideshowGlobalSettings::Field> published;
    QObject::connect(&settings, &SlideshowGlobalSettings::changed, [&](auto field) { published.push_back(field); });
    // The load has just written this key. Removing it lets the test see that saving an unrelated
    // setting writes it again.
    store().removeValue(key("controlScope"));
    settings.setPhaseDelay(9);
    EXPECT_EQ(settings.phaseDelay(), 9);
    EXPECT_EQ(store().value(key("phaseDelay")), nlohmann::json(9.0));
    EXPECT_EQ(store().value(key("controlScope")), nlohmann::json("Linked Slideshows")) << "a save writes all seven";
    settings.setFirstMonitorScreenID(42u);
    EXPECT_EQ(store().value(key("firstMonitorScreenID")), nlohmann::json(42));
    settings.setSyncMode(SyncMode::phased);
    // Each temporary object performs a load, and so also writes the clamped delay back to the
    // store. The object under test is not touched by that, and its signal list holds only its own
    // three setter calls, in order.
    EXPECT_EQ(SlideshowGlobalSettings(store()).syncMode(), SyncMode::phased);
    EXPECT_EQ(SlideshowGlobalSettings(store()).phaseDelay(), engine::PhaseDelay::maximum) << "the next load clamps it";
    EXPECT_EQ(published, (std::vector{SlideshowGlobalSettings::Field::phaseDelay,
                                      SlideshowGlobalSettings::Field::firstMonitorScreenID,
                                      SlideshowGlobalSettings::Field::syncMode}));
}

TEST(SlideshowGlobalSettings, TheTipFlagIsWrittenAloneAndNeverReadBack)
{
    SlideshowGlobalSettings settings(store());
    // The opposite check to the setters' test: the key must stay missing, which shows that the
    // flag's setter does not save the group.
    store().removeValue(key("controlScope"));
    int published = 0;
    QObject::connect(&settings, &SlideshowGlobalSettings::changed, [&] { ++published; });
    settings.setHasShownMultiMonitorTip(true);
    EXPECT_EQ(store().value(key("hasShownMultiMonitorTip")), nlohmann::json(true));
    EXPECT_FALSE(store().value(key("controlScope")));
    EXPECT_EQ(published, 0);
    EXPECT_FALSE(SlideshowGlobalSettings(store()).hasShownMultiMonitorTip());
}

TEST(SlideshowGlobalSettings, ResetRemovesTheFirstMonitorAndClearsTheTip)
{
    SlideshowGlobalSettings settings(store());
    settings.setControlScope(ControlScope::mirrored);
    settings.setFirstMonitorScreenID(3u);
    settings.setHasShownMultiMonitorTip(true);
    settings.setEscBehavior(EscBehavior::stopFocused);
    // The two special keys end differently: the first monitor's is removed, because absence is its
    // default, while the tip flag's is written as false.
    settings.resetToDefaults();
    EXPECT_EQ(settings.controlScope(), ControlScope::all);
    EXPECT_EQ(settings.escBehavior(), EscBehavior::stopAll);
    EXPECT_FALSE(store().value(key("firstMonitorScreenID")));
    EXPECT_EQ(store().value(key("hasShownMultiMonitorTip")), nlohmann::json(false));
}

TEST(SlideshowGlobalSettings, LoadingFromAnotherStoreWritesToItsOwn)
{
    platform::InMemoryKeyValueStore other;
    other.setValue(key("controlScope"), "Mirror All");
    // The first store is read and the second is the one written to, so the choice found in the
    // other store ends up in the standard one.
    SlideshowGlobalSettings settings(other, store());
    EXPECT_EQ(settings.controlScope(), ControlScope::mirrored);
    EXPECT_EQ(store().value(key("controlScope")), nlohmann::json("Mirror All"));
    platform::InMemoryKeyValueStore copy;
    settings.save(copy);
    EXPECT_EQ(copy.value(key("syncMode")), nlohmann::json("Synchronized"));
}

TEST(SlideshowGlobalSettings, ScopeCycleAndLabels)
{
    // Three steps must come back to the start. As independent leads to linked, the cycle has to
    // pass through mirrored before returning. The toggle below knows only two targets: from
    // mirrored it goes to independent, and from independent to linked.
    ControlScope scope = ControlScope::focusedOnly;
    for (int step = 0; step < 3; ++step)
        scope = engine::nextScope(scope);
    EXPECT_EQ(scope, ControlScope::focusedOnly);
    EXPECT_EQ(engine::nextScope(ControlScope::focusedOnly), ControlScope::all);
    EXPECT_EQ(engine::toggledScope(ControlScope::mirrored), ControlScope::focusedOnly);
    EXPECT_EQ(engine::toggledScope(ControlScope::focusedOnly), ControlScope::all);
    EXPECT_EQ(engine::shortLabel(ControlScope::all), "Linked");
    EXPECT_EQ(engine::explanation(SyncMode::phased), "Displays change in sequence with a delay between each.");
    EXPECT_EQ(engine::explanation(EscBehavior::exitFullscreenFirst),
              "First exits fullscreen, second ESC stops the slideshow");
}

} // namespace
