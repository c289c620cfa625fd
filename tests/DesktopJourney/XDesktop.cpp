/*
 * Reads a display's state back from the X server and injects input into it over one xcb
 * connection. The constructor opens that connection and notes the root window; the queries and
 * actions use both unchecked, so isConnected() must be true before they are called. A query sends
 * its request, blocks on the reply and holds it through own(), and a null reply becomes a fallback
 * value. Window listings begin at the root's children: stacking() runs describe() on them,
 * describe() finds the program's window with clientInside(), and windowsOf(), topmostAt() and
 * focused() select from that list. Input passes through fake(), which waits for the server, so a
 * sequence of steps is processed in order before the next query.
 */
#include "DesktopJourney/XDesktop.h"

#include "support/TestSupport.h"

#include <xcb/dpms.h>
#include <xcb/randr.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace desktop_testing {

namespace {
// xcb allocates replies and events with malloc, so they must be released with free, not delete.
// The deleter is a function pointer, which is why own() has to pass it in.
template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

// Takes ownership of the reply, and a null one is fine, since unique_ptr skips its deleter then.
// Calling it and dropping the result waits for a reply and frees it at once.
template <typename Reply>
Owned<Reply> own(Reply* reply)
{
    return Owned<Reply>(reply, &std::free);
}
} // namespace

XDesktop::XDesktop()
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect hands back an object even on failure, and that object still has to be
    // disconnected. Leaving m_connection null is what makes isConnected() answer false.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // The display name picks the screen, and the roots come as an iterator without random access,
    // so step to it: screen 0 takes no steps, screen 1 takes one.
    for (int index = 0; index < screenNumber; ++index)
        xcb_screen_next(&screens);
    m_root = screens.data->root;
    // XFixes refuses other requests from a client that has not announced a version first, so this
    // has to come before the cursor image is asked for. RandR 1.5 is the version that brought the
    // monitor list used in monitors(). The answers themselves are not looked at.
    own(xcb_xfixes_query_version_reply(m_connection, xcb_xfixes_query_version(m_connection, 4, 0), nullptr));
    own(xcb_randr_query_version_reply(m_connection, xcb_randr_query_version(m_connection, 1, 5), nullptr));
    own(xcb_screensaver_query_version_reply(m_connection, xcb_screensaver_query_version(m_connection, 1, 1), nullptr));
}

// Disconnecting also makes the server destroy the windows made by openWindow() and openPopUp().
// After a failed connect there is nothing left to close.
XDesktop::~XDesktop()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

// The 0 means the atom is created if the server does not know the name yet, so an unfamiliar name
// still gives a usable atom that simply matches nothing. Nothing is cached: each call costs a
// round trip.
std::uint32_t XDesktop::atom(const char* name)
{
    auto reply = own(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Reads at most 1024 four-byte units, that is 4096 bytes, and accepts any type as long as the
// items are 8 bits wide. A missing property and an empty one both give an empty string. Embedded
// NULs are kept, which describe() relies on to split WM_CLASS.
std::string XDesktop::textProperty(std::uint32_t window, std::uint32_t property)
{
    auto reply = own(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
    if (!reply || reply->format != 8)
        return {};
    const auto* text = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(text, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

// Asks for a single 32-bit item of any type, so it serves for window ids as well as numbers. A
// missing property has format 0 and gives nullopt, which keeps "not set" apart from a stored 0.
std::optional<std::uint32_t> XDesktop::cardinalProperty(std::uint32_t window, std::uint32_t property)
{
    auto reply = own(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr));
    // The length is in bytes, so one whole item is 4. xcb packs 32-bit items into four bytes each,
    // which is why they can be read as uint32_t directly.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

std::optional<std::string> XDesktop::windowManager()
{
    const std::uint32_t checkAtom = atom("_NET_SUPPORTING_WM_CHECK");
    // The root names a check window, and that window must carry the same property pointing to
    // itself. If the root says 0x400001 but that window is gone, the second read gives nullopt,
    // which differs from 0x400001, and no manager is reported.
    const auto check = cardinalProperty(m_root, checkAtom);
    // A window manager that left behind its mark no longer names itself on its own window.
    if (!check || *check == 0 || cardinalProperty(*check, checkAtom) != check)
        return std::nullopt;
    const std::string name = textProperty(*check, atom("_NET_WM_NAME"));
    // A manager that runs without giving a name must still count as present, because closeWindow()
    // and moveWindow() choose their route by whether this has a value.
    return name.empty() ? std::optional<std::string>("unnamed") : name;
}

bool XDesktop::composites()
{
    // A compositing manager announces itself by owning this selection, here the one for screen 0,
    // so having an owner at all is the answer.
    auto reply = own(xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, atom("_NET_WM_CM_S0")),
                                                   nullptr));
    return reply && reply->owner != XCB_NONE;
}

std::vector<QRect> XDesktop::monitors()
{
    std::vector<QRect> found;
    // The 1 asks for active monitors alone.
    auto reply = own(xcb_randr_get_monitors_reply(m_connection, xcb_randr_get_monitors(m_connection, m_root, 1), nullptr));
    if (!reply)
        return found;
    // Monitor records vary in length because each carries its list of outputs, so they have to be
    // walked with the iterator and not indexed as an array.
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem; xcb_randr_monitor_info_next(&it))
        found.emplace_back(it.data->x, it.data->y, it.data->width, it.data->height);
    return found;
}

// The program's window is the frame itself without a window manager, and the child that
// carries a class name inside a window manager's frame.
std::uint32_t XDesktop::clientInside(std::uint32_t window, int depth)
{
    // A class name marks the program's window. Testing the window itself before its children
    // covers the case without a frame.
    if (!textProperty(window, XCB_ATOM_WM_CLASS).empty())
        return window;
    if (depth == 0)
        return 0;
    auto tree = own(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
    if (!tree)
        return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // The server lists children bottom to top, so going backwards tries the topmost child first.
    // With the depth of 3 given by describe(), the search looks at the frame and three levels
    // below it, then gives up with 0.
    for (int index = xcb_query_tree_children_length(tree.get()) - 1; index >= 0; --index) {
        if (const std::uint32_t client = clientInside(children[index], depth - 1))
            return client;
    }
    return 0;
}

// Expects a direct child of the root. Gives nullopt for input-only windows, which have no pixels,
// for windows with no class name within reach, and for windows that vanish before they are read.
std::optional<ClientWindow> XDesktop::describe(std::uint32_t frame)
{
    auto attributes = own(xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, frame), nullptr));
    if (!attributes || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
        return std::nullopt;
    const std::uint32_t client = clientInside(frame, 3);
    if (client == 0)
        return std::nullopt;
    ClientWindow window;
    window.id = client;
    window.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    const std::string wmClass = textProperty(client, XCB_ATOM_WM_CLASS);
    // WM_CLASS holds an instance name and a class name, each ended by a NUL. For
    // "another\0Another\0" the first NUL is at 7, so the text from 8 on is taken and its closing
    // NUL dropped, leaving "Another". Without any NUL, npos + 1 wraps to 0 and the whole string is
    // kept.
    window.className = wmClass.substr(wmClass.find('\0') + 1);
    if (!window.className.empty() && window.className.back() == '\0')
        window.className.pop_back();
    window.title = textProperty(client, atom("_NET_WM_NAME"));
    // 0 stands for a window that does not state its process.
    window.pid = cardinalProperty(client, atom("_NET_WM_PID")).value_or(0);
    auto geometry = own(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, client), nullptr));
    // Geometry is given relative to the parent, which may be a frame, so the position comes from
    // translating the client's own corner (0, 0) to root coordinates. If either reply fails, the
    // rectangle stays empty and topmostAt() cannot hit it.
    auto origin = own(xcb_translate_coordinates_reply(m_connection, xcb_translate_coordinates(m_connection, client, m_root, 0, 0),
                                                      nullptr));
    if (geometry && origin)
        window.geometry = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    // A client unmapped inside a frame that stays mapped is not shown either.
    auto clientAttributes =
        own(xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, client), nullptr));
    window.viewable = window.viewable && clientAttributes && clientAttributes->map_state == XCB_MAP_STATE_VIEWABLE;
    return window;
}

// The root's children come bottom to top, and that order is kept for topmostAt(). The list is put
// together over many round trips, so windows may change or go while it is being read.
std::vector<ClientWindow> XDesktop::stacking()
{
    std::vector<ClientWindow> shown;
    auto tree = own(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
    if (!tree)
        return shown;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int index = 0; index < xcb_query_tree_children_length(tree.get()); ++index) {
        if (auto window = describe(children[index]); window && window->viewable)
            shown.push_back(*window);
    }
    return shown;
}

// Matches what the window itself states in _NET_WM_PID, so asking for 0 gives the shown windows
// that state none.
std::vector<ClientWindow> XDesktop::windowsOf(std::uint32_t pid)
{
    std::vector<ClientWindow> found;
    for (const auto& window : stacking()) {
        if (window.pid == pid)
            found.push_back(window);
    }
    return found;
}

std::optional<ClientWindow> XDesktop::topmostAt(QPoint point)
{
    const auto windows = stacking();
    // Starts at the top of the stack, so the first hit is the window seen there. A rectangle at 0
    // with width 10 contains x from 0 to 9, not 10. Just the client area counts: a point on a
    // frame's title bar can fall through to a window below.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (it->geometry.contains(point))
            return *it;
    }
    return std::nullopt;
}

std::optional<ClientWindow> XDesktop::focused()
{
    auto focus = own(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    if (!focus)
        return std::nullopt;
    // The focus may sit on a child of the program's window; walk up to the one with a class.
    std::uint32_t window = focus->focus;
    while (window != XCB_WINDOW_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT && window != m_root) {
        if (!textProperty(window, XCB_ATOM_WM_CLASS).empty()) {
            // The window is looked up in the shown list so that its details come from describe().
            // A focused window that is not shown there gives nullopt and the walk goes no higher.
            for (const auto& shown : stacking()) {
                if (shown.id == window)
                    return shown;
            }
            return std::nullopt;
        }
        auto tree = own(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
        if (!tree)
            break;
        window = tree->parent;
    }
    return std::nullopt;
}

std::vector<std::uint32_t> XDesktop::managedWindows()
{
    std::vector<std::uint32_t> windows;
    // If the property has another type than WINDOW, the server sends no data, so the list stays
    // empty. At most 1024 ids are read.
    auto reply = own(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, m_root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1024), nullptr));
    if (reply && reply->format == 32) {
        const auto* ids = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        // Bytes to ids: a value of 12 bytes holds three windows.
        windows.assign(ids, ids + xcb_get_property_value_length(reply.get()) / 4);
    }
    return windows;
}

std::optional<std::uint32_t> XDesktop::pidOf(std::uint32_t window) { return cardinalProperty(window, atom("_NET_WM_PID")); }

// _NET_WM_STATE is a list of atoms, so the state's name is turned into its atom and searched for.
// A window without the property has none of the states.
bool XDesktop::hasState(std::uint32_t window, const char* state)
{
    auto reply = own(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 1024), nullptr));
    if (!reply || reply->format != 32)
        return false;
    const auto* atoms = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    const std::uint32_t wanted = atom(state);
    return std::find(atoms, atoms + xcb_get_property_value_length(reply.get()) / 4, wanted) !=
           atoms + xcb_get_property_value_length(reply.get()) / 4;
}

bool XDesktop::pointerVisible()
{
    auto image = own(xcb_xfixes_get_cursor_image_reply(m_connection, xcb_xfixes_get_cursor_image(m_connection), nullptr));
    // Without an image there is no proof that the pointer is hidden, so it counts as visible.
    if (!image)
        return true;
    const std::uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(image.get());
    const int count = xcb_xfixes_get_cursor_image_cursor_image_length(image.get());
    for (int index = 0; index < count; ++index) {
        // Pixels are ARGB with alpha in the top byte: 0x00000000 shifts to 0 and is transparent,
        // 0x80000000 shifts to 0x80 and is visible. A pointer hidden by a fully blank cursor
        // therefore gives false.
        if ((pixels[index] >> 24) != 0)
            return true;
    }
    return false;
}

// On a failed query the answer is (0, 0), which looks the same as a pointer in the top-left
// corner.
QPoint XDesktop::pointer()
{
    auto reply = own(xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
    return reply ? QPoint(reply->root_x, reply->root_y) : QPoint();
}

// The area is in root coordinates and has to lie within the screen, or the server refuses the
// request and a null image comes back. A root of any depth but 24 gives a null image too.
QImage XDesktop::grab(const QRect& area)
{
    auto reply = own(xcb_get_image_reply(
        m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, static_cast<std::int16_t>(area.x()),
                      static_cast<std::int16_t>(area.y()), static_cast<std::uint16_t>(area.width()),
                      static_cast<std::uint16_t>(area.height()), ~0u),
        nullptr));
    if (!reply || reply->depth != 24)
        return {};
    // 24-bit pixels come four bytes each, blue first, as Qt's RGB32 holds them.
    const QImage view(xcb_get_image_data(reply.get()), area.width(), area.height(), area.width() * 4, QImage::Format_RGB32);
    // The view only borrows the reply's buffer, which is freed on return, so the caller needs a
    // deep copy.
    return view.copy();
}

// Takes the size from the server at this moment, then reads from the window and not the root. A
// window that is not viewable makes the request fail and gives a null image.
QImage XDesktop::grabWindow(std::uint32_t window)
{
    auto geometry = own(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    if (!geometry)
        return {};
    auto reply = own(xcb_get_image_reply(
        m_connection, xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width, geometry->height, ~0u),
        nullptr));
    if (!reply || (reply->depth != 24 && reply->depth != 32))
        return {};
    // Four bytes a pixel either way, blue first; an alpha byte is not wanted.
    const QImage view(xcb_get_image_data(reply.get()), geometry->width, geometry->height, geometry->width * 4,
                      QImage::Format_RGB32);
    return view.copy();
}

// A negative x, as in the default (-1, -1), means that no position is given: the root is left out
// and 0, 0 is sent. Key and button events use that form, and the server applies them where the
// pointer already is.
void XDesktop::fake(std::uint8_t type, std::uint8_t detail, QPoint at)
{
    xcb_test_fake_input(m_connection, type, detail, XCB_CURRENT_TIME, at.x() >= 0 ? m_root : xcb_window_t{XCB_WINDOW_NONE},
                        static_cast<std::int16_t>(at.x() >= 0 ? at.x() : 0), static_cast<std::int16_t>(at.y() >= 0 ? at.y() : 0),
                        0);
    // The server handles a connection's requests in order, so a reply to this cheap query shows
    // that the event before it was processed. It also flushes the output buffer, without which the
    // event could stay in this process.
    own(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); // a round trip
}

void XDesktop::movePointer(QPoint to) { fake(XCB_MOTION_NOTIFY, 0, to); }

void XDesktop::click(QPoint at)
{
    // The press carries no position, so the pointer has to be moved there first. Button 1 is the
    // primary one.
    movePointer(at);
    fake(XCB_BUTTON_PRESS, 1);
    fake(XCB_BUTTON_RELEASE, 1);
}

// Searches the server's whole keyboard table and takes the first match. An unknown keysym gives
// code 0. The table is fetched on every call, so a changed layout is picked up.
XDesktop::Key XDesktop::keyOf(std::uint32_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto mapping = own(xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr));
    if (!mapping)
        return {};
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    for (int index = 0; index < count * mapping->keysyms_per_keycode; ++index) {
        // The table is a flat run of rows, one for each keycode. With a lowest keycode of 8 and 7
        // keysyms a row, index 211 is row 30, column 1: keycode 38, shifted. Column 1 holds what
        // the key gives with Shift.
        if (keysyms[index] == keysym)
            return {static_cast<std::uint8_t>(setup->min_keycode + index / mapping->keysyms_per_keycode),
                    index % mapping->keysyms_per_keycode == 1};
    }
    return {};
}

void XDesktop::tapKey(std::uint32_t keysym, const std::vector<std::uint32_t>& modifiers)
{
    for (const auto modifier : modifiers)
        fake(XCB_KEY_PRESS, keycodeOf(modifier));
    fake(XCB_KEY_PRESS, keycodeOf(keysym));
    fake(XCB_KEY_RELEASE, keycodeOf(keysym));
    // Released in the opposite order, as nested holds: Control then Shift pressed means Shift then
    // Control released.
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        fake(XCB_KEY_RELEASE, keycodeOf(*it));
}

// Lists the raw children of the root without looking for a class name, unlike stacking(), so
// holdAndTap() also notices windows that describe() would leave out.
std::vector<std::uint32_t> XDesktop::mappedTopLevels()
{
    std::vector<std::uint32_t> mapped;
    auto tree = own(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
    if (!tree)
        return mapped;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int index = 0; index < xcb_query_tree_children_length(tree.get()); ++index) {
        auto attributes = own(
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, children[index]), nullptr));
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            mapped.push_back(children[index]);
    }
    return mapped;
}

void XDesktop::holdAndTap(std::uint32_t modifier, std::uint32_t keysym, std::chrono::milliseconds limit)
{
    // Has to be taken before the first key goes down, or a window that appears quickly would count
    // as an old one.
    const std::vector<std::uint32_t> before = mappedTopLevels();
    fake(XCB_KEY_PRESS, keycodeOf(modifier));
    fake(XCB_KEY_PRESS, keycodeOf(keysym));
    fake(XCB_KEY_RELEASE, keycodeOf(keysym));
    waitUntil(
        [&] {
            const std::vector<std::uint32_t> now = mappedTopLevels();
            return std::any_of(now.begin(), now.end(), [&](std::uint32_t window) {
                return std::find(before.begin(), before.end(), window) == before.end();
            });
        },
        limit);
    // The result of the wait is not used: the modifier must come up even when no window appeared,
    // or it would stay held for all later input.
    fake(XCB_KEY_RELEASE, keycodeOf(modifier));
}

void XDesktop::typeText(const std::string& text)
{
    constexpr std::uint32_t shift = 0xffe1;
    for (const char character : text) {
        // Latin-1 characters are their own keysyms.
        const Key key = keyOf(static_cast<unsigned char>(character));
        if (key.shifted)
            fake(XCB_KEY_PRESS, keycodeOf(shift));
        fake(XCB_KEY_PRESS, key.code);
        fake(XCB_KEY_RELEASE, key.code);
        if (key.shifted)
            fake(XCB_KEY_RELEASE, keycodeOf(shift));
    }
}

void XDesktop::closeWindow(std::uint32_t window)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    // A window manager listens on the root, so its request is sent there with the substructure
    // masks and names the window inside the message. Without one, the message goes to the window
    // itself, and an empty event mask makes the server deliver it to the client that created the
    // window.
    if (windowManager()) {
        message.type = atom("_NET_CLOSE_WINDOW");
        message.data.data32[0] = XCB_CURRENT_TIME;
        message.data.data32[1] = 2; // from a pager or the user's own tools
        xcb_send_event(m_connection, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    } else {
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    }
    // Sending just queues the request. The flush hands it to the server but does not wait, so
    // callers have to poll for the window's going.
    xcb_flush(m_connection);
}

void XDesktop::moveWindow(std::uint32_t window, QPoint to)
{
    if (windowManager()) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("_NET_MOVERESIZE_WINDOW");
        // The window's own gravity, x and y given, from a pager or the user's own tools.
        constexpr std::uint32_t xAndY = (1u << 8) | (1u << 9);
        constexpr std::uint32_t fromUser = 2u << 12;
        // The low byte, left at 0, is the gravity. Bits 8 and 9 say that x and y are present and 2
        // in bits 12 to 15 names the source, which together make 0x2300. Width and height are not
        // flagged and so are ignored.
        message.data.data32[0] = xAndY | fromUser;
        message.data.data32[1] = static_cast<std::uint32_t>(to.x());
        message.data.data32[2] = static_cast<std::uint32_t>(to.y());
        xcb_send_event(m_connection, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    } else {
        // The values must stand in the order of their mask bits, x before y. A negative coordinate
        // survives the cast, as the server reads the same 32 bits as signed.
        const std::uint32_t values[] = {static_cast<std::uint32_t>(to.x()), static_cast<std::uint32_t>(to.y())};
        xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    }
    xcb_flush(m_connection);
}

// The properties are set before the window is mapped, because a window manager reads them when it
// first handles the window. The returned id is valid at once, though the window may not be shown
// yet.
std::uint32_t XDesktop::openWindow(const QRect& area)
{
    const xcb_window_t window = xcb_generate_id(m_connection);
    const std::uint32_t grey = 0x808080;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, static_cast<std::int16_t>(area.x()),
                      static_cast<std::int16_t>(area.y()), static_cast<std::uint16_t>(area.width()),
                      static_cast<std::uint16_t>(area.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL, &grey);
    // The array's own closing NUL is sent too, since WM_CLASS ends both names with one. The title
    // below is plain text and goes without it.
    const char className[] = "another\0Another";
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof className, className);
    const char title[] = "Another program";
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof title - 1, title);
    // WM_HINTS with the input field set: it takes the keyboard when given it.
    const std::uint32_t hints[9] = {1, 1, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    // Where it was asked to be, not where the window manager would place it.
    const std::uint32_t sizeHints[18] = {1u | 2u, static_cast<std::uint32_t>(area.x()), static_cast<std::uint32_t>(area.y())};
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                        18, sizeHints);
    xcb_map_window(m_connection, window);
    xcb_flush(m_connection);
    return window;
}

std::uint32_t XDesktop::openPopUp(const QRect& area)
{
    const xcb_window_t window = xcb_generate_id(m_connection);
    // In the order of the mask bits: background pixel first, then override-redirect. Swapped, the
    // window would get colour 1.
    const std::uint32_t values[] = {0xff00ff, 1};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, static_cast<std::int16_t>(area.x()),
                      static_cast<std::int16_t>(area.y()), static_cast<std::uint16_t>(area.width()),
                      static_cast<std::uint16_t>(area.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    const char className[] = "popup\0PopUp";
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof className, className);
    xcb_map_window(m_connection, window);
    xcb_flush(m_connection);
    return window;
}

// Reacts to configure events on the pop-up itself, so a window that is merely raised over it sends
// nothing here and is not counted. Blocks for the whole time given and reads this connection's
// event queue, dropping the events it does not need.
int XDesktop::keepRaising(std::uint32_t popUp, std::chrono::milliseconds during)
{
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, popUp, XCB_CW_EVENT_MASK, &mask);
    const auto raise = [&] {
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(m_connection, popUp, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_flush(m_connection);
    };
    raise();
    int putUnder = 0;
    const auto end = std::chrono::steady_clock::now() + during;
    while (std::chrono::steady_clock::now() < end) {
        auto event = own(xcb_poll_for_event(m_connection));
        if (!event) {
            // Polling does not block, so the short pause keeps the loop from spinning while still
            // answering within about a millisecond.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // The top bit marks events sent by another client and is masked off. Errors arrive through
        // the same queue with type 0 and are passed over here as well.
        if ((event->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY)
            continue;
        // Raised, it lies above nothing it was put under; put under a window, it names that one.
        const auto* configured = reinterpret_cast<const xcb_configure_notify_event_t*>(event.get());
        auto tree = own(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
        const xcb_window_t* children = tree ? xcb_query_tree_children(tree.get()) : nullptr;
        const int count = tree ? xcb_query_tree_children_length(tree.get()) : 0;
        // The last child is the topmost. The pop-up's own raise also causes an event, but by then
        // it is last and nothing is counted. If two events are waiting, the first is counted and
        // answered with a raise, and the second then usually finds the pop-up on top again.
        if (configured->window == popUp && count > 0 && children[count - 1] != popUp) {
            ++putUnder;
            raise();
        }
    }
    // Stops the events, which would otherwise pile up unread in the queue once this loop is over.
    const std::uint32_t none = 0;
    xcb_change_window_attributes(m_connection, popUp, XCB_CW_EVENT_MASK, &none);
    xcb_flush(m_connection);
    return putUnder;
}

void XDesktop::closePopUp(std::uint32_t popUp)
{
    xcb_destroy_window(m_connection, popUp);
    xcb_flush(m_connection);
}

// Ends the client that created the window, along with its other windows. Give it the program's own
// window, such as ClientWindow::id: a frame belongs to the window manager, which would be ended
// instead.
void XDesktop::killClientOf(std::uint32_t window)
{
    xcb_kill_client(m_connection, window);
    xcb_flush(m_connection);
}

void XDesktop::setSaverTimeouts(int saverSeconds, int dpmsSeconds)
{
    xcb_set_screen_saver(m_connection, static_cast<std::int16_t>(saverSeconds), 0, XCB_BLANKING_PREFERRED,
                         XCB_EXPOSURES_ALLOWED);
    const auto dpms = static_cast<std::uint16_t>(dpmsSeconds);
    // Tests whether the value is there, not whether it is true: timeouts are set even while power
    // management is switched off, and skipped where the server has none. One value serves standby,
    // suspend and off, which keeps the three in the order the server demands.
    if (saverState().dpmsEnabled)
        xcb_dpms_set_timeouts(m_connection, dpms, dpms, dpms);
    own(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void XDesktop::paintRoot(std::uint32_t colour)
{
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_BACK_PIXEL, &colour);
    // A new background pixel does not repaint what is already shown, so the root has to be
    // cleared. Width and height 0 mean as far as the window's edge.
    xcb_clear_area(m_connection, 0, m_root, 0, 0, 0, 0);
    own(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void XDesktop::setDpmsEnabled(bool enabled)
{
    // Asks if power management exists, not if it is on. Testing the value would make it impossible
    // to switch it back on.
    if (!saverState().dpmsEnabled)
        return;
    if (enabled)
        xcb_dpms_enable(m_connection);
    else
        xcb_dpms_disable(m_connection);
    own(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void XDesktop::startSaver()
{
    xcb_force_screen_saver(m_connection, XCB_SCREEN_SAVER_ACTIVE);
    own(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

bool XDesktop::selectionHeld(const std::string& name)
{
    const xcb_atom_t selection = atom(name.c_str());
    auto owner = own(xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, selection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

// Fields whose query fails keep their defaults: saver off, idle 0, display on, and no value for
// dpmsEnabled.
SaverState XDesktop::saverState()
{
    SaverState state;
    auto saver = own(xcb_screensaver_query_info_reply(m_connection, xcb_screensaver_query_info(m_connection, m_root), nullptr));
    if (saver) {
        state.saverOn = saver->state == XCB_SCREENSAVER_STATE_ON;
        state.idleMilliseconds = saver->ms_since_user_input;
    }
    // xcb closes the whole connection when a request is sent for an extension the server lacks, so
    // its presence has to be checked before the DPMS query.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_connection, &xcb_dpms_id);
    auto dpms = extension && extension->present
        ? own(xcb_dpms_info_reply(m_connection, xcb_dpms_info(m_connection), nullptr))
        : own<xcb_dpms_info_reply_t>(nullptr);
    if (dpms) {
        state.dpmsEnabled = dpms->state != 0;
        state.displayOn = dpms->power_level == XCB_DPMS_DPMS_MODE_ON;
    }
    return state;
}

bool XDesktop::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    return testing_support::waitUntil(condition, limit, std::chrono::milliseconds(20));
}

} // namespace desktop_testing
