#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace testing_support {

// A keyboard plugged into the seat of the Wayland compositor at WAYLAND_DISPLAY for as long as
// it lives, as one is at a desk: the usual US layout, its keys pressed and released one by one
// through the compositor's virtual keyboard protocol, with the modifiers that layout gives them.
class WaylandKeyboard {
public:
    WaylandKeyboard();
    ~WaylandKeyboard();
    WaylandKeyboard(const WaylandKeyboard&) = delete;
    WaylandKeyboard& operator=(const WaylandKeyboard&) = delete;

    // False where there is no compositor or it offers no virtual keyboards.
    bool isPlugged() const { return m_connection != nullptr; }
    // Presses and releases the key, holding the modifiers around it (Linux input key codes,
    // KEY_ESC, KEY_LEFTCTRL, from <linux/input-event-codes.h>); returns once the compositor has
    // taken them in.
    void tap(std::uint32_t key, const std::vector<std::uint32_t>& modifiers = {});

private:
    struct Connection;
    void send(std::uint32_t key, bool pressed);
    std::unique_ptr<Connection> m_connection;
};

} // namespace testing_support
