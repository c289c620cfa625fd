#pragma once

#include "Player/StandIn/PictureFile.h"

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace standin {

struct Area {
    std::int16_t x;
    std::int16_t y;
    std::uint16_t width;
    std::uint16_t height;
    bool operator==(const Area&) const = default;
};

// A window of the holding screen's ground over one monitor.
struct Cover {
    xcb_window_t window = 0;
    xcb_gcontext_t context = 0;
    std::uint8_t depth = 0;
    bool hasPicture = false;
    Picture picture;
    std::size_t screen = 0;
    Area area{};
};

// What a cover on one X screen is made with.
struct Screen {
    xcb_window_t root = 0;
    xcb_visualid_t visual = 0;
    std::uint8_t depth = 0;
    std::uint32_t ground = 0;
    bool trueColour = false;
    xcb_cursor_t cursor = 0;
};

// The stand-in's connection and its covers over every monitor.
struct Display {
    xcb_connection_t* connection = nullptr;
    std::vector<Cover> covers;
    std::vector<xcb_keycode_t> escape;
    bool grabbed = false;
    bool direct = false; // 32-bit pixels, 0x00RRGGBB, as the pictures are kept
    std::string folder;
    std::vector<Screen> screens;
    bool randr = false;
    std::uint8_t randrEvents = 0;
};

// Covers every monitor of every X screen with the holding screen, and follows the monitors as
// they change; false when no display answers.
bool cover(Display& display, const std::string& folder);
// Escape reaches the stand-in whatever holds the focus; a grab taken elsewhere is tried again.
void grabKeyboard(Display& display);
// Handles what the server sent; false once Escape was pressed.
bool handleEvents(Display& display);

} // namespace standin
