#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace bench {

enum class ChildOutput { inherited, discarded };

// Starts a program found on PATH with an argument list, never through a shell, in the environment
// given (the benchmark's own when none); -1 when it could not be started.
pid_t spawnProcess(const std::vector<std::string>& arguments, const std::optional<std::vector<std::string>>& environment,
                   ChildOutput output);

// The process of the player its launcher started: the launcher waits for it, to start it again
// should its stick take its code; the process itself when it has no such child (yet).
pid_t launchedPlayer(pid_t launcher);

} // namespace bench
