/*
 * Lays a window over each monitor through raw XCB calls, paints the holding picture on it and
 * watches for Escape. cover() connects, records what each X screen can show, and then lets
 * followMonitors() make the windows; the same function later fits them to changed monitors.
 * Pictures are not drawn when a window is made but when its exposure reaches handleEvents(), so
 * the owner has to keep calling that. The keyboard grab belongs to the first cover and has to be
 * taken again when that window goes.
 */
#include "Player/StandIn/Covers.h"

#include "Player/StandIn/XConnection.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cstdlib>

namespace standin {

namespace {

// Fits a 0xRRGGBB colour to the visual's channel masks. With a red mask of 0xf800 the shift is 11
// and the width 5 bits, so red 0x80 becomes 0x80 >> 3 = 16, then 16 << 11 = 0x8000. Without a
// visual the colour goes through unchanged.
std::uint32_t pixelOf(const xcb_visualtype_t* visual, std::uint32_t rgb)
{
    if (!visual)
        return rgb;
    const auto channel = [](std::uint32_t mask, std::uint32_t value) {
        // An empty mask has to leave here, since the search for its lowest set bit would find
        // none.
        if (mask == 0)
            return std::uint32_t{0};
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        int bits = 0;
        while ((mask >> (shift + bits)) & 1)
            ++bits;
        return ((value >> (8 - std::min(bits, 8))) << shift) & mask;
    };
    return channel(visual->red_mask, rgb >> 16 & 0xff) | channel(visual->green_mask, rgb >> 8 & 0xff)
        | channel(visual->blue_mask, rgb & 0xff);
}

// Walks the visuals of each depth until one has the root window's id; null when none matches,
// which also rules out pictures on that screen.
const xcb_visualtype_t* visualOf(const xcb_screen_t* screen)
{
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == screen->root_visual)
                return visuals.data;
        }
    }
    return nullptr;
}

// The monitors of one X screen, or the whole screen where the server cannot tell.
std::vector<Area> monitorsOf(xcb_connection_t* connection, const xcb_screen_t* screen, bool randr)
{
    std::vector<Area> areas;
    if (randr) {
        // The 1 asks for active monitors only. A failed request gives a null reply and ends in the
        // whole-screen fallback below.
        auto* reply = xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, screen->root, 1), nullptr);
        if (reply) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem; xcb_randr_monitor_info_next(&it))
                areas.push_back({it.data->x, it.data->y, it.data->width, it.data->height});
            std::free(reply);
        }
    }
    if (areas.empty())
        areas.push_back({0, 0, screen->width_in_pixels, screen->height_in_pixels});
    return areas;
}

// Sends the picture in bands of rows, because one request may not exceed the server's limit. It
// needs the `direct` format, as the stored pixels go out without conversion.
void drawPicture(Display& display, const Cover& cover)
{
    if (!cover.hasPicture || !display.direct)
        return;
    const auto& header = cover.picture.header;
    // The limit is told in units of 4 bytes, and 64 bytes are left for the request's own fields.
    // With 65535 units and a picture 800 wide, (262140 - 64) / 3200 gives 81 rows at once, so 600
    // rows take seven full bands and one of 33.
    const std::uint32_t maximum = xcb_get_maximum_request_length(display.connection) * 4;
    const std::uint32_t rowBytes = header.width * 4;
    const std::uint32_t rowsAtOnce = rowBytes == 0 ? 0 : std::max<std::uint32_t>(1, (maximum - 64) / rowBytes);
    for (std::uint32_t row = 0; row < header.height && rowsAtOnce > 0; row += rowsAtOnce) {
        const auto rows = std::min(rowsAtOnce, header.height - row);
        xcb_put_image(display.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, cover.window, cover.context,
                      static_cast<std::uint16_t>(header.width), static_cast<std::uint16_t>(rows),
                      static_cast<std::int16_t>(header.x), static_cast<std::int16_t>(header.y + row), 0, cover.depth,
                      rows * rowBytes,
                      reinterpret_cast<const std::uint8_t*>(cover.picture.pixels.data() + std::size_t{row} * header.width));
    }
}

// X has no call for "no cursor", so a 1x1 bitmap serves as both shape and mask; a mask of 0 draws
// nothing. The caller owns the returned cursor.
xcb_cursor_t invisibleCursor(xcb_connection_t* connection, xcb_window_t root)
{
    const auto pixmap = xcb_generate_id(connection);
    xcb_create_pixmap(connection, 1, pixmap, root, 1, 1);
    const auto context = xcb_generate_id(connection);
    const std::uint32_t black = 0;
    xcb_create_gc(connection, context, pixmap, XCB_GC_FOREGROUND, &black);
    const xcb_rectangle_t all{0, 0, 1, 1};
    // A new pixmap's content is undefined, so its one pixel must be cleared before the cursor is
    // made from it.
    xcb_poly_fill_rectangle(connection, pixmap, context, 1, &all);
    const auto cursor = xcb_generate_id(connection);
    xcb_create_cursor(connection, cursor, pixmap, pixmap, 0, 0, 0, 0, 0, 0, 0, 0);
    // The server lets the drawing context and pixmap go now; the cursor stays valid without them.
    xcb_free_gc(connection, context);
    xcb_free_pixmap(connection, pixmap);
    return cursor;
}

// A window of the holding screen's ground over one monitor, above all else and out of the
// window manager's hands, with the player's picture for its size when there is one.
Cover makeCover(Display& display, std::size_t index, const Area& area)
{
    auto* connection = display.connection;
    const auto& screen = display.screens[index];
    Cover made;
    made.window = xcb_generate_id(connection);
    made.depth = screen.depth;
    made.screen = index;
    made.area = area;
    // The values must stand in the order of the mask bits: background, override-redirect, events,
    // cursor. Override-redirect set to 1 is what keeps the window manager out.
    const std::uint32_t values[] = {screen.ground, 1, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS, screen.cursor};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, made.window, screen.root, area.x, area.y, area.width,
                      area.height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen.visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_CURSOR, values);
    // The length of 14 takes in both names of six letters, each with its closing null, as WM_CLASS
    // expects.
    const std::string wmClass("Tavrel\0Tavrel", 14);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, made.window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, made.window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 6,
                        "Tavrel");
    made.context = xcb_generate_id(connection);
    xcb_create_gc(connection, made.context, made.window, 0, nullptr);
    xcb_map_window(connection, made.window);
    // Only loaded here; the first exposure after mapping draws it. Other visuals keep the plain
    // ground, since the pixels would not match their layout.
    if (screen.trueColour)
        made.hasPicture = choosePicture(display.folder, area.width, area.height, made.picture);
    return made;
}

// After a monitor was plugged in, taken away or changed: each cover is moved onto a monitor as
// it is now, with that monitor's picture, and monitors left over get covers of their own. The
// covers stay mapped throughout, so nothing of the desktop shows in between.
void followMonitors(Display& display)
{
    auto* connection = display.connection;
    // Remembered because the keyboard grab is held on the front cover's window.
    const auto firstWindow = display.covers.empty() ? 0 : display.covers.front().window;
    std::vector<Cover> kept;
    std::size_t index = 0;
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem;
         xcb_screen_next(&screens), ++index) {
        // These point into display.covers, so that vector must not change until `kept` replaces it
        // at the end.
        std::vector<Cover*> old;
        for (auto& made : display.covers) {
            if (made.screen == index)
                old.push_back(&made);
        }
        const auto areas = monitorsOf(connection, screens.data, display.randr);
        for (std::size_t place = 0; place < areas.size(); ++place) {
            const auto& area = areas[place];
            // Covers and monitors are paired by their place in the list, not by identity. With two
            // covers and three monitors, the third monitor gets a new window.
            if (place >= old.size()) {
                kept.push_back(makeCover(display, index, area));
                continue;
            }
            Cover& moved = *old[place];
            // An unchanged monitor keeps its window and picture untouched, with no redraw.
            if (!(moved.area == area)) {
                // Again in mask-bit order. The casts widen a negative position with its sign, as
                // for a monitor left of the origin.
                const std::uint32_t values[] = {static_cast<std::uint32_t>(area.x), static_cast<std::uint32_t>(area.y),
                                                area.width, area.height, XCB_STACK_MODE_ABOVE};
                xcb_configure_window(connection, moved.window,
                                     XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                                         | XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE,
                                     values);
                moved.area = area;
                moved.hasPicture = display.screens[index].trueColour
                    && choosePicture(display.folder, area.width, area.height, moved.picture);
                // The old picture goes with the ground; the new one comes with the exposure.
                xcb_clear_area(connection, 1, moved.window, 0, 0, 0, 0);
            }
            kept.push_back(std::move(moved));
        }
        // Covers beyond the last monitor have no place now. Their window and context are freed
        // here, as the list that knows them is replaced below.
        for (std::size_t place = areas.size(); place < old.size(); ++place) {
            xcb_free_gc(connection, old[place]->context);
            xcb_destroy_window(connection, old[place]->window);
        }
    }
    display.covers = std::move(kept);
    // The server ends a grab when its window is destroyed, so a new front window means the next
    // grabKeyboard() must ask again.
    if (display.covers.empty() || display.covers.front().window != firstWindow)
        display.grabbed = false;
    xcb_flush(connection);
}

} // namespace

bool cover(Display& display, const std::string& folder)
{
    display.connection = connectToDisplay();
    if (!display.connection)
        return false;
    auto* connection = display.connection;
    display.folder = folder;
    const auto* setup = xcb_get_setup(connection);
    const auto* randrPresent = xcb_get_extension_data(connection, &xcb_randr_id);
    if (randrPresent && randrPresent->present) {
        auto* version = xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 5), nullptr);
        // The monitor list came with RandR 1.5: a server at 1.4 leaves `randr` false, so each X
        // screen gets one cover and no monitor events are followed.
        display.randr = version && (version->major_version > 1 || version->minor_version >= 5);
        // The server hands out extension event numbers at run time, so handleEvents() adds its
        // constants to this base.
        display.randrEvents = randrPresent->first_event;
        std::free(version);
    }
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats)) {
        // Pictures hold 32-bit words in 0x00RRGGBB, which can be sent as they are only if depth 24
        // uses 32 bits per pixel with the low byte first.
        if (formats.data->depth == 24)
            display.direct = formats.data->bits_per_pixel == 32 && setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    }
    // Fills the list in the server's screen order. A cover's `screen` is an index into it, so it
    // must be complete before followMonitors() runs.
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem; xcb_screen_next(&screens)) {
        const auto* screen = screens.data;
        const auto* visual = visualOf(screen);
        Screen made;
        made.root = screen->root;
        made.visual = screen->root_visual;
        made.depth = screen->root_depth;
        made.ground = pixelOf(visual, player::HoldingPicture::ground);
        made.trueColour = visual && visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR && screen->root_depth == 24
            && visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 && visual->blue_mask == 0xff;
        made.cursor = invisibleCursor(connection, screen->root);
        display.screens.push_back(made);
        // Asked for before the monitors are first read, so that a change just after that reading
        // still arrives as an event.
        if (display.randr)
            xcb_randr_select_input(connection, screen->root,
                                   XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE
                                       | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    }
    followMonitors(display);
    display.escape = escapeKeys(connection);
    xcb_flush(connection);
    return true;
}

// Waits for the server's answer and does nothing while a grab is held. If another client has the
// keyboard, `grabbed` stays false and a later call tries again.
void grabKeyboard(Display& display)
{
    if (display.grabbed || display.covers.empty())
        return;
    auto* reply = xcb_grab_keyboard_reply(
        display.connection,
        xcb_grab_keyboard(display.connection, 0, display.covers.front().window, XCB_CURRENT_TIME,
                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    display.grabbed = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
}

bool handleEvents(Display& display)
{
    bool monitorsChanged = false;
    // Runs again after monitors changed, because events that arrived while followMonitors() waited
    // for replies sit in the queue and might otherwise wait for the next wake-up.
    do {
        monitorsChanged = false;
        while (auto* event = xcb_poll_for_event(display.connection)) {
            // Drops the top bit, which marks events sent by another client, so both kinds compare
            // alike.
            const auto type = event->response_type & 0x7f;
            if (type == XCB_EXPOSE) {
                const auto* exposed = reinterpret_cast<xcb_expose_event_t*>(event);
                for (const auto& made : display.covers) {
                    // A run of exposures counts down, for example 2, 1, 0; drawing at 0 paints the
                    // whole picture once for the run.
                    if (made.window == exposed->window && exposed->count == 0)
                        drawPicture(display, made);
                }
            } else if (display.randr
                       && (type == display.randrEvents + XCB_RANDR_SCREEN_CHANGE_NOTIFY
                           || type == display.randrEvents + XCB_RANDR_NOTIFY)) {
                // Only noted, so a burst of events leads to one rearrangement once the queue is
                // empty.
                monitorsChanged = true;
            } else if (type == XCB_KEY_PRESS) {
                const auto key = reinterpret_cast<xcb_key_press_event_t*>(event)->detail;
                for (const auto escape : display.escape) {
                    if (key == escape) {
                        // Leaving early skips the free() at the loop's end, so the event is
                        // released here.
                        std::free(event);
                        return false;
                    }
                }
            }
            std::free(event);
        }
        // Its replies may bring the covers' exposures along, which are drawn before waiting.
        if (monitorsChanged)
            followMonitors(display);
    } while (monitorsChanged);
    // Drawing requests may still sit in the output buffer; without this they could stay there
    // while the caller waits.
    xcb_flush(display.connection);
    return true;
}

} // namespace standin
