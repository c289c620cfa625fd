#pragma once

#include "Platform/Clock.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// ISO 8601 dates as the internet writes them (RFC 3339 date-time): written in UTC to the second
// ("2024-05-01T09:30:00Z"); read with or without fractional seconds.
namespace IsoDate {

// Nothing for an absent or blank text, or one that is not an internet date-time (the text is
// not trimmed). A zone offset such as +02:00 is honoured.
std::optional<TimePoint> parse(std::optional<std::string_view> text);
std::string format(TimePoint date);

} // namespace IsoDate

} // namespace platform
