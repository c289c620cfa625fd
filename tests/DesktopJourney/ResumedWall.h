#pragma once

#include "Orvella/Model/ShellConfig.h"

#include <filesystem>
#include <optional>

namespace desktop_testing {

// The main program's settings in a home of the journey's own.
std::filesystem::path configFileOf(const std::filesystem::path& home);
std::optional<orvella::PlaybackSession> sessionOf(const std::filesystem::path& home);
// Photos chosen and a wall that was up a moment ago, so the program brings it back at its start.
void prepareAWallThatWasUp(const std::filesystem::path& home);

} // namespace desktop_testing
