/*
 * Tests how SlideshowSettings is read from and written to the key-value store as one JSON text,
 * and the small conversions on its fields. Loading has three outcomes: a missing or malformed
 * value gives all defaults, a missing or null member keeps its own default, and a present member
 * of the right type is taken as it stands. The transition style is the exception, since an object
 * without a usable style consults an older on/off member. The tests share the standard store, and
 * the first one needs it to hold no settings when it starts.
 */
#include "DisplayEngine/Core/SlideshowSettings.h"
#include "Platform/KeyValueStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

using namespace engine;

namespace {

// Puts raw text under the key that load reads, bypassing encode, so that a test can plant values
// save would not write.
void store(const std::string& json)
{
    platform::KeyValueStore::standard().setData("slideshowSettings", json);
}

TEST(SlideshowSettingsTest, NothingStoredLoadsTheDefaults)
{
    const auto settings = SlideshowSettings::load(platform::KeyValueStore::standard());
    EXPECT_EQ(settings, SlideshowSettings());
    EXPECT_DOUBLE_EQ(settings.defaultDuration, 5.0);
    EXPECT_DOUBLE_EQ(settings.transitionDuration, 0.6);
    EXPECT_EQ(settings.transitionStyle, TransitionStyle::crossFade);
    EXPECT_EQ(settings.keyBindings.size(), 15u);
    EXPECT_EQ(settings.secondarySlideshowSortMode, SortMode::random);
}

// One bad member discards the whole value: in the first row the valid duration of 8 is lost as
// well, and the default of 5 comes back. Enum texts must match the stored spelling, so
// "fitToScreen" fails where "Fit to Screen" is accepted.
TEST(SlideshowSettingsTest, DecodingIsLenientAboutMissingMembersAndStrictAboutMalformedOnes)
{
    const SlideshowSettings defaults;
    const struct {
        const char* name;
        const char* json;
        bool usesDefaults; // the whole value fell back
    } cases[] = {
        {"unknown scaling text", R"({"defaultDuration":8,"imageScaling":"Stretch"})", true},
        {"scaling by case name", R"({"imageScaling":"fitToScreen"})", true},
        {"duration as text", R"({"defaultDuration":"8"})", true},
        {"Bool as number", R"({"autoAdvance":1})", true},
        {"style as number", R"({"transitionStyle":3})", true},
        {"legacy switch as text", R"({"enableCrossFade":"yes"})", true},
        {"binding without modifiers", R"({"keyBindings":{"Next Image":{"key":"n"}}})", true},
        {"binding with negative modifiers", R"({"keyBindings":{"Next Image":{"key":"n","modifiers":-1}}})", true},
        {"key bindings as list", R"({"keyBindings":[]})", true},
        {"unknown sort mode", R"({"secondarySlideshowSortMode":"random"})", true},
        {"not an object", R"([1,2])", true},
        {"not JSON", "{", true},
        {"null members keep defaults", R"({"defaultDuration":null,"showProgress":null})", false},
        {"unknown members ignored", R"({"somethingNew":[1]})", false},
    };
    for (const auto& testCase : cases) {
        store(testCase.json);
        const auto loaded = SlideshowSettings::load(platform::KeyValueStore::standard());
        // The transition style tells the two outcomes apart. A full fallback has the default
        // cross-fade, while an object that was read but names no style has none.
        if (testCase.usesDefaults) {
            EXPECT_EQ(loaded, defaults) << testCase.name;
        } else {
            // No style and no legacy switch stored: no transition.
            SlideshowSettings expected;
            expected.transitionStyle = TransitionStyle::none;
            EXPECT_EQ(loaded, expected) << testCase.name;
        }
    }
}

TEST(SlideshowSettingsTest, AValueWithOnlyADurationKeepsEveryOtherDefaultButHasNoTransition)
{
    store(R"({"defaultDuration":8})");
    SlideshowSettings expected;
    expected.defaultDuration = 8;
    expected.transitionStyle = TransitionStyle::none;
    EXPECT_EQ(SlideshowSettings::load(platform::KeyValueStore::standard()), expected);
}

// An opacity of 7.5 and the colour "mauve" come back unchanged, so code that uses these fields
// cannot count on a range or a known name. Stored key bindings replace the 15 defaults instead of
// being merged with them, and a binding for an unknown action such as "Someday" is kept.
TEST(SlideshowSettingsTest, PresentMembersAreTakenAsStoredWithoutRangeChecks)
{
    store(R"({"defaultDuration":8,"controlOpacity":7.5,"backgroundColor":"mauve","imageScaling":"Fill Screen",
              "secondarySlideshowSortMode":"By Modified Date","fileDisplayFormat":"Full Path",
              "keyBindings":{"Next Image":{"key":"n","modifiers":1048576},"Someday":{"key":"q","modifiers":0}}})");
    const auto loaded = SlideshowSettings::load(platform::KeyValueStore::standard());
    EXPECT_DOUBLE_EQ(loaded.defaultDuration, 8);
    EXPECT_DOUBLE_EQ(loaded.controlOpacity, 7.5);
    EXPECT_EQ(loaded.backgroundColor, "mauve");
    EXPECT_EQ(loaded.imageScaling, ImageScalingMode::fillScreen);
    EXPECT_EQ(loaded.secondarySlideshowSortMode, SortMode::modifiedDate);
    EXPECT_EQ(loaded.fileDisplayFormat, FileDisplayFormat::fullPath);
    EXPECT_EQ(loaded.transitionStyle, TransitionStyle::none);
    EXPECT_DOUBLE_EQ(loaded.transitionDuration, 0.6);
    const KeyBindings expected{{"Next Image", {"n", KeyModifier::command}}, {"Someday", {"q", {}}}};
    EXPECT_EQ(loaded.keyBindings, expected);
}

// A recognised style wins over the switch, even when the two disagree. Null or unknown text,
// including "Slide" with a capital, falls through to the switch, and a missing or null switch
// means no transition. Unknown text here does not spoil the whole value, unlike a style stored as
// a number.
TEST(SlideshowSettingsTest, TransitionStyleFallsBackToTheLegacySwitch)
{
    const struct {
        const char* json;
        TransitionStyle style;
    } cases[] = {
        {R"({"transitionStyle":"slide","enableCrossFade":false})", TransitionStyle::slide},
        {R"({"transitionStyle":"none","enableCrossFade":true})", TransitionStyle::none},
        {R"({"transitionStyle":"Slide","enableCrossFade":true})", TransitionStyle::crossFade},
        {R"({"transitionStyle":"spin","enableCrossFade":false})", TransitionStyle::none},
        {R"({"transitionStyle":null,"enableCrossFade":true})", TransitionStyle::crossFade},
        {R"({"enableCrossFade":true})", TransitionStyle::crossFade},
        {R"({"enableCrossFade":null})", TransitionStyle::none},
        {R"({})", TransitionStyle::none},
    };
    for (const auto& testCase : cases) {
        store(testCase.json);
        EXPECT_EQ(SlideshowSettings::load(platform::KeyValueStore::standard()).transitionStyle, testCase.style) << testCase.json;
    }
}

TEST(SlideshowSettingsTest, SaveWritesCompactJsonOfAll28MembersInOrderWithoutTheLegacyKey)
{
    SlideshowSettings settings;
    settings.transitionStyle = TransitionStyle::kenBurns;
    settings.imageSource = SlideshowImageSource::selectedSubset;
    // The modifiers are stored as the sum of their bits: command is 1048576 and shift 131072,
    // which gives the 1179648 expected below.
    settings.keyBindings = {{"Zoom In", {"=", KeyModifier::command | KeyModifier::shift}}};
    settings.save(platform::KeyValueStore::standard());

    const auto bytes = platform::KeyValueStore::standard().dataValue("slideshowSettings");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->find('\n'), std::string::npos);
    // The ordered variant keeps the members as they were written. The plain json type sorts its
    // keys, which would hide a change of order.
    const auto json = nlohmann::ordered_json::parse(*bytes);
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items())
        keys.push_back(key);
    const std::vector<std::string> expected{
        "defaultDuration", "transitionDuration", "transitionStyle", "autoAdvance", "loopSlideshow",
        "reshuffleOnLoop", "backgroundColor", "imageScaling", "imageSource", "showImageInfo",
        "alwaysShowImageInfo", "fileDisplayFormat", "showProgress", "controlHideDelay", "keyBindings",
        "alwaysStartFullScreen", "controlSize", "controlOpacity", "enablePinchZoom", "preventZoomOutPast1x",
        "naturalScrollingForPan", "enableScrollToZoom", "scrollZoomSensitivity", "enableSmartZoom",
        "smartZoomLevel", "secondarySlideshowSortMode", "secondarySlideshowStartsPaused",
        "limitSlideshowsToMonitorCount"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(json["transitionStyle"], "kenBurns");
    EXPECT_EQ(json["imageSource"], "Selected Images Only");
    EXPECT_EQ(json["keyBindings"]["Zoom In"]["modifiers"], 1179648);
    EXPECT_EQ(SlideshowSettings::load(platform::KeyValueStore::standard()), settings);
}

// Pins the stored form of every default, so changing a default or an enum's text shows up here.
// The 15 key bindings are sampled by two entries and then erased, which lets the rest be compared
// as one object.
TEST(SlideshowSettingsTest, DefaultsAsStored)
{
    const auto encoded = SlideshowSettings().encode();
    ASSERT_TRUE(encoded.has_value());
    auto json = nlohmann::json::parse(*encoded);
    EXPECT_EQ(json["keyBindings"].size(), 15u);
    EXPECT_EQ(json["keyBindings"]["Toggle Full-Screen"], nlohmann::json::parse(R"({"key":"f","modifiers":1048576})"));
    EXPECT_EQ(json["keyBindings"]["Move to Trash"], nlohmann::json::parse(R"({"key":"\u007f","modifiers":0})"));
    json.erase("keyBindings");
    const auto expected = nlohmann::json::parse(R"({
        "defaultDuration": 5.0, "transitionDuration": 0.6, "transitionStyle": "crossFade", "autoAdvance": true,
        "loopSlideshow": true, "reshuffleOnLoop": false, "backgroundColor": "black", "imageScaling": "Fit to Screen",
        "imageSource": "Entire Folder", "showImageInfo": true, "alwaysShowImageInfo": false,
        "fileDisplayFormat": "Folder/Filename", "showProgress": true, "controlHideDelay": 5.0,
        "alwaysStartFullScreen": true, "controlSize": "medium", "controlOpacity": 0.4, "enablePinchZoom": true,
        "preventZoomOutPast1x": true, "naturalScrollingForPan": false, "enableScrollToZoom": true,
        "scrollZoomSensitivity": 0.01, "enableSmartZoom": true, "smartZoomLevel": 2.0,
        "secondarySlideshowSortMode": "Random Order", "secondarySlideshowStartsPaused": false,
        "limitSlideshowsToMonitorCount": true})");
    EXPECT_EQ(json, expected);
}

TEST(SlideshowSettingsTest, AFailedEncodingLeavesTheStoredValue)
{
    SlideshowSettings first;
    first.defaultDuration = 9;
    first.save(platform::KeyValueStore::standard());
    SlideshowSettings broken;
    // JSON has no way to write NaN, so this encoding fails. The save must then leave the store
    // alone, and the earlier duration of 9 is still there to load.
    broken.smartZoomLevel = std::numeric_limits<double>::quiet_NaN();
    broken.save(platform::KeyValueStore::standard());
    EXPECT_DOUBLE_EQ(SlideshowSettings::load(platform::KeyValueStore::standard()).defaultDuration, 9);
}

// Fast is 0.3 seconds, and the ties at 0.45 and 0.8 fit a normal of 0.6 and a slow of 1.0. For
// example, 0.7 is 0.1 from normal and 0.3 from slow, so it is normal. A tie goes to the longer
// duration. NaN has no nearest duration and is expected to give slow.
TEST(SlideshowSettingsTest, TransitionSpeedIsTheNearestDurationWithTiesToTheSlower)
{
    const struct {
        double duration;
        TransitionSpeed speed;
    } cases[] = {
        {0.35, TransitionSpeed::fast}, {0.7, TransitionSpeed::normal}, {0.9, TransitionSpeed::slow},
        {0.45, TransitionSpeed::normal}, {0.8, TransitionSpeed::slow}, {0.0, TransitionSpeed::fast},
        {std::nan(""), TransitionSpeed::slow},
    };
    SlideshowSettings settings;
    for (const auto& testCase : cases) {
        settings.transitionDuration = testCase.duration;
        EXPECT_EQ(settings.transitionSpeed(), testCase.speed) << testCase.duration;
    }
    settings.setTransitionSpeed(TransitionSpeed::fast);
    EXPECT_DOUBLE_EQ(settings.transitionDuration, 0.3);
}

// Switching on changes the style only when there is none, so flip survives. Switching off forgets
// the style, which is why switching on again gives a cross-fade and not flip.
TEST(SlideshowSettingsTest, CrossFadeSwitchKeepsAChosenStyle)
{
    SlideshowSettings settings;
    settings.transitionStyle = TransitionStyle::flip;
    settings.setEnableCrossFade(true);
    EXPECT_EQ(settings.transitionStyle, TransitionStyle::flip);
    settings.setEnableCrossFade(false);
    EXPECT_EQ(settings.transitionStyle, TransitionStyle::none);
    EXPECT_FALSE(settings.enableCrossFade());
    settings.setEnableCrossFade(true);
    EXPECT_EQ(settings.transitionStyle, TransitionStyle::crossFade);
}

TEST(SlideshowSettingsTest, BackgroundColourIsDarkGreyOnlyForTheExactName)
{
    SlideshowSettings settings;
    settings.backgroundColor = "darkGray";
    const QColor grey = settings.backgroundQColor();
    EXPECT_EQ(grey.red(), grey.blue());
    // The grey is checked as a range from 61 to 109, so its exact shade may change without
    // breaking the test. Every other name tried here, even one differing only in case, gives
    // black.
    EXPECT_GT(grey.red(), 60);
    EXPECT_LT(grey.red(), 110);
    settings.backgroundColor = "Black";
    EXPECT_EQ(settings.backgroundQColor(), QColor(Qt::black));
    settings.backgroundColor = "darkgray";
    EXPECT_EQ(settings.backgroundQColor(), QColor(Qt::black));
}

} // namespace
