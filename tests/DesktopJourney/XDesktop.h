#pragma once

#include <QImage>
#include <QRect>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace desktop_testing {

// A top-level window as the X server stacks it: the program's own window, found inside the
// window manager's frame when there is one.
struct ClientWindow {
    std::uint32_t id = 0;
    std::string className;
    std::string title;
    std::uint32_t pid = 0;
    QRect geometry; // on the root window
    bool viewable = false;
};

// What the X server reports about the display's saver and power levels.
struct SaverState {
    bool saverOn = false;
    std::uint32_t idleMilliseconds = 0;
    // Absent where the server has no display power management (Xvfb has none).
    std::optional<bool> dpmsEnabled;
    bool displayOn = true; // DPMS power level "on"
};

// A second client on the test's X server: it reads what the server shows (stacking, focus,
// pointer, pixels, saver) and sends real input through XTest, as a person at the desk would.
class XDesktop {
public:
    XDesktop();
    ~XDesktop();
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    bool isConnected() const { return m_connection != nullptr; }
    // The window manager's name, when one runs.
    std::optional<std::string> windowManager();
    // A compositing manager draws the screen from the windows' own copies.
    bool composites();
    // The monitors the server reports, in its order.
    std::vector<QRect> monitors();

    // Shown client windows, bottom to top.
    std::vector<ClientWindow> stacking();
    std::vector<ClientWindow> windowsOf(std::uint32_t pid);
    // The topmost shown client window under the point.
    std::optional<ClientWindow> topmostAt(QPoint point);
    // The client window that holds the keyboard focus.
    std::optional<ClientWindow> focused();
    // The windows the window manager lists for taskbars and pagers (none without one).
    std::vector<std::uint32_t> managedWindows();
    std::optional<std::uint32_t> pidOf(std::uint32_t window);
    // Whether the window's _NET_WM_STATE holds the state ("_NET_WM_STATE_SKIP_TASKBAR").
    bool hasState(std::uint32_t window, const char* state);

    // True when the pointer's current image has any visible pixel.
    bool pointerVisible();
    QPoint pointer();
    QImage grab(const QRect& area);
    // The window's own pixels: the root shows a window of another depth (Qt's dialogs and
    // control windows often have an alpha channel) as black.
    QImage grabWindow(std::uint32_t window);

    void movePointer(QPoint to);
    void click(QPoint at);
    // Presses and releases the key (an X keysym), holding the modifiers (keysyms) around it.
    void tapKey(std::uint32_t keysym, const std::vector<std::uint32_t>& modifiers = {});
    // Holds the modifier down around a tap of the key, until the window manager shows a window it
    // did not show before (its switcher) or the time is up: a person holds Alt that long, and a
    // window manager that takes the keyboard a moment late would otherwise miss its release.
    void holdAndTap(std::uint32_t modifier, std::uint32_t keysym, std::chrono::milliseconds limit);
    // Types plain ASCII text key by key, with Shift where the keyboard has the character shifted.
    void typeText(const std::string& text);
    // Asks the window to close the way its close button does: through the window manager
    // when one runs, else with the protocol message a window manager would send.
    void closeWindow(std::uint32_t window);
    // Moves the window's top-left corner to the point, as dragging it there does: through the
    // window manager when one runs, else straight.
    void moveWindow(std::uint32_t window, QPoint to);
    // Maps a plain window of another program (this client's) over the area, grey, that takes the
    // keyboard when the window manager gives it; it goes with this client.
    std::uint32_t openWindow(const QRect& area);
    // Maps a window of another program (this client's) over the area that no window manager
    // stacks, as a notification pop-up or a tooltip is: override-redirect, magenta.
    std::uint32_t openPopUp(const QRect& area);
    // For the time given, raises the pop-up again each time another client puts it under a
    // window; answers how many times it was put under.
    int keepRaising(std::uint32_t popUp, std::chrono::milliseconds during);
    void closePopUp(std::uint32_t popUp);
    // Ends the program's connection to the server, as when the display goes away.
    void killClientOf(std::uint32_t window);

    // The desktop where no window covers it, in one colour (0xRRGGBB), at once.
    void paintRoot(std::uint32_t colour);

    // Screen saver and power timeouts in seconds; 0 turns them off.
    void setSaverTimeouts(int saverSeconds, int dpmsSeconds);
    void setDpmsEnabled(bool enabled);
    // Starts the screen saver now, as its time running out does.
    void startSaver();
    // The owner of the selection an X client holds (a bus started for the display holds one).
    bool selectionHeld(const std::string& name);
    SaverState saverState();

    // Runs until the condition holds, reading the server afresh each round.
    static bool waitUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds limit = std::chrono::seconds(30));

private:
    std::uint32_t atom(const char* name);
    std::string textProperty(std::uint32_t window, std::uint32_t property);
    std::optional<std::uint32_t> cardinalProperty(std::uint32_t window, std::uint32_t property);
    std::optional<ClientWindow> describe(std::uint32_t frame);
    std::uint32_t clientInside(std::uint32_t window, int depth);
    std::vector<std::uint32_t> mappedTopLevels();
    struct Key {
        std::uint8_t code = 0;
        bool shifted = false;
    };
    Key keyOf(std::uint32_t keysym);
    std::uint8_t keycodeOf(std::uint32_t keysym) { return keyOf(keysym).code; }
    void fake(std::uint8_t type, std::uint8_t detail, QPoint at = {-1, -1});

    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
};

} // namespace desktop_testing
