#include "Platform/X11Window.h"

#include <QGuiApplication>
#include <QList>
#include <QVariant>
#include <QWidget>
#include <xcb/dpms.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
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

// Where the server has one screen, as with monitors side by side, its root is known without asking.
xcb_window_t rootOf(xcb_connection_t* x, xcb_window_t window)
{
    const xcb_setup_t* setup = xcb_get_setup(x);
    if (xcb_setup_roots_length(setup) == 1)
        return xcb_setup_roots_iterator(setup).data->root;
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

// The states this program asked for the window, kept with it: a withdrawn window's list is written
// from them rather than read back from the server first, which is one round trip fewer each time.
constexpr const char* statesMark = "platform.x11.states";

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
void askForNumber(Atoms& atoms, QWidget& window, const char* name, std::uint32_t value)
{
    xcb_connection_t* x = connection();
    if (!x)
        return;
    const auto handle = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t property = atoms(name);
    if (property == XCB_ATOM_NONE)
        return;
    if (!window.isVisible())
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, handle, property, XCB_ATOM_CARDINAL, 32, 1, &value);
    else
        askWindowManager(x, handle, property, {value, fromApplication, 0, 0, 0});
    xcb_flush(x);
}

// Every name a window of the program's show asks for.
constexpr std::array windowNames{"_NET_WM_STATE",           "_NET_WM_STATE_STICKY",     "_NET_WM_STATE_FULLSCREEN",
                                 "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_DESKTOP",
                                 "_WIN_LAYER",              "_NET_SUPPORTING_WM_CHECK", "_NET_ACTIVE_WINDOW"};

xcb_intern_atom_cookie_t askFor(xcb_connection_t* x, const std::string& name)
{
    return xcb_intern_atom(x, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
}
} // namespace

Atoms::Atoms()
{
    for (const char* name : windowNames)
        m_names.push_back({name});
    ask();
}

Atoms::~Atoms()
{
    // An answer never taken would stay with the connection, while the program still has it.
    if (!m_asked || connection() != m_asked)
        return;
    for (const Name& name : m_names) {
        if (!name.answered)
            xcb_discard_reply(m_asked, name.request);
    }
}

xcb_connection_t* Atoms::ask()
{
    xcb_connection_t* x = connection();
    if (!x || x == m_asked)
        return x;
    m_asked = x;
    for (Name& name : m_names) {
        name.request = askFor(x, name.text).sequence;
        name.answered = false;
    }
    // Sent now, so that the answers are on their way while the program does other things.
    xcb_flush(x);
    return x;
}

std::uint32_t Atoms::operator()(const char* text)
{
    xcb_connection_t* x = ask();
    if (!x)
        return XCB_ATOM_NONE;
    auto name = std::find_if(m_names.begin(), m_names.end(), [&](const Name& known) { return known.text == text; });
    if (name == m_names.end()) {
        m_names.push_back({text, askFor(x, text).sequence});
        name = std::prev(m_names.end());
    }
    if (!name->answered) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(x, {name->request}, nullptr);
        name->atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        name->answered = true;
        std::free(reply);
    }
    return name->atom;
}

namespace {
// Takes the answer to a question sent without waiting when it has come: false until then. A
// connection other than the one asked (a program that made its application again) answers nothing.
bool takeAnswer(xcb_connection_t* asked, unsigned int request, const std::function<void(const void*)>& read)
{
    if (connection() != asked) {
        read(nullptr);
        return true;
    }
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(asked, request, &reply, &error) == 0)
        return false;
    read(reply);
    std::free(reply);
    std::free(error);
    return true;
}

void forgetAnswer(xcb_connection_t* asked, unsigned int request, bool answered)
{
    if (!answered && asked && connection() == asked)
        xcb_discard_reply(asked, request);
}
} // namespace

ServerCatchUp::ServerCatchUp() : m_asked(connection())
{
    if (!m_asked)
        return;
    m_request = xcb_get_input_focus(m_asked).sequence;
    m_answered = false;
    xcb_flush(m_asked);
}

ServerCatchUp::~ServerCatchUp() { forgetAnswer(m_asked, m_request, m_answered); }

bool ServerCatchUp::caughtUp()
{
    if (!m_answered)
        m_answered = takeAnswer(m_asked, m_request, [](const void*) {});
    return m_answered;
}

ActiveWindow::ActiveWindow(Atoms& atoms) : m_asked(connection())
{
    if (!m_asked)
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_asked)).data->root;
    m_request = xcb_get_property(m_asked, 0, root, atoms("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1).sequence;
    m_answered = false;
    xcb_flush(m_asked);
}

ActiveWindow::~ActiveWindow() { forgetAnswer(m_asked, m_request, m_answered); }

std::optional<std::uint32_t> ActiveWindow::named()
{
    if (!m_answered) {
        m_answered = takeAnswer(m_asked, m_request, [this](const void* reply) {
            const auto* property = static_cast<const xcb_get_property_reply_t*>(reply);
            if (property && property->format == 32 && xcb_get_property_value_length(property) == 4)
                m_window = *static_cast<const xcb_window_t*>(xcb_get_property_value(property));
        });
    }
    return m_answered ? std::optional(m_window) : std::nullopt;
}

bool available() { return connection() != nullptr; }

bool windowManagerRuns(Atoms& atoms)
{
    xcb_connection_t* x = connection();
    if (!x)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const xcb_atom_t check = atoms("_NET_SUPPORTING_WM_CHECK");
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

bool setStates(Atoms& atoms, QWidget& window, std::initializer_list<const char*> states, bool on)
{
    xcb_connection_t* x = connection();
    if (!x)
        return true;
    const auto handle = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t property = atoms("_NET_WM_STATE");
    std::vector<xcb_atom_t> wanted;
    for (const char* state : states)
        wanted.push_back(atoms(state));
    if (property == XCB_ATOM_NONE || std::find(wanted.begin(), wanted.end(), xcb_atom_t{XCB_ATOM_NONE}) != wanted.end())
        return false;
    auto asked = window.property(statesMark).value<QList<xcb_atom_t>>();
    asked.removeIf([&](xcb_atom_t atom) { return std::find(wanted.begin(), wanted.end(), atom) != wanted.end(); });
    if (on)
        asked.append(QList<xcb_atom_t>(wanted.begin(), wanted.end()));
    window.setProperty(statesMark, QVariant::fromValue(asked));
    if (!window.isVisible()) {
        // What Qt or a window manager left there is theirs to write again as the window is mapped.
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, handle, property, XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(asked.size()), asked.constData());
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

bool hasState(Atoms& atoms, const QWidget& window, const char* state)
{
    xcb_connection_t* x = connection();
    const auto handle = static_cast<xcb_window_t>(window.internalWinId());
    if (!x || handle == XCB_WINDOW_NONE)
        return false;
    const xcb_atom_t wanted = atoms(state);
    const std::vector<xcb_atom_t> held = atomList(x, handle, atoms("_NET_WM_STATE"));
    return wanted != XCB_ATOM_NONE && std::find(held.begin(), held.end(), wanted) != held.end();
}

void setOnEveryDesktop(Atoms& atoms, QWidget& window)
{
    constexpr std::uint32_t everyDesktop = 0xFFFFFFFFu;
    askForNumber(atoms, window, "_NET_WM_DESKTOP", everyDesktop);
}

void setAboveDocks(Atoms& atoms, QWidget& window)
{
    constexpr std::uint32_t aboveDocks = 10;
    askForNumber(atoms, window, "_WIN_LAYER", aboveDocks);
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
