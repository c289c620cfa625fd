#pragma once

#include <optional>
#include <string>

namespace platform {

// The video libraries (FFmpeg) are loaded when the first video is opened, not when the program
// starts: they and theirs are most of what a program would read from a slow stick before its
// first photo. Every FFmpeg function the video code calls goes through this loading.
// Answers why they cannot be used, or nothing once they are loaded. Any thread.
std::optional<std::string> videoLibrariesMissing();

} // namespace platform
