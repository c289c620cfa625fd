/*
 * Translates between stored key data and the toolkit's, in both directions. Modifiers go through
 * one table of pairs and key codes through one table of positions, each read forwards or
 * backwards, so the two directions cannot drift apart. A binding takes another path: its text is
 * first looked up among the named keys and otherwise read as a single character, then joined with
 * its translated modifiers. Whatever has no counterpart gives an empty result instead of a
 * substitute key.
 */
#include "DisplayEngine/Core/KeyMapping.h"

#include <QList>
#include <QString>

#include <array>
#include <utility>

namespace engine {

namespace {
// Read in both directions, so a value may stand only once on either side. Stored bits 1179648
// (131072 + 1048576) become Shift and Control, and turn back into the same number.
constexpr std::array<std::pair<KeyModifier, Qt::KeyboardModifier>, 5> modifierPairs{{
    {KeyModifier::shift, Qt::ShiftModifier},
    {KeyModifier::control, Qt::MetaModifier},
    {KeyModifier::option, Qt::AltModifier},
    {KeyModifier::command, Qt::ControlModifier},
    {KeyModifier::numericPad, Qt::KeypadModifier},
}};

// One physical key. The keypad flag is part of its identity, since Qt uses the same key value for
// both digits: Key_1 is code 18 without it and 83 with it.
struct KeyPosition {
    VirtualKeyCode code;
    Qt::Key key;
    bool keypad = false;
};

constexpr KeyPosition keyPositions[] = {
    {0, Qt::Key_A}, {1, Qt::Key_S}, {2, Qt::Key_D}, {3, Qt::Key_F}, {4, Qt::Key_H}, {5, Qt::Key_G},
    {6, Qt::Key_Z}, {7, Qt::Key_X}, {8, Qt::Key_C}, {9, Qt::Key_V}, {11, Qt::Key_B}, {12, Qt::Key_Q},
    {13, Qt::Key_W}, {14, Qt::Key_E}, {15, Qt::Key_R}, {16, Qt::Key_Y}, {17, Qt::Key_T}, {18, Qt::Key_1},
    {19, Qt::Key_2}, {20, Qt::Key_3}, {21, Qt::Key_4}, {22, Qt::Key_6}, {23, Qt::Key_5}, {24, Qt::Key_Equal},
    {25, Qt::Key_9}, {26, Qt::Key_7}, {27, Qt::Key_Minus}, {28, Qt::Key_8}, {29, Qt::Key_0},
    {30, Qt::Key_BracketRight}, {31, Qt::Key_O}, {32, Qt::Key_U}, {33, Qt::Key_BracketLeft}, {34, Qt::Key_I},
    {35, Qt::Key_P}, {36, Qt::Key_Return}, {37, Qt::Key_L}, {38, Qt::Key_J}, {39, Qt::Key_Apostrophe},
    {40, Qt::Key_K}, {41, Qt::Key_Semicolon}, {42, Qt::Key_Backslash}, {43, Qt::Key_Comma}, {44, Qt::Key_Slash},
    {45, Qt::Key_N}, {46, Qt::Key_M}, {47, Qt::Key_Period}, {48, Qt::Key_Tab}, {49, Qt::Key_Space},
    {50, Qt::Key_QuoteLeft}, {51, Qt::Key_Backspace}, {53, Qt::Key_Escape},
    {65, Qt::Key_Period, true}, {67, Qt::Key_Asterisk, true}, {69, Qt::Key_Plus, true}, {71, Qt::Key_Clear, true},
    {75, Qt::Key_Slash, true}, {76, Qt::Key_Enter, true}, {78, Qt::Key_Minus, true}, {81, Qt::Key_Equal, true},
    {82, Qt::Key_0, true}, {83, Qt::Key_1, true}, {84, Qt::Key_2, true}, {85, Qt::Key_3, true},
    {86, Qt::Key_4, true}, {87, Qt::Key_5, true}, {88, Qt::Key_6, true}, {89, Qt::Key_7, true},
    {91, Qt::Key_8, true}, {92, Qt::Key_9, true},
    {96, Qt::Key_F5}, {97, Qt::Key_F6}, {98, Qt::Key_F7}, {99, Qt::Key_F3}, {100, Qt::Key_F8}, {101, Qt::Key_F9},
    {103, Qt::Key_F11}, {109, Qt::Key_F10}, {111, Qt::Key_F12}, {114, Qt::Key_Help}, {115, Qt::Key_Home},
    {116, Qt::Key_PageUp}, {117, Qt::Key_Delete}, {118, Qt::Key_F4}, {119, Qt::Key_End}, {120, Qt::Key_F2},
    {121, Qt::Key_PageDown}, {122, Qt::Key_F1}, {123, Qt::Key_Left}, {124, Qt::Key_Right}, {125, Qt::Key_Down},
    {126, Qt::Key_Up},
};

// Matches key and flag exactly; falling back from keypad to main keys is left to the caller. The
// pointer refers to the constant table, so it stays valid and must not be freed.
const KeyPosition* findPosition(Qt::Key key, bool keypad)
{
    for (const auto& position : keyPositions) {
        if (position.key == key && position.keypad == keypad)
            return &position;
    }
    return nullptr;
}

// Expects text already in lower case, so "Escape" is found only after lowering. The arrows need
// entries because their characters' code points are not Qt's arrow key values.
std::optional<Qt::Key> namedKey(const QString& lowered)
{
    static const std::pair<const char16_t*, Qt::Key> names[] = {
        {u" ", Qt::Key_Space},        {u"\r", Qt::Key_Return},   {u"\n", Qt::Key_Return},
        {u"\t", Qt::Key_Tab},         {u"\x7f", Qt::Key_Backspace}, {u"\x1b", Qt::Key_Escape},
        {u"escape", Qt::Key_Escape},  {u"\u2192", Qt::Key_Right}, {u"\u2190", Qt::Key_Left},
        {u"\u2191", Qt::Key_Up},      {u"\u2193", Qt::Key_Down},
    };
    for (const auto& [name, key] : names) {
        if (lowered == QStringView(name))
            return key;
    }
    return std::nullopt;
}
} // namespace

Qt::KeyboardModifiers qtModifiers(KeyModifiers modifiers)
{
    Qt::KeyboardModifiers result;
    for (const auto& [stored, qt] : modifierPairs) {
        if (modifiers.contains(stored))
            result |= qt;
    }
    return result;
}

KeyModifiers keyModifiers(Qt::KeyboardModifiers modifiers)
{
    KeyModifiers result;
    for (const auto& [stored, qt] : modifierPairs) {
        if (modifiers.testFlag(qt))
            result = result | stored;
    }
    return result;
}

std::optional<QKeyCombination> qtKey(VirtualKeyCode keyCode)
{
    // A linear search that returns the first match, so a code must not be listed twice.
    for (const auto& position : keyPositions) {
        if (position.code == keyCode)
            return QKeyCombination(position.keypad ? Qt::KeypadModifier : Qt::NoModifier, position.key);
    }
    return std::nullopt;
}

std::optional<VirtualKeyCode> virtualKeyCode(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    const KeyPosition* position = findPosition(key, keypad);
    // Key_Left with the keypad modifier has no keypad entry, so the second search finds the main
    // one, code 123. Keypad 1 matches in the first search and keeps code 83.
    if (!position && keypad)
        position = findPosition(key, false);
    if (!position)
        return std::nullopt;
    return position->code;
}

std::optional<QKeyCombination> qtKeyCombination(const KeyBinding& binding)
{
    const QString text = QString::fromStdString(binding.key);
    // Names come first because return, tab and the escape character lie below 0x20 and would be
    // refused by the check below.
    std::optional<Qt::Key> key = namedKey(text.toLower());
    if (!key) {
        // Counted in code points, not UTF-16 units, so a character stored as a surrogate pair
        // still counts as one. Empty text and longer words are refused.
        const auto codePoints = text.toUcs4();
        if (codePoints.size() != 1 || codePoints.front() < 0x20)
            return std::nullopt;
        // A printable character's key is its upper-case code point.
        key = static_cast<Qt::Key>(QChar::toUpper(codePoints.front()));
    }
    return QKeyCombination(qtModifiers(binding.modifiers), *key);
}

} // namespace engine
