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
#include "Player/StandIn/Covers.h"
#include "Player/StandIn/Launcher.h"
#include "Player/StandIn/StickWatch.h"
#include "Player/StandIn/Watcher.h"

#include <poll.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>

using namespace standin;

int main(int argc, char** argv)
{
    const bool watching = argc == 3 && std::strcmp(argv[1], "--watch") == 0;
    if (argc != 3)
        return 2;
    if (!listenToLauncher())
        return 1;
    // Asked to end as it started: nothing to cover, nothing to watch.
    if (endAsked(watching ? argv[2] : argv[1]))
        return 0;
    if (watching)
        return watch(argv[2]);

    // Without a display, or while one is asked again, it still tells the launcher when the
    // stick is back.
    watchStick(argv[2]);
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
        pollfd waits[2] = {{wakeUps(), POLLIN, 0}, {shown ? xcb_get_file_descriptor(display.connection) : -1, POLLIN, 0}};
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
