#include "Player/StandIn/Watcher.h"

#include "Player/Heartbeat.h"
#include "Player/StandIn/Covers.h"
#include "Player/StandIn/Launcher.h"
#include "Player/StandIn/XConnection.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace standin {

namespace {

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

} // namespace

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
                                        !shown || ears.windowShown(), beating && page->codeHeld.load() != 0,
                                        beating && page->pictureShown.load() != 0);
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
        pollfd waits[3] = {{wakeUps(), POLLIN, 0},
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

} // namespace standin
