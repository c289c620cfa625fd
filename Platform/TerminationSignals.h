#pragma once

#include <functional>

namespace platform {

// Turns SIGTERM, SIGINT and SIGHUP into an ordinary quit on the main thread, telling who asked:
// SIGINT comes from the user's own terminal; SIGTERM and SIGHUP are how the system ends a
// program (a logout, a shutdown without logind, a closed terminal session). The signal handler
// only writes the signal to a pipe; `onTerminate` runs later from the event loop.
namespace TerminationSignals {
enum class Cause { user, system };
// Without a handler the application is asked to quit. Calling again replaces the handler.
// Signals arriving together give one call, from the system when any of them came from it.
// False when the pipe or the handlers could not be set up (the signals then keep their
// default action).
bool install(std::function<void(Cause)> onTerminate = {});
// Whether one of the signals has come since install, though its handler may not have run yet:
// the main thread may be busy while the signal waits in the pipe, and what it would begin then
// only holds the end back.
bool asked();
// The signals' default actions again (tests).
void restoreDefaults();
} // namespace TerminationSignals

} // namespace platform
