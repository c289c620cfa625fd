#include "Player/StandIn/XConnection.h"

#include "Player/StandIn/Launcher.h"

#include <netdb.h>

#include <cstdlib>

// A static program cannot look names up (that loads the C library's modules at run time): only
// a display on this computer, reached through its local socket, is used.
extern "C" int getaddrinfo(const char*, const char*, const addrinfo*, addrinfo**)
{
    return EAI_FAIL;
}
extern "C" void freeaddrinfo(addrinfo*) noexcept {}

namespace standin {

std::vector<xcb_keycode_t> escapeKeys(xcb_connection_t* connection)
{
    constexpr xcb_keysym_t escape = 0xff1b;
    const auto* setup = xcb_get_setup(connection);
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    std::vector<xcb_keycode_t> keys;
    auto* reply = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr);
    if (!reply)
        return {9};
    const auto* symbols = xcb_get_keyboard_mapping_keysyms(reply);
    const int perKey = reply->keysyms_per_keycode;
    for (int key = 0; perKey > 0 && key < count; ++key) {
        for (int index = 0; index < perKey; ++index) {
            if (symbols[key * perKey + index] == escape) {
                keys.push_back(static_cast<xcb_keycode_t>(setup->min_keycode + key));
                break;
            }
        }
    }
    std::free(reply);
    return keys.empty() ? std::vector<xcb_keycode_t>{9} : keys;
}

// An X server whose last client left (the player that just died may have been its only one)
// starts afresh and drops a connection made meanwhile: asked again, it answers. The screens
// must not stay bare for that. None when no display is named, or the stand-in is asked to go
// first.
xcb_connection_t* connectToDisplay()
{
    for (int attempt = 0; !ending; ++attempt) {
        auto* connection = xcb_connect(nullptr, nullptr);
        const int error = xcb_connection_has_error(connection);
        if (error == 0)
            return connection;
        xcb_disconnect(connection);
        if (error != XCB_CONN_ERROR)
            return nullptr;
        pause(attempt < 50 ? 100 : 1000);
    }
    return nullptr;
}

} // namespace standin
