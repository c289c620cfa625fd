#pragma once

#include "DisplayEngine/Core/EnumText.h"

namespace engine {

// How commands and timers reach the running slideshows.
enum class ControlScope { focusedOnly, all, mirrored };

// Whether linked screens change together or one after another.
enum class SyncMode { synchronized, phased };

// What the Escape key stops.
enum class EscBehavior { stopFocused, stopAll, exitFullscreenFirst };

template <>
struct EnumTexts<ControlScope> {
    static constexpr EnumTextTable<ControlScope, 3> table{{
        {ControlScope::focusedOnly, "This Slideshow"},
        {ControlScope::all, "Linked Slideshows"},
        {ControlScope::mirrored, "Mirror All"},
    }};
};

template <>
struct EnumTexts<SyncMode> {
    static constexpr EnumTextTable<SyncMode, 2> table{{
        {SyncMode::synchronized, "Synchronized"},
        {SyncMode::phased, "Phased"},
    }};
};

template <>
struct EnumTexts<EscBehavior> {
    static constexpr EnumTextTable<EscBehavior, 3> table{{
        {EscBehavior::stopFocused, "Stop Current Slideshow"},
        {EscBehavior::stopAll, "Stop All Slideshows"},
        {EscBehavior::exitFullscreenFirst, "Exit Fullscreen First"},
    }};
};

// Seconds between the screens of a phased pass.
namespace PhaseDelay {
inline constexpr double minimum = 0.1;
inline constexpr double maximum = 5.0;
inline constexpr double defaultValue = 0.5;
} // namespace PhaseDelay

} // namespace engine
