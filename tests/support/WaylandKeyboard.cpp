/*
 * Connects to the compositor as an ordinary Wayland client, finds its seat and virtual keyboard
 * manager, and gives a new virtual keyboard a US keymap. The same keymap drives a local xkb state,
 * from which the modifiers sent after each key are worked out. The connection is kept only if
 * every step of the set-up succeeded, so a non-null `m_connection` means that all its members are
 * usable. Each key change waits for the compositor before the next is sent.
 */
#include "support/WaylandKeyboard.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace testing_support {

// Owns everything the keyboard needs. The destructor also cleans up after a set-up that stopped
// halfway, so each Wayland member is checked first; the xkb unref functions accept null.
struct WaylandKeyboard::Connection {
    wl_display* display = nullptr;
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;

    ~Connection()
    {
        if (keyboard)
            zwp_virtual_keyboard_v1_destroy(keyboard);
        if (manager)
            zwp_virtual_keyboard_manager_v1_destroy(manager);
        if (seat)
            wl_seat_destroy(seat);
        if (display) {
            // Objects are destroyed before the display they belong to. The round trip makes sure
            // the compositor has handled those requests before the connection closes.
            wl_display_roundtrip(display);
            wl_display_disconnect(display);
        }
        xkb_state_unref(state);
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
    }
};

namespace {
struct Globals {
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
};

// Called once for each global the compositor offers. The first seat is kept and later ones are
// passed over. `data` points at a local of the constructor, so the registry must not outlive it.
void announce(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    auto& globals = *static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals.seat)
        globals.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        globals.manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}
// Does nothing, but has to exist: libwayland aborts when an event arrives for a null listener
// entry.
void withdraw(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registryListener{announce, withdraw};

// The cast keeps the low 32 bits, so the value wraps about every 49.7 days. Only differences
// between timestamps carry meaning.
std::uint32_t milliseconds()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
} // namespace

// Each early return destroys the local connection and leaves `m_connection` null, which
// isPlugged() reports as false.
WaylandKeyboard::WaylandKeyboard()
{
    auto connection = std::make_unique<Connection>();
    connection->display = wl_display_connect(nullptr);
    if (!connection->display)
        return;
    wl_registry* registry = wl_display_get_registry(connection->display);
    Globals globals;
    wl_registry_add_listener(registry, &registryListener, &globals);
    // The compositor announces its globals before it answers the round trip, so both pointers are
    // filled in by the time this returns, if they are offered at all. What was bound stays valid
    // after the registry is destroyed.
    wl_display_roundtrip(connection->display);
    wl_registry_destroy(registry);
    connection->seat = globals.seat;
    connection->manager = globals.manager;
    if (!connection->seat || !connection->manager)
        return;

    connection->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    connection->keymap = connection->context ? xkb_keymap_new_from_names(connection->context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS)
                                             : nullptr;
    if (!connection->keymap)
        return;
    connection->state = xkb_state_new(connection->keymap);
    char* text = xkb_keymap_get_as_string(connection->keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    if (!text || !connection->state) {
        std::free(text);
        return;
    }
    // The text was allocated by libxkbcommon and belongs to the caller, so it is copied and freed
    // at once, ahead of the returns below.
    const std::string keymap(text);
    std::free(text);
    // The compositor maps the keymap from a file of its own, the terminating zero included.
    const int file = memfd_create("keymap", MFD_CLOEXEC);
    if (file < 0)
        return;
    // A short write counts as a failure, since the size announced to the compositor must match
    // what the file holds.
    bool written = write(file, keymap.c_str(), keymap.size() + 1) == static_cast<ssize_t>(keymap.size() + 1);
    if (written) {
        connection->keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(connection->manager, connection->seat);
        zwp_virtual_keyboard_v1_keymap(connection->keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, file,
                                       static_cast<std::uint32_t>(keymap.size() + 1));
        // A compositor that refuses the keyboard answers with a protocol error, which makes the
        // round trip return -1.
        written = wl_display_roundtrip(connection->display) >= 0;
    }
    // libwayland duplicates a descriptor when it queues the request, so this copy can be closed
    // whatever the outcome.
    close(file);
    if (written)
        m_connection = std::move(connection);
}

// Defined here because unique_ptr needs the complete Connection to delete it, and the header only
// declares it.
WaylandKeyboard::~WaylandKeyboard() = default;

// Needs a connection, which tap() checks. The local state takes in the key first, so that the
// modifiers read from it below already include this change. KEY_LEFTCTRL is 29, so the state is
// given 37 while the compositor is sent 29.
void WaylandKeyboard::send(std::uint32_t key, bool pressed)
{
    auto& connection = *m_connection;
    // Evdev codes sit eight below the keymap's.
    xkb_state_update_key(connection.state, key + 8, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
    zwp_virtual_keyboard_v1_key(connection.keyboard, milliseconds(), key,
                                pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    // The protocol carries modifiers in a request of their own, apart from the key.
    zwp_virtual_keyboard_v1_modifiers(connection.keyboard,
                                      xkb_state_serialize_mods(connection.state, XKB_STATE_MODS_DEPRESSED),
                                      xkb_state_serialize_mods(connection.state, XKB_STATE_MODS_LATCHED),
                                      xkb_state_serialize_mods(connection.state, XKB_STATE_MODS_LOCKED),
                                      xkb_state_serialize_layout(connection.state, XKB_STATE_LAYOUT_EFFECTIVE));
    wl_display_roundtrip(connection.display);
}

// With KEY_LEFTCTRL and KEY_LEFTSHIFT around KEY_C, the order is Ctrl, Shift and C down, then C,
// Shift and Ctrl up, one round trip each. Without a connection nothing is sent.
void WaylandKeyboard::tap(std::uint32_t key, const std::vector<std::uint32_t>& modifiers)
{
    if (!m_connection)
        return;
    for (const auto modifier : modifiers)
        send(modifier, true);
    send(key, true);
    send(key, false);
    // Released in reverse, as nested holds are, so no modifier stays down for the next tap.
    for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier)
        send(*modifier, false);
}

} // namespace testing_support
