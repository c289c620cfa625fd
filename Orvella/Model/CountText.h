#pragma once

#include <cstdint>
#include <string>

namespace orvella {

// Byte sizes in steps of 1024 (B, KB, MB, GB). The decimal point is always "." whatever the
// locale, so the sentences read the same on every computer of a home.
namespace ByteCountText {
std::string format(std::int64_t bytes);
} // namespace ByteCountText

// A count grouped as the user's locale groups numbers ("20,000" in English, "20.000" in German).
namespace CountText {
std::string format(std::int64_t count);
} // namespace CountText

} // namespace orvella
