#pragma once

#include <filesystem>

namespace platform {

// Whether a JPEG's data runs to its end-of-image marker and a PNG's to its IEND chunk.
// Qt's JPEG reader fills a truncated photo with grey and calls it a success; this tells the
// two apart without decoding. Other formats answer true: their readers fail on truncation.
bool imageDataComplete(const std::filesystem::path& file);

} // namespace platform
