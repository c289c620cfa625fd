#pragma once

#include <functional>

namespace platform {

// Turns SIGTERM, SIGINT and SIGHUP into an ordinary quit on the main thread, so a session
// ended by the system or by `kill` runs the same shutdown path as the Quit command. The
// signal handler only writes a byte to a pipe; `onTerminate` runs later from the event loop.
namespace TerminationSignals {
// Without a handler the application is asked to quit. Calling again replaces the handler.
// False when the pipe or the handlers could not be set up (the signals then keep their
// default action).
bool install(std::function<void()> onTerminate = {});
// The signals' default actions again (tests).
void restoreDefaults();
} // namespace TerminationSignals

} // namespace platform
