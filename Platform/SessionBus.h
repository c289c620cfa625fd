#pragma once

namespace platform {

// Where a desktop runs no session bus, asking for one makes the D-Bus library start a bus of
// its own (through dbus-launch) that outlives the program. A program that must not leave
// anything running calls this first: the session bus is then the one the environment names,
// the user's bus in the runtime folder, or none at all.
namespace SessionBus {
void neverStartOne();
} // namespace SessionBus

} // namespace platform
