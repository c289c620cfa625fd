#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

namespace platform {
class Scheduler;
}

namespace orvella {

// "shell.log" in the storage folder: a trace of the problems that fall back silently.
// Any thread; never fails visibly.
namespace AppLog {
inline constexpr const char* fileName = "shell.log";

// From now on entries go to `file` (its folder made at the first), dated by the clock of
// `scheduler`; the start-up says so before anything may be logged. An empty file or no
// scheduler drops them.
void keepIn(std::filesystem::path file, std::shared_ptr<const platform::Scheduler> scheduler);
// Appends "<UTC time, whole seconds>Z <message>\n". Writers are serialised and each entry
// goes out in one append, so entries never interleave and nothing already logged is lost.
void write(std::string_view message);
} // namespace AppLog

} // namespace orvella
