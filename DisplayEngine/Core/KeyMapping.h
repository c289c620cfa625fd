#pragma once

#include "DisplayEngine/Core/KeyBinding.h"

#include <QKeyCombination>

#include <cstdint>
#include <optional>

namespace engine {

// Stored modifier bits and stored key codes stay as they were written everywhere else; they
// meet the toolkit's modifiers and keys only here, at the edge.
//
// Command is the Control key on Linux. The stored control bit then needs a key of its own,
// so it is the Meta key (as the toolkit does on the platform the values come from). Caps
// lock, help and function bits have no counterpart and are dropped.
Qt::KeyboardModifiers qtModifiers(KeyModifiers modifiers);
KeyModifiers keyModifiers(Qt::KeyboardModifiers modifiers);

// Virtual key codes name key positions (53 is Escape, 18 the 1 of the main row). A keypad
// key carries the keypad modifier, so keypad 1 (code 83) is never the 1 of the main row.
using VirtualKeyCode = std::uint16_t;
std::optional<QKeyCombination> qtKey(VirtualKeyCode keyCode);
// The code of a key the toolkit reports; only the keypad modifier of `modifiers` is looked at.
// A keypad key without a keypad code of its own (an arrow with Num Lock off) is its
// main-cluster key. Nothing for a key without a code.
std::optional<VirtualKeyCode> virtualKeyCode(Qt::Key key, Qt::KeyboardModifiers modifiers);

// A binding's key text and modifiers as one key combination; nothing when the text is not a
// single character or one of the named keys ("escape", the arrows, space, return, tab, delete).
std::optional<QKeyCombination> qtKeyCombination(const KeyBinding& binding);

} // namespace engine
