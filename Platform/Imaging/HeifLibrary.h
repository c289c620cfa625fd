#pragma once

#include <optional>
#include <string>

namespace platform {

// libheif (and the video codecs it brings) is loaded when the first HEIF file is decoded, not
// when the program starts; telling a HEIF file from others needs no library until its header
// says it is one. Every libheif function the imaging code calls goes through this loading.
// Answers why libheif cannot be used, or nothing once it is loaded. Any thread.
std::optional<std::string> heifLibraryMissing();

} // namespace platform
