#pragma once

#include <xcb/xcb.h>

#include <vector>

namespace standin {

// A connection to the display named by DISPLAY, asked again while the server starts afresh;
// none when no display is named, or the stand-in is asked to go first.
xcb_connection_t* connectToDisplay();
// The keys that type Escape on the server's keyboard.
std::vector<xcb_keycode_t> escapeKeys(xcb_connection_t* connection);

} // namespace standin
