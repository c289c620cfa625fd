#pragma once

#include <string_view>

namespace orvella {

// "shell.log" in the storage folder: a trace of the problems that fall back silently.
// Any thread; never fails visibly.
namespace AppLog {
inline constexpr const char* fileName = "shell.log";

// Appends "<UTC time, whole seconds>Z <message>\n". Writers are serialised and each entry
// goes out in one append, so entries never interleave and nothing already logged is lost.
void write(std::string_view message);
} // namespace AppLog

} // namespace orvella
