#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

class QWidget;
struct xcb_connection_t;

// What a top-level window asks of an X11 window manager beyond what Qt asks for it. Each request
// does nothing where the program has no X server of its own (Wayland, offscreen). Main thread.
namespace platform::x11 {

// The names of the window manager's hints as the X server numbers them. Each name costs a round
// trip to the server, which a busy computer answers slowly: every name the windows use is asked
// for at once as this is made (or at its first use where the program had no X server yet), and
// each answer is taken as it is first needed, waiting then only for answers still on their way.
// Made by the window hints and handed with them; main thread.
class Atoms {
public:
    Atoms();
    ~Atoms();
    Atoms(const Atoms&) = delete;
    Atoms& operator=(const Atoms&) = delete;

    // XCB_ATOM_NONE when the server refused the name or the program has no X server.
    std::uint32_t operator()(const char* name);

private:
    struct Name {
        std::string text;
        unsigned int request = 0;
        std::uint32_t atom = 0;
        bool answered = false;
    };
    // A connection other than the one asked (a program that made its application again) has
    // its own numbering of requests: its names are asked again.
    xcb_connection_t* ask();

    xcb_connection_t* m_asked = nullptr;
    std::vector<Name> m_names;
};

// A question sent to the X server without waiting for its answer, which comes once the server has
// done every request sent before it (a window's picture put, say). Answered from the start where
// the program has no X server of its own. Main thread.
class ServerCatchUp {
public:
    ServerCatchUp();
    ~ServerCatchUp();
    ServerCatchUp(const ServerCatchUp&) = delete;
    ServerCatchUp& operator=(const ServerCatchUp&) = delete;

    // Looks without waiting.
    bool caughtUp();

private:
    xcb_connection_t* m_asked = nullptr;
    unsigned int m_request = 0;
    bool m_answered = true;
};

// The window the window manager names active (_NET_ACTIVE_WINDOW on the root), asked without
// waiting for the answer. It names a window as it gives it the keyboard, in the order it takes
// the program's requests: a window mapped after it named one is mapped beside that one. Main
// thread.
class ActiveWindow {
public:
    explicit ActiveWindow(Atoms& atoms);
    ~ActiveWindow();
    ActiveWindow(const ActiveWindow&) = delete;
    ActiveWindow& operator=(const ActiveWindow&) = delete;

    // Looks without waiting: nothing until the server answers, then the window named, or
    // XCB_WINDOW_NONE (none named, no window manager that names one, no X server).
    std::optional<std::uint32_t> named();

private:
    xcb_connection_t* m_asked = nullptr;
    unsigned int m_request = 0;
    bool m_answered = true;
    std::uint32_t m_window = 0;
};

bool available();
// Whether a window manager runs on the program's X server.
bool windowManagerRuns(Atoms& atoms);
// Adds or removes window manager states ("_NET_WM_STATE_STICKY"): a withdrawn window carries
// them as a property the window manager reads when it maps the window (Qt adds its own states
// to the list as it maps it); a shown one asks the window manager for them. False when the X
// server refused the names.
bool setStates(Atoms& atoms, QWidget& window, std::initializer_list<const char*> states, bool on);
// Whether the window manager has given the shown window the state, as it last wrote them.
bool hasState(Atoms& atoms, const QWidget& window, const char* state);
// On every workspace the window manager keeps.
void setOnEveryDesktop(Atoms& atoms, QWidget& window);
// In the layer above the desktop's docks and panels even without the keyboard, where the window
// manager keeps layers by the older numbered hint (_WIN_LAYER); the others ignore it.
void setAboveDocks(Atoms& atoms, QWidget& window);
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
