#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace player {

// The player as the build lays it out: "bin/Tavrel" beside "lib", "plugins" and "fonts", started
// by its launcher through the payload's own program loader.
namespace PlayerPayload {

// The environment variable in which the launcher names the player's real folder when it had to
// start a copy elsewhere (the stick may not run programs).
inline constexpr const char* locationVariable = "TAVREL_PLAYER_FOLDER";

// Where the player is as the user sees it (the bundle lies beside it): the folder named by the
// launcher when it is an absolute path to a folder, else the folder holding the program's "bin",
// else the program file.
std::filesystem::path applicationLocation(const std::filesystem::path& program,
                                          const std::optional<std::string>& namedByLauncher);

// The payload folder of a program inside one; none for a program built elsewhere.
std::optional<std::filesystem::path> payloadFolder(const std::filesystem::path& program);

// Before the application object: the payload's plugins only, its fonts through its own
// fontconfig file, and software drawing (no GL driver of the computer is ever loaded).
void prepareProcess(const std::filesystem::path& program);

} // namespace PlayerPayload

} // namespace player
