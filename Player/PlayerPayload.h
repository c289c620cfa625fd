#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace player {

// The player as the build lays it out: "bin/Tavrel" beside "lib", "plugins" and "fonts", started
// by its launcher through the payload's own program loader.
namespace PlayerPayload {

// The environment variable in which the launcher names the player's real folder when it had to
// start a copy elsewhere (the stick may not run programs).
inline constexpr const char* locationVariable = "TAVREL_PLAYER_FOLDER";
// The environment variable in which the launcher names the run folder it made (and started a
// copy of the loader or of the whole payload from), for the player to use and remove.
inline constexpr const char* runFolderVariable = "TAVREL_RUN_FOLDER";
// The environment variable in which the launcher that waits for the player names itself: should
// the player end without meaning to (its code went with the stick), it starts it again.
inline constexpr const char* launcherVariable = "TAVREL_LAUNCHER";
// In the run folder while the player has not chosen to end; a player that ends without it
// having gone did not mean to.
inline constexpr const char* playingMark = "playing";

// Where the player is as the user sees it (the bundle lies beside it): the folder named by the
// launcher when it is an absolute path (taken without reading the stick), else the folder
// holding the program's "bin", else the program file.
std::filesystem::path applicationLocation(const std::filesystem::path& program,
                                          const std::optional<std::string>& namedByLauncher);

// The payload folder of a program inside one; none for a program built elsewhere.
std::optional<std::filesystem::path> payloadFolder(const std::filesystem::path& program);

// Whether the folder lies where it can go away while the program runs: anywhere but on the file
// systems that hold `ownDisks` (the computer's root and the user's home, by default), whatever
// its device says of itself; never memory (a copy the launcher made in the runtime folder).
bool mayVanish(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& ownDisks);
bool mayVanish(const std::filesystem::path& folder);

// A folder of this run's own on the computer, private to the user: the one the launcher named,
// else a new one in the user's runtime folder (gone at the latest when they log out), else in
// the temporary folder. The caller removes it at exit. None when none can be had.
std::optional<std::filesystem::path> makeRunFolder();

// Before the application object: the payload's plugins only, its fonts through its own
// fontconfig file, and software drawing (no GL driver of the computer is ever loaded). With a
// run folder the fonts are used from a copy there, where fontconfig keeps its cache too: a
// font is read piece by piece for as long as the program runs, and the stick may be gone.
void prepareProcess(const std::filesystem::path& program, const std::optional<std::filesystem::path>& runFolder);

// Libraries the player's start names but calls later if ever (ICU, the OpenGL dispatchers) are
// carried whole under their names with this suffix, a forwarder standing in their place that loads
// the whole one at its first call.
inline constexpr const char* wholeLibrarySuffix = ".whole";
// The whole libraries carried behind forwarders in the payload's "lib", by name: loaded once the
// first picture shows, they are held in memory with the rest of the code before the stick may go.
std::vector<std::string> forwardedLibraries(const std::filesystem::path& payload);

// Left in the run folder by the launcher before it signals the player to end: a signal that
// came between the player's fork and its handlers was lost, and the mark still tells.
inline constexpr const char* endingMark = "ending";
// Whether the launcher asked this run to end; never for a player without a run folder of a
// launcher's, started by hand.
bool endAsked(const std::optional<std::filesystem::path>& runFolder);

// The player chose to end (Escape, Exit, a logout): its launcher is not to start it again.
void endingOnPurpose(const std::optional<std::filesystem::path>& runFolder);

// The player shows: the launcher waiting for it lets its stand-in go. Nothing without one.
void tellLauncherShown();

// A player whose launcher is killed ends with it (a terminating signal), as it did when the
// launcher made itself the player. Nothing without a launcher.
void endWithLauncher();

} // namespace PlayerPayload

} // namespace player
