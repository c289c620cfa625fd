#pragma once

#include <functional>

namespace platform {

// When its connection to the X server or the Wayland compositor breaks (the display went away,
// the session ended it, the compositor died), the toolkit ends the process from inside the
// event loop with status 1 while workers still paint. Main thread.
namespace DisplayConnection {
// From now on a lost connection ends the process at once with status 0, as every other end
// does, after giving back what holds the display awake. Nothing on a platform other than X11
// and Wayland. What the program must still give back is done just before the end, between two
// events of the main thread while it answers.
void endInOrderWhenLost(std::function<void()> beforeTheEnd = {});
// Closes the connection to the display (X11 or Wayland) at once, after sending what waits to
// be sent, and ends the process with the status: the server takes every window of the process
// away, even while a thread of it still waits on a stick that stopped answering and keeps the
// process itself from ending. The toolkit, finding its connection gone, would end the process
// with status 1 first; it ends with the status given instead. Main thread, as the program ends.
[[noreturn]] void closeAndEnd(int status);
// On Wayland, stops every window of the process from painting and gives the compositor's answers
// to the frames already sent the time to come in, before a window goes (hidden, closed,
// destroyed) or the program ends. The toolkit of this system frees such an answer twice when it
// comes in on its own thread while a window goes, which aborts the process. Once per turn of the
// event loop; nothing on any other platform. Main thread.
void letFramesSettle();
} // namespace DisplayConnection

} // namespace platform
