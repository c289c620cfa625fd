#include "DisplayEngine/Core/JsonCoding.h"
#include "DisplayEngine/Core/KeyBinding.h"
#include "DisplayEngine/Core/SlideshowCommand.h"
#include "DisplayEngine/Core/SlideshowControlSizing.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace engine;

namespace {

TEST(KeyBindingTest, DisplayString)
{
    const KeyModifiers all = KeyModifier::command | KeyModifier::shift | KeyModifier::option | KeyModifier::control;
    const struct {
        KeyBinding binding;
        const char* shown;
    } cases[] = {
        {{"f", KeyModifier::command}, "\u2318F"},
        {{"r", KeyModifier::control | KeyModifier::shift}, "\u2303\u21E7R"},
        {{"x", all}, "\u2303\u2325\u21E7\u2318X"},
        {{" ", {}}, "Space"},
        {{"escape", {}}, "Escape"},
        {{"ESCAPE", {}}, "Escape"},
        {{"\x1b", {}}, "Escape"},
        {{"\x7f", {}}, "Delete"},
        {{"\r", {}}, "Return"},
        {{"\n", {}}, "Return"},
        {{"\t", {}}, "Tab"},
        {{"\u2192", {}}, "\u2192"},
        {{"\u2193", KeyModifier::option}, "\u2325\u2193"},
        {{"]", KeyModifier::command}, "\u2318]"},
        {{"\u00e9", {}}, "\u00c9"},
        {{"", {}}, ""},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(testCase.binding.displayString(), testCase.shown) << testCase.binding.key;
}

TEST(KeyBindingTest, DefaultTableHasOneBindingPerActionKeyedByItsText)
{
    const auto bindings = defaultKeyBindings();
    ASSERT_EQ(bindings.size(), 15u);
    for (auto action : allCases<SlideshowAction>())
        EXPECT_TRUE(bindings.contains(rawValue(action))) << rawValue(action);
    EXPECT_EQ(bindings.at("Toggle Full-Screen"), (KeyBinding{"f", KeyModifier::command}));
    EXPECT_EQ(bindings.at("Cycle Image Filter"), (KeyBinding{"f", {}}));
    EXPECT_EQ(bindings.at("Move to Trash").displayString(), "Delete");
    EXPECT_EQ(bindings.at("Start/Stop").displayString(), "Space");
    EXPECT_EQ(bindings.at("Exit Slideshow").displayString(), "Escape");
}

TEST(KeyBindingTest, JsonFormRequiresBothMembers)
{
    const KeyBinding binding{"]", KeyModifier::command};
    const nlohmann::json encoded = binding;
    EXPECT_EQ(encoded, nlohmann::json::parse(R"({"key":"]","modifiers":1048576})"));
    EXPECT_EQ(encoded.get<KeyBinding>(), binding);
    EXPECT_THROW(nlohmann::json::parse(R"({"key":"f"})").get<KeyBinding>(), DecodingError);
    EXPECT_THROW(nlohmann::json::parse(R"({"modifiers":0})").get<KeyBinding>(), DecodingError);
    EXPECT_THROW(nlohmann::json::parse(R"({"key":"f","modifiers":"0"})").get<KeyBinding>(), DecodingError);
}

TEST(SlideshowCommandTest, RawValuesAreCaseNamesAndDisplayNamesAreSeparate)
{
    EXPECT_EQ(fromRawValue<SlideshowCommand>("stop"), SlideshowCommand::stop);
    EXPECT_EQ(fromRawValue<SlideshowCommand>("Stop Slideshow"), std::nullopt);
    EXPECT_EQ(displayName(SlideshowCommand::toggleFullScreen), "Toggle Full Screen");
    EXPECT_EQ(allCases<SlideshowCommand>().size(), 11u);
    EXPECT_EQ(fromRawValue<SlideshowAction>("Toggle Full-Screen"), SlideshowAction::toggleFullScreen);
    EXPECT_EQ(fromRawValue<SlideshowAction>("toggleFullScreen"), std::nullopt);
}

TEST(SlideshowControlSizingTest, OnlyExactNamesPickSmallOrLarge)
{
    EXPECT_EQ(SlideshowControlSizing("small").iconSize(), 16);
    EXPECT_EQ(SlideshowControlSizing("large").wideControlSize(), 50);
    EXPECT_EQ(SlideshowControlSizing("Large").iconSize(), 24);
    EXPECT_EQ(SlideshowControlSizing("").barInset(), 25);
    const SlideshowControlSizing small("small");
    EXPECT_EQ(small.buttonSize(), 15);
    EXPECT_EQ(small.captionSize(), 7);
}

} // namespace
