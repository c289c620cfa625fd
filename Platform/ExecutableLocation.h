#pragma once

#include <filesystem>

namespace platform {

// The file of the running program, read from /proc/self/exe. A program started through the
// dynamic loader (as the player's launcher does on a stick whose files lost their execute
// bits) names the loader there; the file its own code was mapped from is answered instead.
std::filesystem::path executablePath();

} // namespace platform
