#pragma once

#include <cstdint>
#include <initializer_list>

class QWidget;

// What a top-level window asks of an X11 window manager beyond what Qt asks for it. Each request
// does nothing where the program has no X server of its own (Wayland, offscreen). Main thread.
namespace platform::x11 {

bool available();
// Whether a window manager runs on the program's X server.
bool windowManagerRuns();
// Adds or removes window manager states ("_NET_WM_STATE_STICKY"): a withdrawn window carries
// them as a property the window manager reads when it maps the window (Qt adds its own states
// to the list rather than replacing it); a shown one asks the window manager for them.
// False when the X server refused the names.
bool setStates(QWidget& window, std::initializer_list<const char*> states, bool on);
// Whether the window manager has given the shown window the state, as it last wrote them.
bool hasState(const QWidget& window, const char* state);
// On every workspace the window manager keeps.
void setOnEveryDesktop(QWidget& window);
// In the layer above the desktop's docks and panels even without the keyboard, where the window
// manager keeps layers by the older numbered hint (_WIN_LAYER); the others ignore it.
void setAboveDocks(QWidget& window);
// The window the window manager keeps this one with (WM_TRANSIENT_FOR); nullptr for none. Qt
// drops it each time it shows a window of the ordinary kind, so it is set once the window is shown.
void setTransientFor(QWidget& window, const QWidget* owner);
// Whether the X server has the keyboard on the window, whatever Qt last heard; where the program
// has no X server of its own, whether Qt has it active.
bool hasKeyboard(const QWidget& window);
// Whether the X window was made by this program's own connection (its windows, menus, tooltips).
bool madeHere(std::uint32_t window);
// Ends a running screen saver and powers a blanked display on, as a person's touch on the mouse does.
void wakeDisplay();

} // namespace platform::x11
