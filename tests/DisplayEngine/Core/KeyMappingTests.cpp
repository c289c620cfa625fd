/*
 * Checks the translation between stored key data and Qt's keys. Modifier flags go both ways
 * through qtModifiers and keyModifiers, numeric key codes through qtKey and virtualKeyCode, and
 * binding texts one way through qtKeyCombination. The keypad modifier is part of a key's identity
 * here, as it separates a keypad digit from the same digit in the main row. Input without a
 * counterpart gives an empty optional or is dropped from the flags. The tests are tables of cases
 * and share no state.
 */
#include "DisplayEngine/Core/KeyMapping.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

TEST(KeyMappingTest, StoredModifiersMeetTheToolkitWithCommandAsControl)
{
    // The row with control and command together matters because the two names cross over: command
    // becomes Control and control becomes Meta. Both must come out, and neither may be translated
    // twice.
    const struct {
        KeyModifiers stored;
        Qt::KeyboardModifiers qt;
    } cases[] = {
        {{}, Qt::NoModifier},
        {KeyModifier::command, Qt::ControlModifier},
        {KeyModifier::control, Qt::MetaModifier},
        {KeyModifier::option, Qt::AltModifier},
        {KeyModifier::shift, Qt::ShiftModifier},
        {KeyModifier::numericPad, Qt::KeypadModifier},
        {KeyModifier::control | KeyModifier::command, Qt::MetaModifier | Qt::ControlModifier},
        {KeyModifier::command | KeyModifier::shift, Qt::ControlModifier | Qt::ShiftModifier},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(qtModifiers(testCase.stored), testCase.qt) << testCase.stored.bits();
        EXPECT_EQ(keyModifiers(testCase.qt), testCase.stored) << testCase.stored.bits();
    }
    // Caps lock (65536) and function (8388608) have no counterpart.
    EXPECT_EQ(qtModifiers(KeyModifiers::fromBits(65536 | 8388608 | 1048576)), Qt::ControlModifier);
    // In the other direction a Qt modifier without a stored flag gives the empty set.
    EXPECT_EQ(keyModifiers(Qt::GroupSwitchModifier), KeyModifiers());
}

TEST(KeyMappingTest, KeyCodesArePositionsAndKeypadDigitsAreNotDigitKeys)
{
    const QKeyCombination keypad1(Qt::KeypadModifier, Qt::Key_1);
    // Codes do not follow the order of the digits: 1, 2 and 3 are 18, 19 and 20, but 0 is 29. Keys
    // with similar names stay apart: 51 is Backspace and 117 Delete, 36 is Return and 76 the
    // keypad's Enter. Codes without a key give nullopt, whether they lie between known ones or far
    // outside.
    const struct {
        VirtualKeyCode code;
        std::optional<QKeyCombination> key;
    } cases[] = {
        {53, QKeyCombination(Qt::Key_Escape)},
        {12, QKeyCombination(Qt::Key_Q)},
        {3, QKeyCombination(Qt::Key_F)},
        {18, QKeyCombination(Qt::Key_1)},
        {19, QKeyCombination(Qt::Key_2)},
        {20, QKeyCombination(Qt::Key_3)},
        {83, keypad1},
        {82, QKeyCombination(Qt::KeypadModifier, Qt::Key_0)},
        {29, QKeyCombination(Qt::Key_0)},
        {49, QKeyCombination(Qt::Key_Space)},
        {51, QKeyCombination(Qt::Key_Backspace)},
        {117, QKeyCombination(Qt::Key_Delete)},
        {36, QKeyCombination(Qt::Key_Return)},
        {76, QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter)},
        {44, QKeyCombination(Qt::Key_Slash)},
        {75, QKeyCombination(Qt::KeypadModifier, Qt::Key_Slash)},
        {123, QKeyCombination(Qt::Key_Left)},
        {124, QKeyCombination(Qt::Key_Right)},
        {125, QKeyCombination(Qt::Key_Down)},
        {126, QKeyCombination(Qt::Key_Up)},
        {10, std::nullopt},
        {55, std::nullopt}, // a modifier key alone
        {999, std::nullopt},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(qtKey(testCase.code), testCase.key) << testCase.code;

    // Every code comes back from its key, so no two codes share one.
    for (VirtualKeyCode code = 0; code < 200; ++code) {
        // Codes without a key are skipped, so gaps in the table are accepted. If two codes gave
        // the same combination, the reverse lookup could return just one of them and the other
        // would fail.
        if (const auto key = qtKey(code)) {
            EXPECT_EQ(virtualKeyCode(key->key(), key->keyboardModifiers()), code) << code;
        }
    }
}

TEST(KeyMappingTest, ReportedKeysFindTheirCodes)
{
    // Of the modifiers, just the keypad one affects the lookup: Key_1 is 18 with or without Shift,
    // but 83 with the keypad modifier. That modifier is a preference, not a demand, since Left
    // with it still finds 123. Plus is known on the keypad alone. Exclam is not traced back to the
    // digit key that may have produced it, so it has no code.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::optional<VirtualKeyCode> code;
    } cases[] = {
        {Qt::Key_1, Qt::NoModifier, 18},
        {Qt::Key_1, Qt::ShiftModifier, 18},
        {Qt::Key_1, Qt::KeypadModifier, 83},
        {Qt::Key_1, Qt::KeypadModifier | Qt::ShiftModifier, 83},
        {Qt::Key_Q, Qt::ControlModifier, 12},
        {Qt::Key_Escape, Qt::AltModifier, 53},
        {Qt::Key_Plus, Qt::KeypadModifier, 69},
        {Qt::Key_Plus, Qt::NoModifier, std::nullopt},
        {Qt::Key_Left, Qt::KeypadModifier, 123}, // an arrow of the keypad with Num Lock off
        {Qt::Key_Exclam, Qt::ShiftModifier, std::nullopt},
        {Qt::Key_unknown, Qt::NoModifier, std::nullopt},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(virtualKeyCode(testCase.key, testCase.modifiers), testCase.code) << testCase.key;
}

TEST(KeyMappingTest, BindingsBecomeKeyCombinations)
{
    // An upper-case "F" gives the same key as "f" and does not add Shift; Shift comes from the
    // modifiers alone. Besides single characters, the word "escape" is accepted in different
    // letter cases. An empty text, another text of several characters such as "ab", or a control
    // character without a key gives nullopt.
    const struct {
        KeyBinding binding;
        std::optional<QKeyCombination> combination;
    } cases[] = {
        {{"f", KeyModifier::command}, QKeyCombination(Qt::ControlModifier, Qt::Key_F)},
        {{"f", {}}, QKeyCombination(Qt::Key_F)},
        {{"F", {}}, QKeyCombination(Qt::Key_F)},
        {{"r", KeyModifier::control | KeyModifier::shift}, QKeyCombination(Qt::MetaModifier | Qt::ShiftModifier, Qt::Key_R)},
        {{" ", {}}, QKeyCombination(Qt::Key_Space)},
        {{"\u2192", {}}, QKeyCombination(Qt::Key_Right)},
        {{"\u2190", {}}, QKeyCombination(Qt::Key_Left)},
        {{"\u2191", {}}, QKeyCombination(Qt::Key_Up)},
        {{"\u2193", {}}, QKeyCombination(Qt::Key_Down)},
        {{"]", KeyModifier::command}, QKeyCombination(Qt::ControlModifier, Qt::Key_BracketRight)},
        {{"=", KeyModifier::command}, QKeyCombination(Qt::ControlModifier, Qt::Key_Equal)},
        {{"0", KeyModifier::command}, QKeyCombination(Qt::ControlModifier, Qt::Key_0)},
        {{"escape", {}}, QKeyCombination(Qt::Key_Escape)},
        {{"Escape", {}}, QKeyCombination(Qt::Key_Escape)},
        {{"\x1b", {}}, QKeyCombination(Qt::Key_Escape)},
        {{"\x7f", {}}, QKeyCombination(Qt::Key_Backspace)},
        {{"\r", {}}, QKeyCombination(Qt::Key_Return)},
        {{"\t", {}}, QKeyCombination(Qt::Key_Tab)},
        {{"\u00e9", {}}, QKeyCombination(Qt::Key_Eacute)},
        {{"", {}}, std::nullopt},
        {{"ab", {}}, std::nullopt},
        {{"\x01", {}}, std::nullopt},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(qtKeyCombination(testCase.binding), testCase.combination) << testCase.binding.key;

    // A default binding that cannot be turned into a key combination could not be matched to a Qt
    // key, so a new default needs a key text that qtKeyCombination understands.
    for (const auto& [action, binding] : defaultKeyBindingTable())
        EXPECT_TRUE(qtKeyCombination(binding).has_value()) << enumText(action);
}

} // namespace
