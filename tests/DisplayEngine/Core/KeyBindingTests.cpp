/*
 * Checks how key bindings are shown, stored and listed by default, and which measures the
 * slideshow controls take for a named size. A KeyBinding joins a key text with modifier flags; its
 * displayString must agree with the text Qt gives for the combination that qtKeyCombination makes
 * of it. The default table is keyed by the text of an action, and the JSON form keeps the
 * modifiers as a number. Most checks run over tables of cases, and the tests share no state.
 */
#include "DisplayEngine/Core/JsonCoding.h"
#include "DisplayEngine/Core/KeyBinding.h"
#include "DisplayEngine/Core/KeyMapping.h"
#include "DisplayEngine/Core/SlideshowControlSizing.h"

#include <QKeySequence>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace engine;

namespace {

// Command is shown as Ctrl and control as Meta, in the fixed order Meta, Ctrl, Alt, Shift, however
// the flags were combined. The expected texts spell modifiers as words, so they hold where Qt's
// native text does the same.
TEST(KeyBindingTest, DisplayString)
{
    const KeyModifiers all = KeyModifier::command | KeyModifier::shift | KeyModifier::option | KeyModifier::control;
    // Several key texts can stand for one key: "escape" in either case and the character 0x1b give
    // Escape, and carriage return and line feed both give Return. The character 0x7f is shown as
    // Backspace. Letters are shown in upper case, including accented ones, while arrows keep their
    // own character. An empty key gives an empty text.
    const struct {
        KeyBinding binding;
        const char* shown;
    } cases[] = {
        {{"f", KeyModifier::command}, "Ctrl+F"},
        {{"r", KeyModifier::control | KeyModifier::shift}, "Meta+Shift+R"},
        {{"x", all}, "Meta+Ctrl+Alt+Shift+X"},
        {{" ", {}}, "Space"},
        {{"escape", {}}, "Escape"},
        {{"ESCAPE", {}}, "Escape"},
        {{"\x1b", {}}, "Escape"},
        {{"\x7f", {}}, "Backspace"},
        {{"\r", {}}, "Return"},
        {{"\n", {}}, "Return"},
        {{"\t", {}}, "Tab"},
        {{"\u2192", {}}, "\u2192"},
        {{"\u2193", KeyModifier::option}, "Alt+\u2193"},
        {{"]", KeyModifier::command}, "Ctrl+]"},
        {{"\u00e9", {}}, "\u00c9"},
        {{"", {}}, ""},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(testCase.binding.displayString(), testCase.shown) << testCase.binding.key;
}

// The text names the keys that trigger the binding here, as the toolkit names them.
TEST(KeyBindingTest, DisplayStringNamesTheModifierKeysOfItsKeyCombination)
{
    const KeyModifier each[] = {KeyModifier::command, KeyModifier::option, KeyModifier::shift, KeyModifier::control};
    // The masks 0 to 15 are the 16 subsets of the four modifiers, with bit n choosing each[n].
    // Mask 5, for example, has bits 0 and 2 set and gives command with shift.
    for (unsigned mask = 0; mask < 16; ++mask) {
        KeyModifiers modifiers;
        for (unsigned bit = 0; bit < 4; ++bit) {
            if (mask & (1u << bit))
                modifiers = modifiers | each[bit];
        }
        // A letter, a punctuation mark and a key shown by name cover different ways of forming the
        // text.
        for (const char* key : {"f", "]", " "}) {
            const KeyBinding binding{key, modifiers};
            const auto combination = qtKeyCombination(binding);
            // Stops the test before an empty optional is dereferenced below.
            ASSERT_TRUE(combination.has_value());
            EXPECT_EQ(binding.displayString(), QKeySequence(*combination).toString(QKeySequence::NativeText).toStdString())
                << mask << " " << key;
        }
    }
}

TEST(KeyBindingTest, DefaultTableHasOneBindingPerActionKeyedByItsText)
{
    const auto bindings = defaultKeyBindings();
    // The loop below would not notice a surplus entry, but this count does. It has to change
    // together with the number of default bindings.
    ASSERT_EQ(bindings.size(), 15u);
    for (auto action : allCases<SlideshowAction>())
        EXPECT_TRUE(bindings.contains(enumText(action))) << enumText(action);
    // These two defaults share the key f and differ just in the modifier, so a lookup that ignored
    // modifiers would confuse them.
    EXPECT_EQ(bindings.at("Toggle Full-Screen"), (KeyBinding{"f", KeyModifier::command}));
    EXPECT_EQ(bindings.at("Cycle Image Filter"), (KeyBinding{"f", {}}));
    EXPECT_EQ(bindings.at("Move to Trash").displayString(), "Backspace");
    EXPECT_EQ(bindings.at("Start/Stop").displayString(), "Space");
    EXPECT_EQ(bindings.at("Exit Slideshow").displayString(), "Escape");
}

TEST(KeyBindingTest, JsonFormRequiresBothMembers)
{
    const KeyBinding binding{"]", KeyModifier::command};
    const nlohmann::json encoded = binding;
    // The modifiers are written as the raw flag bits; command is 1048576, which is 2 to the power
    // of 20. Changing a flag's value would therefore change the meaning of bindings already
    // stored.
    EXPECT_EQ(encoded, nlohmann::json::parse(R"({"key":"]","modifiers":1048576})"));
    EXPECT_EQ(encoded.get<KeyBinding>(), binding);
    // A missing member is an error and gets no default. The same goes for a wrong type: the text
    // "0" is not converted to a number.
    EXPECT_THROW(nlohmann::json::parse(R"({"key":"f"})").get<KeyBinding>(), DecodingError);
    EXPECT_THROW(nlohmann::json::parse(R"({"modifiers":0})").get<KeyBinding>(), DecodingError);
    EXPECT_THROW(nlohmann::json::parse(R"({"key":"f","modifiers":"0"})").get<KeyBinding>(), DecodingError);
}

TEST(SlideshowControlSizingTest, MetricsBySizeAndOnlyExactNamesPickSmallOrLarge)
{
    using Metric = double (SlideshowControlSizing::*)() const;
    // Each row ties a getter, held as a pointer to member, to its three expected values, so a
    // further metric needs just one more row.
    const struct {
        const char* name;
        Metric metric;
        double small, medium, large;
    } metrics[] = {
        {"iconSize", &SlideshowControlSizing::iconSize, 16, 24, 32},
        {"buttonSize", &SlideshowControlSizing::buttonSize, 15, 22, 30},
        {"itemSpacing", &SlideshowControlSizing::itemSpacing, 8, 15, 20},
        {"cornerRadius", &SlideshowControlSizing::cornerRadius, 8, 10, 12},
        {"textSize", &SlideshowControlSizing::textSize, 9, 11, 14},
        {"barInset", &SlideshowControlSizing::barInset, 20, 25, 30},
        {"menuButtonSize", &SlideshowControlSizing::menuButtonSize, 20, 25, 30},
        {"captionSize", &SlideshowControlSizing::captionSize, 7, 8, 10},
        {"wideControlSize", &SlideshowControlSizing::wideControlSize, 35, 40, 50},
        {"horizontalPadding", &SlideshowControlSizing::horizontalPadding, 12, 18, 24},
        {"verticalPadding", &SlideshowControlSizing::verticalPadding, 8, 12, 16},
    };
    // Names are compared exactly. Another letter case, a trailing space or an empty name falls
    // back to medium instead of failing.
    const struct {
        const char* controlSize;
        SlideshowControlSizing::SizeClass sizeClass;
    } names[] = {
        {"small", SlideshowControlSizing::SizeClass::small},
        {"medium", SlideshowControlSizing::SizeClass::medium},
        {"large", SlideshowControlSizing::SizeClass::large},
        {"Large", SlideshowControlSizing::SizeClass::medium},
        {"Small", SlideshowControlSizing::SizeClass::medium},
        {"large ", SlideshowControlSizing::SizeClass::medium},
        {"", SlideshowControlSizing::SizeClass::medium},
    };
    for (const auto& name : names) {
        const SlideshowControlSizing sizing(name.controlSize);
        EXPECT_EQ(sizing.sizeClass(), name.sizeClass) << '"' << name.controlSize << '"';
        for (const auto& metric : metrics) {
            // The expected value follows the class named in the table, not the one sizing reports,
            // so a wrong class shows up in the metrics too. "Large" maps to medium, for example,
            // and must give an icon size of 24.
            const double expected = name.sizeClass == SlideshowControlSizing::SizeClass::small   ? metric.small
                                    : name.sizeClass == SlideshowControlSizing::SizeClass::large ? metric.large
                                                                                                 : metric.medium;
            EXPECT_EQ((sizing.*metric.metric)(), expected) << metric.name << " of \"" << name.controlSize << '"';
        }
    }
}

} // namespace
