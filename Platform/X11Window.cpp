#include "Platform/X11Window.h"

#include <QGuiApplication>
#include <QWidget>
#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform::x11 {

namespace {

// Where no X server is ours (Wayland, offscreen) there is nothing to ask for.
xcb_connection_t* connection()
{
    // The offscreen platform answers to the X11 interface too, with a connection of its own.
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* application = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return application ? application->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* x, const char* name)
{
    const auto cookie = xcb_intern_atom(x, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(x, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

xcb_window_t rootOf(xcb_connection_t* x, xcb_window_t window)
{
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x, xcb_query_tree(x, window), nullptr);
    const xcb_window_t root = tree ? tree->root : xcb_window_t{XCB_WINDOW_NONE};
    std::free(tree);
    return root;
}

std::vector<xcb_atom_t> atomList(xcb_connection_t* x, xcb_window_t window, xcb_atom_t property)
{
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(x, xcb_get_property(x, 0, window, property, XCB_ATOM_ATOM, 0, 1024), nullptr);
    std::vector<xcb_atom_t> atoms;
    if (reply && reply->format == 32) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        atoms.assign(values, values + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return atoms;
}

void askWindowManager(xcb_connection_t* x, xcb_window_t window, xcb_atom_t type, std::array<std::uint32_t, 5> data)
{
    const xcb_window_t root = rootOf(x, window);
    if (root == XCB_WINDOW_NONE)
        return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::memcpy(message.data.data32, data.data(), sizeof message.data.data32);
    xcb_send_event(x, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

constexpr std::uint32_t fromApplication = 1;

// A withdrawn window carries the wish as a property the window manager reads when it maps it;
// a shown one asks the window manager.
void askForNumber(QWidget& window, const char* name, std::uint32_t value)
{
    xcb_connection_t* x = connection();
    if (!x)
        return;
    const auto handle = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t property = internAtom(x, name);
    if (property == XCB_ATOM_NONE)
        return;
    if (!window.isVisible())
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, handle, property, XCB_ATOM_CARDINAL, 32, 1, &value);
    else
        askWindowManager(x, handle, property, {value, fromApplication, 0, 0, 0});
    xcb_flush(x);
}

} // namespace

bool available() { return connection() != nullptr; }

bool windowManagerRuns()
{
    xcb_connection_t* x = connection();
    if (!x)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const xcb_atom_t check = internAtom(x, "_NET_SUPPORTING_WM_CHECK");
    const auto windowIn = [&](xcb_window_t window) {
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(x, xcb_get_property(x, 0, window, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        xcb_window_t found = XCB_WINDOW_NONE;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
            found = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return found;
    };
    // One that has gone leaves its mark on the root, but no longer on a window of its own.
    const xcb_window_t own = windowIn(root);
    return own != XCB_WINDOW_NONE && windowIn(own) == own;
}

bool setStates(QWidget& window, std::initializer_list<const char*> states, bool on)
{
    xcb_connection_t* x = connection();
    if (!x)
        return true;
    const auto handle = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t property = internAtom(x, "_NET_WM_STATE");
    std::vector<xcb_atom_t> wanted;
    for (const char* state : states)
        wanted.push_back(internAtom(x, state));
    if (property == XCB_ATOM_NONE || std::find(wanted.begin(), wanted.end(), xcb_atom_t{XCB_ATOM_NONE}) != wanted.end())
        return false;
    if (!window.isVisible()) {
        std::vector<xcb_atom_t> held = atomList(x, handle, property);
        std::erase_if(held, [&](xcb_atom_t atom) { return std::find(wanted.begin(), wanted.end(), atom) != wanted.end(); });
        if (on)
            held.insert(held.end(), wanted.begin(), wanted.end());
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, handle, property, XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(held.size()), held.data());
    } else {
        // A message names two states at most.
        for (std::size_t index = 0; index < wanted.size(); index += 2) {
            const xcb_atom_t second = index + 1 < wanted.size() ? wanted[index + 1] : xcb_atom_t{XCB_ATOM_NONE};
            askWindowManager(x, handle, property, {on ? 1u : 0u, wanted[index], second, fromApplication, 0});
        }
    }
    xcb_flush(x);
    return true;
}

bool hasState(const QWidget& window, const char* state)
{
    xcb_connection_t* x = connection();
    const auto handle = static_cast<xcb_window_t>(window.internalWinId());
    if (!x || handle == XCB_WINDOW_NONE)
        return false;
    const xcb_atom_t wanted = internAtom(x, state);
    const std::vector<xcb_atom_t> held = atomList(x, handle, internAtom(x, "_NET_WM_STATE"));
    return wanted != XCB_ATOM_NONE && std::find(held.begin(), held.end(), wanted) != held.end();
}

void setOnEveryDesktop(QWidget& window)
{
    constexpr std::uint32_t everyDesktop = 0xFFFFFFFFu;
    askForNumber(window, "_NET_WM_DESKTOP", everyDesktop);
}

void setAboveDocks(QWidget& window)
{
    constexpr std::uint32_t aboveDocks = 10;
    askForNumber(window, "_WIN_LAYER", aboveDocks);
}

void setTransientFor(QWidget& window, const QWidget* owner)
{
    xcb_connection_t* x = connection();
    if (!x)
        return;
    const auto handle = static_cast<xcb_window_t>(window.winId());
    if (owner) {
        const auto ownerHandle = static_cast<xcb_window_t>(owner->winId());
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, handle, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                            &ownerHandle);
    } else {
        xcb_delete_property(x, handle, XCB_ATOM_WM_TRANSIENT_FOR);
    }
    xcb_flush(x);
}

bool hasKeyboard(const QWidget& window)
{
    xcb_connection_t* x = connection();
    if (!x)
        return window.isActiveWindow();
    xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr);
    xcb_window_t at = focus ? focus->focus : xcb_window_t{XCB_WINDOW_NONE};
    std::free(focus);
    const auto handle = static_cast<xcb_window_t>(window.internalWinId());
    if (handle == XCB_WINDOW_NONE)
        return false;
    // The focus may sit on a window inside it.
    while (at != XCB_WINDOW_NONE && at != XCB_INPUT_FOCUS_POINTER_ROOT && at != handle) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x, xcb_query_tree(x, at), nullptr);
        at = tree && tree->parent != tree->root ? tree->parent : xcb_window_t{XCB_WINDOW_NONE};
        std::free(tree);
    }
    return at == handle;
}

bool madeHere(std::uint32_t window)
{
    xcb_connection_t* x = connection();
    if (!x)
        return false;
    const xcb_setup_t* setup = xcb_get_setup(x);
    return (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

void wakeDisplay()
{
    xcb_connection_t* x = connection();
    if (!x)
        return;
    xcb_force_screen_saver(x, XCB_SCREEN_SAVER_RESET);
    // Forcing a level is refused while power saving is off; off, it has already powered the display on.
    const xcb_query_extension_reply_t* dpms = xcb_get_extension_data(x, &xcb_dpms_id);
    if (dpms && dpms->present) {
        xcb_dpms_info_reply_t* info = xcb_dpms_info_reply(x, xcb_dpms_info(x), nullptr);
        if (info && info->state && info->power_level != XCB_DPMS_DPMS_MODE_ON)
            xcb_dpms_force_level(x, XCB_DPMS_DPMS_MODE_ON);
        std::free(info);
    }
    xcb_flush(x);
}

} // namespace platform::x11
