#pragma once

namespace platform {

// A desktop that shows an overview of its windows (GNOME Shell's Activities, shown at login)
// keeps a window mapped meanwhile among its small previews, and keeps the keyboard itself, until
// someone leaves the overview; giving the window the keyboard does not leave it. No common
// protocol asks for that, so it is asked through the shell's own interface on the session bus.
namespace DesktopOverview {
// Asks the desktop, without waiting, to leave its overview if it shows one. Without such a
// desktop or without a session bus it does nothing.
void leave();
} // namespace DesktopOverview

} // namespace platform
