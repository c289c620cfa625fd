/*
 * Starts child processes through posix_spawnp and finds, by reading /proc, the process that such a
 * child has started in turn. spawnProcess does not wait, so reaping the pid it returns is left to
 * the caller.
 */
#include "support/Spawn.h"

#include <fcntl.h>
#include <spawn.h>

#include <fstream>
#include <string>

extern char** environ;

namespace bench {

namespace {

// The pointers borrow the strings' own storage, so the texts must outlive the result and stay
// unchanged. The closing null ends the list for exec.
std::vector<char*> pointersTo(const std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (const auto& text : texts)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

pid_t spawnProcess(const std::vector<std::string>& arguments, const std::optional<std::vector<std::string>>& environment,
                   ChildOutput output)
{
    std::vector<char*> argv = pointersTo(arguments);
    // An environment given but empty yields just the closing null, so the child gets no variables;
    // only an absent one passes on this process's own.
    std::vector<char*> envp = environment ? pointersTo(*environment) : std::vector<char*>{};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output == ChildOutput::discarded) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environment ? envp.data() : environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

pid_t launchedPlayer(pid_t launcher)
{
    const auto own = std::to_string(launcher);
    // Lists the children of the launcher's main thread, separated by blanks. A child that ends
    // meanwhile has no readable arguments and is passed over.
    std::ifstream children("/proc/" + own + "/task/" + own + "/children");
    for (std::string child; children >> child;) {
        std::ifstream arguments("/proc/" + child + "/cmdline");
        // The loader named the player with the argument only the launcher gives it.
        for (std::string argument; std::getline(arguments, argument, '\0');) {
            if (argument == "--argv0")
                return static_cast<pid_t>(std::stol(child));
        }
    }
    return launcher;
}

} // namespace bench
