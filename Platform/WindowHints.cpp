#include "Platform/WindowHints.h"

#include "Platform/Log.h"
#include "Platform/WaylandIdleInhibitor.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace platform {

namespace {
std::shared_ptr<WindowHints>& currentHints()
{
    static std::shared_ptr<WindowHints> hints = std::make_shared<DesktopWindowHints>();
    return hints;
}

void setStaysOnTop(QWidget& window)
{
    if (window.windowFlags() & Qt::WindowStaysOnTopHint)
        return;
    // Changing the flags of a shown window hides it.
    const bool shown = window.isVisible();
    window.setWindowFlags(window.windowFlags() | Qt::WindowStaysOnTopHint);
    if (shown)
        window.show();
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// Where no X server is ours (Wayland, offscreen) there is nothing more to ask for.
xcb_connection_t* x11Connection()
{
    // The offscreen platform answers to the X11 interface too, with a connection of its own.
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* application = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return application ? application->connection() : nullptr;
}

xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window)
{
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    const xcb_window_t root = tree ? tree->root : xcb_window_t{XCB_WINDOW_NONE};
    std::free(tree);
    return root;
}

bool contains(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t value)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ATOM, 0, 1024), nullptr);
    bool found = false;
    if (reply && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        found = std::find(atoms, atoms + count, value) != atoms + count;
    }
    std::free(reply);
    return found;
}

// A withdrawn window carries its wishes as properties; the window manager reads them when it
// maps the window (Qt adds its own states to the list rather than replacing it). A mapped
// window asks the window manager with client messages to the root window.
void makeSticky(QWidget& window)
{
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return;
    const auto handle = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t sticky = internAtom(connection, "_NET_WM_STATE_STICKY");
    const xcb_atom_t desktop = internAtom(connection, "_NET_WM_DESKTOP");
    if (state == XCB_ATOM_NONE || sticky == XCB_ATOM_NONE || desktop == XCB_ATOM_NONE) {
        Logger("windows").error("The X server refused the window state atoms; windows stay on one workspace");
        return;
    }
    constexpr std::uint32_t everyDesktop = 0xFFFFFFFFu;
    if (!window.isVisible()) {
        if (!contains(connection, handle, state, sticky))
            xcb_change_property(connection, XCB_PROP_MODE_APPEND, handle, state, XCB_ATOM_ATOM, 32, 1, &sticky);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, handle, desktop, XCB_ATOM_CARDINAL, 32, 1,
                            &everyDesktop);
        xcb_flush(connection);
        return;
    }
    const xcb_window_t root = rootOf(connection, handle);
    if (root == XCB_WINDOW_NONE)
        return;
    constexpr std::uint32_t add = 1;
    constexpr std::uint32_t fromApplication = 1;
    const auto send = [&](xcb_atom_t type, std::array<std::uint32_t, 5> data) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = handle;
        message.type = type;
        std::memcpy(message.data.data32, data.data(), sizeof message.data.data32);
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    };
    send(state, {add, sticky, 0, fromApplication, 0});
    send(desktop, {everyDesktop, fromApplication, 0, 0, 0});
    xcb_flush(connection);
}

// Where X screens are separate (no Xinerama), moving a window to another screen makes Qt
// create its X window afresh, without our properties: the mark has them set again.
constexpr const char* stickyMark = "platform.windowHints.sticky";

void coverScreen(QWidget& window, QScreen& screen)
{
    window.setScreen(&screen);
    if (window.property(stickyMark).toBool())
        makeSticky(window);
    window.setGeometry(screen.geometry());
    window.showFullScreen();
}
} // namespace

WindowHints& WindowHints::current() { return *currentHints(); }

void WindowHints::setCurrent(std::shared_ptr<WindowHints> hints)
{
    currentHints() = hints ? std::move(hints) : std::make_shared<DesktopWindowHints>();
}

void DesktopWindowHints::keepAboveOnEveryWorkspace(QWidget& window)
{
    setStaysOnTop(window);
    window.setProperty(stickyMark, true);
    makeSticky(window);
    // These are the windows of a show: a compositor that idles by itself is kept from it
    // through them while the display is held awake.
    if (auto* idle = WaylandIdleInhibitor::shared())
        idle->track(window);
}

void DesktopWindowHints::showFullScreenOn(QWidget& window, QScreen& screen) { coverScreen(window, screen); }

void FakeWindowHints::keepAboveOnEveryWorkspace(QWidget& window)
{
    setStaysOnTop(window);
    keptAbove.push_back(&window);
}

void FakeWindowHints::showFullScreenOn(QWidget& window, QScreen& screen)
{
    coverScreen(window, screen);
    shownFullScreen.push_back(&window);
}

} // namespace platform
