#pragma once

#include "DisplayEngine/Core/EnumText.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// The user actions that can carry a keyboard shortcut; the enum text is also the name shown
// and the key under which a binding is stored.
enum class SlideshowAction {
    toggleFullScreen,
    startStop,
    nextImage,
    previousImage,
    increaseInterval,
    decreaseInterval,
    toggleSortMode,
    toggleCrossFade,
    zoomIn,
    zoomOut,
    resetZoom,
    showHelp,
    exit,
    moveToTrash,
    cycleImageFilter,
};

template <>
struct EnumTexts<SlideshowAction> {
    static constexpr EnumTextTable<SlideshowAction, 15> table{{
        {SlideshowAction::toggleFullScreen, "Toggle Full-Screen"},
        {SlideshowAction::startStop, "Start/Stop"},
        {SlideshowAction::nextImage, "Next Image"},
        {SlideshowAction::previousImage, "Previous Image"},
        {SlideshowAction::increaseInterval, "Increase Interval"},
        {SlideshowAction::decreaseInterval, "Decrease Interval"},
        {SlideshowAction::toggleSortMode, "Toggle Random/Sequential"},
        {SlideshowAction::toggleCrossFade, "Toggle Cross-Fade"},
        {SlideshowAction::zoomIn, "Zoom In"},
        {SlideshowAction::zoomOut, "Zoom Out"},
        {SlideshowAction::resetZoom, "Reset Zoom"},
        {SlideshowAction::showHelp, "Show Keyboard Shortcuts"},
        {SlideshowAction::exit, "Exit Slideshow"},
        {SlideshowAction::moveToTrash, "Move to Trash"},
        {SlideshowAction::cycleImageFilter, "Cycle Image Filter"},
    }};
};

// Modifier bits as stored with a binding. The values are the stored ones; they meet the
// toolkit's modifiers only in KeyMapping.h (command is the Control key on Linux).
enum class KeyModifier : std::uint64_t {
    shift = 131072,
    control = 262144,
    option = 524288,
    command = 1048576,
    numericPad = 2097152, // never shown; tells a keypad key from its main-row twin
};

class KeyModifiers {
public:
    constexpr KeyModifiers() = default;
    constexpr KeyModifiers(KeyModifier modifier) : m_bits(static_cast<std::uint64_t>(modifier)) {}
    static constexpr KeyModifiers fromBits(std::uint64_t bits)
    {
        KeyModifiers modifiers;
        modifiers.m_bits = bits;
        return modifiers;
    }

    constexpr std::uint64_t bits() const { return m_bits; }
    constexpr bool contains(KeyModifier modifier) const
    {
        const auto bit = static_cast<std::uint64_t>(modifier);
        return (m_bits & bit) == bit;
    }
    constexpr KeyModifiers operator|(KeyModifiers other) const { return fromBits(m_bits | other.m_bits); }
    constexpr bool operator==(const KeyModifiers&) const = default;

private:
    std::uint64_t m_bits = 0;
};

constexpr KeyModifiers operator|(KeyModifier left, KeyModifier right)
{
    return KeyModifiers(left) | KeyModifiers(right);
}

// A keyboard shortcut: the key's character as typed ("f", "]", "→") or the word "escape".
struct KeyBinding {
    std::string key;
    KeyModifiers modifiers;

    bool operator==(const KeyBinding&) const = default;

    // The shortcut as Linux desktop programs show it: Meta+Ctrl+Alt+Shift, then the key's name
    // (Ctrl+F, Space, Escape).
    std::string displayString() const;
};

// {"key": text, "modifiers": unsigned bits}; both required when decoding
// (DecodingError otherwise).
void to_json(nlohmann::json& json, const KeyBinding& binding);
void from_json(const nlohmann::json& json, KeyBinding& binding);

// Bindings by action text. Texts that name no action are kept as stored.
using KeyBindings = std::map<std::string, KeyBinding, std::less<>>;

// The fifteen default bindings, in action order.
const std::vector<std::pair<SlideshowAction, KeyBinding>>& defaultKeyBindingTable();
KeyBindings defaultKeyBindings();

} // namespace engine
