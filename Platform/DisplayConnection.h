#pragma once

namespace platform {

// When its connection to the X server breaks (the display went away, the session ended it),
// the toolkit ends the process from inside the event loop with status 1 while workers still
// paint, and the exit handlers tear down what they use. Main thread.
namespace DisplayConnection {
// From now on a lost connection ends the process at once with status 0, as every other end
// does, after giving back what holds the display awake. Nothing on a platform other than X11.
void endInOrderWhenLost();
} // namespace DisplayConnection

} // namespace platform
