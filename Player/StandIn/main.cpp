// Stands in for the player while the stick that holds its code is gone: the holding screen on
// every monitor, Escape to end, and word to the launcher once the stick reads again, so that
// it starts the player afresh. Built on its own and linked statically: a copy of it runs from
// the user's runtime folder with nothing of the stick or of the computer but the display.
//
//   stand-in <run folder> <a file of the player on the stick>
//
// Signals: SIGUSR1 from the launcher asks it to look for the stick again (the player it started
// went too); SIGTERM makes it go (the player shows again, or the launcher ends). It sends its
// launcher SIGUSR1 when the stick reads, SIGTERM when Escape is pressed.
//
//   stand-in --watch <run folder>
//
// Watches the player's beat instead, beside it, and covers its screens while its main thread
// waits (on a page of its code on a stick that stopped answering); Escape then ends the player
// and the launcher, which it sends SIGTERM, and it ends with status 3.
#include "Player/Heartbeat.h"
#include "Player/HoldingPicture.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// A static program cannot look names up (that loads the C library's modules at run time): only
// a display on this computer, reached through its local socket, is used.
extern "C" int getaddrinfo(const char*, const char*, const addrinfo*, addrinfo**)
{
    return EAI_FAIL;
}
extern "C" void freeaddrinfo(addrinfo*) noexcept {}

namespace {

using player::HoldingPicture::Header;

std::atomic<bool> ending{false};
std::atomic<bool> looking{true};
int wakeUp[2] = {-1, -1};
pid_t launcher = 0;

void onSignal(int number)
{
    if (number == SIGUSR1)
        looking = true;
    else
        ending = true;
    const char byte = 0;
    [[maybe_unused]] const auto written = ::write(wakeUp[1], &byte, 1);
}

void tellLauncher(int number)
{
    // Never another process that took its place.
    if (launcher > 1 && ::getppid() == launcher)
        ::kill(launcher, number);
}

// Whether the file reads: opening it asks its file system, which a pulled stick no longer
// answers, while its first page may still be cached.
bool readable(const char* file)
{
    const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char byte = 0;
    const bool read = ::pread(fd, &byte, 1, 0) == 1;
    ::close(fd);
    return read;
}

// On a thread of its own: a stalled stick holds it, not the screens. Once the stick reads, the
// launcher is told again each second until it asks again or lets the stand-in go: a word that
// came just before the launcher began to wait is not lost.
void* watchStick(void* file)
{
    int sinceTold = 0;
    while (!ending) {
        if (looking && readable(static_cast<const char*>(file))) {
            looking = false;
            sinceTold = 0;
            tellLauncher(SIGUSR1);
        } else if (!looking && ++sinceTold == 5) {
            sinceTold = 0;
            tellLauncher(SIGUSR1);
        }
        ::usleep(200 * 1000);
    }
    return nullptr;
}

struct Picture {
    Header header;
    std::vector<std::uint32_t> pixels;
};

bool loadPicture(const std::string& folder, std::uint32_t width, std::uint32_t height, Picture& picture)
{
    const auto file = folder + "/" + player::HoldingPicture::fileName(width, height);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool loaded = ::read(fd, &picture.header, sizeof picture.header) == sizeof picture.header;
    const auto& header = picture.header;
    loaded = loaded && header.magic == player::HoldingPicture::magic && header.screenWidth == width
        && header.screenHeight == height && header.width <= width && header.height <= height
        && header.x <= width - header.width && header.y <= height - header.height;
    if (loaded) {
        picture.pixels.resize(std::size_t{header.width} * header.height);
        const auto bytes = picture.pixels.size() * sizeof(std::uint32_t);
        std::size_t done = 0;
        while (done < bytes) {
            const auto got = ::read(fd, reinterpret_cast<char*>(picture.pixels.data()) + done, bytes - done);
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        loaded = done == bytes;
    }
    ::close(fd);
    return loaded;
}

// The picture for a monitor's size. A monitor plugged in or changed after the player left its
// pictures has none of its own: the holding screen's middle is alike at every size, so the
// nearest picture whose middle fits is shown at the same place from the monitor's centre.
bool choosePicture(const std::string& folder, std::uint32_t width, std::uint32_t height, Picture& picture)
{
    if (loadPicture(folder, width, height, picture))
        return true;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return false;
    std::uint32_t bestWidth = 0;
    std::uint32_t bestHeight = 0;
    long bestDistance = -1;
    while (const auto* entry = ::readdir(listing)) {
        unsigned fileWidth = 0;
        unsigned fileHeight = 0;
        char end = 0;
        if (std::sscanf(entry->d_name, "holding-%ux%u.pixel%c", &fileWidth, &fileHeight, &end) != 3 || end != 's'
            || player::HoldingPicture::fileName(fileWidth, fileHeight) != entry->d_name)
            continue;
        Picture candidate;
        const int fd = ::open((folder + "/" + entry->d_name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        const bool read = ::read(fd, &candidate.header, sizeof candidate.header) == sizeof candidate.header;
        ::close(fd);
        const auto& header = candidate.header;
        if (!read || header.magic != player::HoldingPicture::magic || header.width > width || header.height > height)
            continue;
        const long distance = std::labs(long{fileWidth} - long{width}) + std::labs(long{fileHeight} - long{height});
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            bestWidth = fileWidth;
            bestHeight = fileHeight;
        }
    }
    ::closedir(listing);
    if (bestDistance < 0 || !loadPicture(folder, bestWidth, bestHeight, picture))
        return false;
    const auto place = [](std::uint32_t at, std::uint32_t block, std::uint32_t from, std::uint32_t to) {
        const long moved = long{at} + (long{to} - long{from}) / 2;
        return static_cast<std::uint32_t>(std::clamp(moved, 0L, long{to} - long{block}));
    };
    auto& header = picture.header;
    header.x = place(header.x, header.width, header.screenWidth, width);
    header.y = place(header.y, header.height, header.screenHeight, height);
    header.screenWidth = width;
    header.screenHeight = height;
    return true;
}

struct Area {
    std::int16_t x;
    std::int16_t y;
    std::uint16_t width;
    std::uint16_t height;
    bool operator==(const Area&) const = default;
};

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

std::uint32_t pixelOf(const xcb_visualtype_t* visual, std::uint32_t rgb)
{
    if (!visual)
        return rgb;
    const auto channel = [](std::uint32_t mask, std::uint32_t value) {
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

void drawPicture(Display& display, const Cover& cover)
{
    if (!cover.hasPicture || !display.direct)
        return;
    const auto& header = cover.picture.header;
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

xcb_cursor_t invisibleCursor(xcb_connection_t* connection, xcb_window_t root)
{
    const auto pixmap = xcb_generate_id(connection);
    xcb_create_pixmap(connection, 1, pixmap, root, 1, 1);
    const auto context = xcb_generate_id(connection);
    const std::uint32_t black = 0;
    xcb_create_gc(connection, context, pixmap, XCB_GC_FOREGROUND, &black);
    const xcb_rectangle_t all{0, 0, 1, 1};
    xcb_poly_fill_rectangle(connection, pixmap, context, 1, &all);
    const auto cursor = xcb_generate_id(connection);
    xcb_create_cursor(connection, cursor, pixmap, pixmap, 0, 0, 0, 0, 0, 0, 0, 0);
    xcb_free_gc(connection, context);
    xcb_free_pixmap(connection, pixmap);
    return cursor;
}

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

void drainWakeUps()
{
    char drained[16];
    while (::read(wakeUp[0], drained, sizeof drained) > 0) {
    }
}

// Waits on the launcher's signals for at most the given time.
void pause(int milliseconds)
{
    pollfd wait{wakeUp[0], POLLIN, 0};
    ::poll(&wait, 1, milliseconds);
    drainWakeUps();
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
    const std::uint32_t values[] = {screen.ground, 1, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS, screen.cursor};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, made.window, screen.root, area.x, area.y, area.width,
                      area.height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen.visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_CURSOR, values);
    const std::string wmClass("Tavrel\0Tavrel", 14);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, made.window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, made.window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 6,
                        "Tavrel");
    made.context = xcb_generate_id(connection);
    xcb_create_gc(connection, made.context, made.window, 0, nullptr);
    xcb_map_window(connection, made.window);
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
    const auto firstWindow = display.covers.empty() ? 0 : display.covers.front().window;
    std::vector<Cover> kept;
    std::size_t index = 0;
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem;
         xcb_screen_next(&screens), ++index) {
        std::vector<Cover*> old;
        for (auto& made : display.covers) {
            if (made.screen == index)
                old.push_back(&made);
        }
        const auto areas = monitorsOf(connection, screens.data, display.randr);
        for (std::size_t place = 0; place < areas.size(); ++place) {
            const auto& area = areas[place];
            if (place >= old.size()) {
                kept.push_back(makeCover(display, index, area));
                continue;
            }
            Cover& moved = *old[place];
            if (!(moved.area == area)) {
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
        for (std::size_t place = areas.size(); place < old.size(); ++place) {
            xcb_free_gc(connection, old[place]->context);
            xcb_destroy_window(connection, old[place]->window);
        }
    }
    display.covers = std::move(kept);
    if (display.covers.empty() || display.covers.front().window != firstWindow)
        display.grabbed = false;
    xcb_flush(connection);
}

// Every monitor of every X screen gets a cover, and the covers follow the monitors as they change.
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
        display.randr = version && (version->major_version > 1 || version->minor_version >= 5);
        display.randrEvents = randrPresent->first_event;
        std::free(version);
    }
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats)) {
        if (formats.data->depth == 24)
            display.direct = formats.data->bits_per_pixel == 32 && setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    }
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

// Escape reaches the stand-in whatever holds the focus; a grab taken elsewhere is tried again.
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

// Handles what the server sent; false once Escape was pressed.
bool handleEvents(Display& display)
{
    bool monitorsChanged = false;
    do {
        monitorsChanged = false;
        while (auto* event = xcb_poll_for_event(display.connection)) {
            const auto type = event->response_type & 0x7f;
            if (type == XCB_EXPOSE) {
                const auto* exposed = reinterpret_cast<xcb_expose_event_t*>(event);
                for (const auto& made : display.covers) {
                    if (made.window == exposed->window && exposed->count == 0)
                        drawPicture(display, made);
                }
            } else if (display.randr
                       && (type == display.randrEvents + XCB_RANDR_SCREEN_CHANGE_NOTIFY
                           || type == display.randrEvents + XCB_RANDR_NOTIFY)) {
                monitorsChanged = true;
            } else if (type == XCB_KEY_PRESS) {
                const auto key = reinterpret_cast<xcb_key_press_event_t*>(event)->detail;
                for (const auto escape : display.escape) {
                    if (key == escape) {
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
    xcb_flush(display.connection);
    return true;
}

// The player's beat, as the player leaves it in the run folder; none until it has.
const player::Heartbeat::Page* beatOf(const std::string& folder)
{
    const int fd = ::open((folder + "/" + player::Heartbeat::fileName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return nullptr;
    struct stat status {};
    void* mapped = MAP_FAILED;
    if (::fstat(fd, &status) == 0 && static_cast<std::size_t>(status.st_size) >= sizeof(player::Heartbeat::Page))
        mapped = ::mmap(nullptr, sizeof(player::Heartbeat::Page), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    return mapped == MAP_FAILED ? nullptr : static_cast<const player::Heartbeat::Page*>(mapped);
}

std::int64_t steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Hears the keys pressed on the player's windows alongside the player: a key it never read,
// since its main thread waited, still counts once its windows are covered.
struct Ears {
    xcb_connection_t* connection = nullptr;
    std::vector<xcb_keycode_t> escape;
    std::vector<std::uint32_t> windows;
    std::int64_t escapedAt = 0;

    void listen(const player::Heartbeat::Page& page)
    {
        for (const auto& shared : page.windows) {
            const std::uint32_t window = shared;
            if (window == 0)
                break;
            if (std::find(windows.begin(), windows.end(), window) != windows.end())
                continue;
            windows.push_back(window);
            const std::uint32_t mask = XCB_EVENT_MASK_KEY_PRESS;
            xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
        }
        xcb_flush(connection);
    }
    // Until the player's loop first turns, no window of it takes keys, and Escape pressed on any
    // other goes to the watcher instead.
    void holdEscape(bool held)
    {
        for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem; xcb_screen_next(&screens)) {
            for (const auto key : escape) {
                if (held)
                    xcb_grab_key(connection, 0, screens.data->root, XCB_MOD_MASK_ANY, key, XCB_GRAB_MODE_ASYNC,
                                 XCB_GRAB_MODE_ASYNC);
                else
                    xcb_ungrab_key(connection, key, screens.data->root, XCB_MOD_MASK_ANY);
            }
        }
        xcb_flush(connection);
    }
    // Whether a window of the player is mapped, to show in the cover's place.
    bool windowShown()
    {
        for (const auto window : windows) {
            auto* reply = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
            const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(reply);
            if (viewable)
                return true;
        }
        return false;
    }
    void hear()
    {
        // A window gone in between answers with an error, as an event: nothing to do.
        while (auto* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
                const auto key = reinterpret_cast<xcb_key_press_event_t*>(event)->detail;
                if (std::find(escape.begin(), escape.end(), key) != escape.end())
                    escapedAt = steadyMilliseconds();
            }
            std::free(event);
        }
    }
};

pid_t parentOf(pid_t pid)
{
    char name[40];
    std::snprintf(name, sizeof name, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char line[512];
    const auto read = ::read(fd, line, sizeof line - 1);
    ::close(fd);
    line[read > 0 ? read : 0] = '\0';
    // "1234 (name) S 1233 ...", the name may hold anything.
    const char* closing = std::strrchr(line, ')');
    return closing && std::strlen(closing) > 4 ? static_cast<pid_t>(std::atol(closing + 4)) : 0;
}

// The player's windows go from the screens at once, though a thread of it may wait on the stick
// until it answers, and the player with them; never a process that is not the launcher's.
void endPlayer(Ears& ears, const player::Heartbeat::Page& page)
{
    for (const auto& shared : page.windows) {
        const std::uint32_t window = shared;
        if (window == 0)
            break;
        xcb_kill_client(ears.connection, window);
    }
    // Answered once the server has taken the windows away, before the launcher hears of it.
    std::free(xcb_get_input_focus_reply(ears.connection, xcb_get_input_focus(ears.connection), nullptr));
    const pid_t pid = page.pid;
    if (pid > 1 && parentOf(pid) == launcher)
        ::kill(pid, SIGKILL);
}

int watch(const std::string& folder)
{
    Ears ears;
    ears.connection = connectToDisplay();
    if (!ears.connection)
        return 1;
    ears.escape = escapeKeys(ears.connection);
    ears.holdEscape(true);
    const player::Heartbeat::Page* page = nullptr;
    pid_t watched = 0;
    player::Heartbeat::Watch watching(steadyMilliseconds());
    Display display;
    bool shown = false;
    bool escaped = false;
    while (!ending && !escaped && !xcb_connection_has_error(ears.connection)) {
        if (!page)
            page = beatOf(folder);
        const bool beating = page && page->magic == player::Heartbeat::magic;
        // A player started afresh was never pressed Escape on.
        if (beating && page->pid != watched) {
            watched = page->pid;
            if (watching.beaten())
                ears.escapedAt = 0;
        }
        if (beating)
            ears.listen(*page);
        ears.hear();
        const bool wasBeaten = watching.beaten();
        const auto step = watching.look(steadyMilliseconds(), beating ? page->beat.load() : 0, ears.escapedAt,
                                        !shown || ears.windowShown());
        if (watching.beaten() && !wasBeaten)
            ears.holdEscape(false);
        switch (step) {
        case player::Heartbeat::Watch::Step::Cover:
            shown = cover(display, folder);
            break;
        case player::Heartbeat::Watch::Step::Uncover:
            if (shown)
                xcb_disconnect(display.connection);
            display = Display{};
            shown = false;
            break;
        case player::Heartbeat::Watch::Step::End:
            escaped = true;
            break;
        case player::Heartbeat::Watch::Step::Nothing:
            break;
        }
        if (shown && !escaped) {
            grabKeyboard(display);
            escaped = !handleEvents(display);
        }
        if (escaped)
            break;
        pollfd waits[3] = {{wakeUp[0], POLLIN, 0},
                           {xcb_get_file_descriptor(ears.connection), POLLIN, 0},
                           {shown ? xcb_get_file_descriptor(display.connection) : -1, POLLIN, 0}};
        ::poll(waits, 3, static_cast<int>(player::Heartbeat::beatMilliseconds));
        drainWakeUps();
    }
    // Before the player made its page, its launcher ends it.
    if (escaped && page)
        endPlayer(ears, *page);
    if (escaped)
        tellLauncher(SIGTERM);
    if (shown)
        xcb_disconnect(display.connection);
    xcb_disconnect(ears.connection);
    return escaped ? player::Heartbeat::endedOnEscapeStatus : 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool watching = argc == 3 && std::strcmp(argv[1], "--watch") == 0;
    if (argc != 3)
        return 2;
    launcher = ::getppid();
    if (::pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0)
        return 1;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGUSR1, SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
    // Never stays over the screens without the launcher that waits for it.
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != launcher)
        return 1;
    if (watching)
        return watch(argv[2]);

    // Without a display, or while one is asked again, it still tells the launcher when the
    // stick is back.
    pthread_t watcher;
    if (::pthread_create(&watcher, nullptr, watchStick, argv[2]) == 0)
        ::pthread_detach(watcher);
    Display display;
    const bool shown = cover(display, argv[1]);

    bool escaped = false;
    while (!ending && !escaped) {
        if (shown) {
            grabKeyboard(display);
            escaped = !handleEvents(display);
            // Not a wait more: while it holds the keyboard, that wait lasts a second.
            if (escaped || xcb_connection_has_error(display.connection))
                break;
        }
        pollfd waits[2] = {{wakeUp[0], POLLIN, 0}, {shown ? xcb_get_file_descriptor(display.connection) : -1, POLLIN, 0}};
        ::poll(waits, 2, display.grabbed ? 1000 : 100);
        drainWakeUps();
    }
    if (escaped)
        tellLauncher(SIGTERM);
    if (shown)
        xcb_disconnect(display.connection);
    // The watcher may wait on a stalled stick; the process ends all the same.
    std::_Exit(0);
}
