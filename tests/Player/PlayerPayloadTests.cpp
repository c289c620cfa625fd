/*
 * Runs PlayerPayload's static functions on folders made in a temporary directory, and checks both
 * what they return and what they leave in the environment, Qt's library paths, pending signals and
 * child processes. Most cases sit in small tables walked by a loop, whose scoped trace names the
 * row in a failure. Several tests change state that belongs to the whole process, such as
 * environment variables, the signal mask and the subreaper flag, and undo it at their end, so a
 * new test here must do the same. The last two tests fork: a child acts as the player, and the
 * test process or another child acts as its launcher.
 */
#include "Player/PlayerPayload.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace player;
using testing_support::TempDir;
namespace fs = std::filesystem;

TEST(PlayerPayload, ThePlayersPlaceIsTheLaunchersWordOrTheFolderAroundItsProgram)
{
    TempDir folder;
    const auto payload = folder / "stick" / "Service" / "Tavrel";
    // Only folders are made; no program file is ever written. The look-ups below can therefore
    // rest on nothing but the path and the `bin` and `plugins` folders around it.
    fs::create_directories(payload / "bin");
    fs::create_directories(payload / "plugins");
    // Nothing exists at this path. A program started from such a copy cannot find its real payload
    // by looking around itself, so its row hands the folder in as the launcher's word.
    const auto copy = folder / "cache" / "payload-1" / "bin" / "Tavrel";
    struct Case {
        const char* name;
        fs::path program;
        std::optional<std::string> named;
        fs::path location;
    };
    // With no word from the launcher the answer is two levels above the program:
    // `stick/Service/Tavrel/bin/Tavrel` gives `stick/Service/Tavrel`. An absolute word wins over
    // that, a relative one is ignored and the folder around the program is used again. Where
    // neither applies, as in the last row, the program's own path comes back unchanged.
    const Case cases[] = {
        {"in its payload", payload / "bin" / "Tavrel", std::nullopt, payload},
        {"a copy named its real folder", copy, payload.string(), payload},
        {"a relative name is not trusted", payload / "bin" / "Tavrel", "Tavrel", payload},
        // Taken unread, since the stick it names may not answer: the look-up finds no bundle there.
        {"a name of no folder", payload / "bin" / "Tavrel", (folder / "absent").string(), folder / "absent"},
        {"a program outside any payload", folder / "build" / "Tavrel", std::nullopt, folder / "build" / "Tavrel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlayerPayload::applicationLocation(c.program, c.named), c.location);
    }
    EXPECT_EQ(PlayerPayload::payloadFolder(payload / "bin" / "Tavrel"), payload);
    // Here the two functions part: outside a payload this one returns an empty optional, while
    // applicationLocation still returns the program's path.
    EXPECT_FALSE(PlayerPayload::payloadFolder(folder / "build" / "Tavrel"));
}

TEST(PlayerPayload, APayloadsProgramUsesItsOwnFontsAndPluginsAndDrawsInSoftware)
{
    TempDir folder;
    const auto payload = folder / "Tavrel";
    fs::create_directories(payload / "bin");
    fs::create_directories(payload / "plugins");
    // Fontconfig resolves a `dir` with the relative prefix against the folder of the configuration
    // file itself. The same text thus finds the fonts here and, once copied, in the run folder.
    testing_support::writeFile(payload / "fonts" / "fonts.conf", "<fontconfig>\n  <dir prefix=\"relative\">.</dir>\n</fontconfig>\n");
    testing_support::writeFile(payload / "fonts" / "Face.ttf", "glyphs");
    const auto savedPaths = QCoreApplication::libraryPaths();
    ::unsetenv("FONTCONFIG_FILE");
    ::unsetenv("QT_XCB_GL_INTEGRATION");

    // The program outside a payload has to come first, while both variables are still unset; after
    // the next call they would hold values whatever this one did.
    PlayerPayload::prepareProcess(folder / "build" / "Tavrel", std::nullopt);
    EXPECT_FALSE(std::getenv("FONTCONFIG_FILE")) << "a program outside a payload keeps the computer's setup";
    EXPECT_EQ(QCoreApplication::libraryPaths(), savedPaths);

    PlayerPayload::prepareProcess(payload / "bin" / "Tavrel", std::nullopt);
    // ASSERT and not EXPECT, since the next line builds a path from the pointer and a null one
    // would crash the test.
    ASSERT_TRUE(std::getenv("FONTCONFIG_FILE"));
    EXPECT_EQ(fs::path(std::getenv("FONTCONFIG_FILE")), payload / "fonts" / "fonts.conf");
    ASSERT_TRUE(std::getenv("QT_XCB_GL_INTEGRATION"));
    EXPECT_STREQ(std::getenv("QT_XCB_GL_INTEGRATION"), "none");
    // The whole list is compared: the payload's folder replaces the earlier library paths, it does
    // not join them.
    EXPECT_EQ(QCoreApplication::libraryPaths(), QStringList{QString::fromStdString((payload / "plugins").string())});

    // With a run folder the fonts are read from a copy there, and fontconfig's cache goes there
    // too: nothing is read from the stick later, nothing written beside the fonts. Started again
    // by its launcher after the stick came back, a player finds the same run folder and makes
    // its copy afresh.
    const auto run = folder / "run & co";
    // The ampersand in the folder's name is there on purpose: the path is written into XML, so the
    // expected text below holds `&amp;` where the real path has `&`.
    fs::create_directory(run);
    // The second round meets the copy left by the first. A copy step that skipped files already
    // there would leave `glyphs` in the run folder and fail on `glyphs again`.
    for (const char* glyphs : {"glyphs", "glyphs again"}) {
        SCOPED_TRACE(glyphs);
        testing_support::writeFile(payload / "fonts" / "Face.ttf", glyphs);
        ::unsetenv("FONTCONFIG_FILE");
        PlayerPayload::prepareProcess(payload / "bin" / "Tavrel", run);
        ASSERT_TRUE(std::getenv("FONTCONFIG_FILE"));
        EXPECT_EQ(fs::path(std::getenv("FONTCONFIG_FILE")), run / "fonts" / "fonts.conf");
        EXPECT_EQ(testing_support::readFile(run / "fonts" / "Face.ttf"), glyphs);
        // The cache line goes in just before the closing tag, and the rest of the text is kept
        // character for character.
        EXPECT_EQ(testing_support::readFile(run / "fonts" / "fonts.conf"),
                  "<fontconfig>\n  <dir prefix=\"relative\">.</dir>\n  <cachedir>" + (folder / "run &amp; co").string()
                      + "/fontconfig</cachedir>\n</fontconfig>\n");
        EXPECT_EQ(testing_support::readFile(payload / "fonts" / "fonts.conf"),
                  "<fontconfig>\n  <dir prefix=\"relative\">.</dir>\n</fontconfig>\n");
    }

    QCoreApplication::setLibraryPaths(savedPaths);
    ::unsetenv("FONTCONFIG_FILE");
    ::unsetenv("QT_XCB_GL_INTEGRATION");
}

TEST(PlayerPayload, ItsCodeIsHeldWhereverItLiesOffTheFileSystemsOfTheRootAndTheHome)
{
    TempDir folder;
    const auto payload = folder / "Tavrel";
    fs::create_directory(payload);
    // /proc stands for any other file system: a stick, a card, a loop device, a share.
    struct Case {
        const char* name;
        fs::path where;
        // Folders whose file systems count as the computer's own; lying on the same one as a
        // single entry is enough not to be held.
        std::vector<fs::path> ownDisks;
        bool held;
    };
    // In the first row the payload shares a file system with the temporary folder, so `/proc` in
    // the list does not matter. `/proc/self` shares one with neither entry and is held. The
    // missing folder cannot be compared at all, and that doubt also counts as held.
    const std::vector<Case> cases{
        {"on the home's file system", payload, {"/proc", folder.path()}, false},
        {"on another file system, whatever its device says", "/proc/self", {"/", folder.path()}, true},
        {"where nothing answers", folder / "gone", {"/", folder.path()}, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PlayerPayload::mayVanish(row.where, row.ownDisks), row.held);
    }
}

TEST(PlayerPayload, TheRunFolderIsPrivateAndInTheUsersRuntimeFolderWhereThereIsOne)
{
    TempDir folder;
    const auto privateRuntime = folder / "runtime";
    const auto openRuntime = folder / "shared";
    const auto temporary = folder / "tmp";
    const auto named = folder / "named";
    for (const auto& made : {privateRuntime, openRuntime, temporary, named})
        fs::create_directory(made);
    // Replaced outright, because the mode create_directory leaves depends on the umask of whoever
    // runs the test.
    fs::permissions(privateRuntime, fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(named, fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(openRuntime, fs::perms::all, fs::perm_options::replace);
    struct Case {
        const char* name;
        std::optional<fs::path> runtime;
        std::optional<fs::path> launcher;
        fs::path parent; // empty: the launcher's folder itself
    };
    // The rows pin an order of choice: the launcher's folder, then the user's runtime folder, then
    // the temporary one. The first two count only when closed to others, so in the last row the
    // open launcher's folder is passed over for the private runtime folder.
    const Case cases[] = {
        {"the user's runtime folder", privateRuntime, std::nullopt, privateRuntime},
        {"no runtime folder", std::nullopt, std::nullopt, temporary},
        {"a runtime folder others may enter", openRuntime, std::nullopt, temporary},
        {"the launcher's folder", privateRuntime, named, {}},
        {"a launcher's folder others may enter", privateRuntime, openRuntime, privateRuntime},
    };
    const auto set = [](const char* variable, const std::optional<fs::path>& value) {
        if (value)
            ::setenv(variable, value->c_str(), 1);
        else
            ::unsetenv(variable);
    };
    const char* savedRuntime = std::getenv("XDG_RUNTIME_DIR");
    // The text is copied before the loop, since a later setenv may invalidate the pointer getenv
    // gave. A variable that was not set stays nullopt and is removed again at the end, not set to
    // an empty text.
    const std::optional<std::string> keptRuntime = savedRuntime ? std::optional<std::string>(savedRuntime) : std::nullopt;
    const char* savedTemporary = std::getenv("TMPDIR");
    const std::optional<std::string> keptTemporary = savedTemporary ? std::optional<std::string>(savedTemporary) : std::nullopt;
    ::setenv("TMPDIR", temporary.c_str(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set("XDG_RUNTIME_DIR", c.runtime);
        set(PlayerPayload::runFolderVariable, c.launcher);
        const auto run = PlayerPayload::makeRunFolder();
        ASSERT_TRUE(run);
        if (c.parent.empty()) {
            // A launcher's folder is used as it is, with no new folder inside it, so it is not
            // removed here either.
            EXPECT_EQ(*run, named);
        } else {
            EXPECT_EQ(run->parent_path(), c.parent);
            // The mask drops the set-id and sticky bits, which a new folder may inherit from its
            // parent; what remains must be exactly 0700.
            EXPECT_EQ(fs::status(*run).permissions() & fs::perms::all, fs::perms::owner_all);
            fs::remove(*run);
        }
    }
    ::unsetenv(PlayerPayload::runFolderVariable);
    set("XDG_RUNTIME_DIR", keptRuntime ? std::optional<fs::path>(*keptRuntime) : std::nullopt);
    set("TMPDIR", keptTemporary ? std::optional<fs::path>(*keptTemporary) : std::nullopt);
}

TEST(PlayerPayload, OnlyTheLauncherThatStartedThePlayerIsToldItShowsAndThatItEndsOnPurpose)
{
    // The launcher waits for the signal as it waits for the player: blocked, then taken.
    sigset_t told;
    sigemptyset(&told);
    sigaddset(&told, SIGUSR2);
    sigset_t before;
    // Unblocked, SIGUSR2 would end the test process by its default action. Blocked, it stays
    // pending until sigtimedwait takes it.
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &told, &before), 0);
    // The player is this process's child, as it is its launcher's.
    const auto tellFromChild = [](const std::string& named) {
        ::setenv(PlayerPayload::launcherVariable, named.c_str(), 1);
        const pid_t child = ::fork();
        if (child == 0) {
            PlayerPayload::tellLauncherShown();
            // Leaves without the exit handlers and static destructors that the child inherited
            // from the test process.
            std::_Exit(0);
        }
        // Waiting for the child's end means that a signal it sent is already pending when the
        // caller looks, which lets the look use no timeout.
        int status = 0;
        ::waitpid(child, &status, 0);
    };
    struct Case {
        const char* name;
        std::string named;
        bool told;
    };
    // The third row is the right number with an `x` behind it, so a parser that stops at the first
    // non-digit would wrongly signal this process.
    const Case cases[] = {
        {"its launcher", std::to_string(::getpid()), true},
        {"a process that is not its parent", "1", false},
        {"not a number", std::to_string(::getpid()) + "x", false},
        {"nothing", "", false},
    };
    const timespec none{0, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tellFromChild(c.named);
        // Taking the signal also clears it, so a row that expects none cannot see the one from the
        // row before.
        EXPECT_EQ(::sigtimedwait(&told, nullptr, &none) == SIGUSR2, c.told);
    }
    ::unsetenv(PlayerPayload::launcherVariable);
    PlayerPayload::tellLauncherShown();
    EXPECT_NE(::sigtimedwait(&told, nullptr, &none), SIGUSR2) << "a player without a launcher told someone";
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, &before, nullptr), 0);

    TempDir run;
    testing_support::writeFile(run / PlayerPayload::playingMark, "");
    PlayerPayload::endingOnPurpose(std::nullopt);
    EXPECT_TRUE(fs::exists(run / PlayerPayload::playingMark));
    PlayerPayload::endingOnPurpose(run.path());
    EXPECT_FALSE(fs::exists(run / PlayerPayload::playingMark));
}

TEST(PlayerPayload, APlayerEndsWithTheLauncherThatWaitsForIt)
{
    // The test process takes in what its children leave behind, so that it sees how the
    // player ends once its launcher is gone.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "named by its launcher" : "no launcher named");
        // The player tells the launcher it is ready, and the test its number.
        int ready[2];
        // Both pipes are made before the forks so that all three processes share them: `ready`
        // runs from player to launcher, `report` from player to test.
        int report[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(report), 0);
        const pid_t launcher = ::fork();
        if (launcher == 0) {
            const pid_t child = ::fork();
            if (child == 0) {
                if (named)
                    ::setenv(PlayerPayload::launcherVariable, std::to_string(::getppid()).c_str(), 1);
                else
                    ::unsetenv(PlayerPayload::launcherVariable);
                PlayerPayload::endWithLauncher();
                const pid_t self = ::getpid();
                [[maybe_unused]] const auto told = ::write(report[1], &self, sizeof self);
                // Written only after endWithLauncher has returned. The launcher leaves as soon as
                // it reads this byte, so an earlier write could let it die before the player is
                // prepared for that.
                [[maybe_unused]] const auto written = ::write(ready[1], "r", 1);
                ::pause();
                std::_Exit(0);
            }
            char byte = 0;
            [[maybe_unused]] const auto got = ::read(ready[0], &byte, 1);
            // The launcher is gone at once, as when killed.
            std::_Exit(0);
        }
        ::close(ready[0]);
        ::close(ready[1]);
        ::close(report[1]);
        // The test has closed its own writing end, so if both children die early this read meets
        // the end of the pipe and fails instead of blocking for good.
        pid_t player = 0;
        ASSERT_EQ(::read(report[0], &player, sizeof player), static_cast<ssize_t>(sizeof player));
        ::close(report[0]);
        int status = 0;
        // Once the launcher has been reaped, the player has already passed to the test process as
        // subreaper, and waitpid may be used on it below.
        ASSERT_EQ(::waitpid(launcher, &status, 0), launcher);
        if (named) {
            const bool ended = testing_support::waitUntil([&] { return ::waitpid(player, &status, WNOHANG) == player; });
            if (!ended) {
                ::kill(player, SIGKILL);
                ::waitpid(player, &status, 0);
            }
            // `ended` is checked first because after the forced kill above `status` describes that
            // SIGKILL and not the player's own end.
            EXPECT_TRUE(ended && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "the player outlived its launcher";
        } else {
            // Zero means a child that is still running; a process that is not this one's child
            // would give -1.
            EXPECT_EQ(::waitpid(player, &status, WNOHANG), 0) << "a player without a launcher ended with its parent";
            ::kill(player, SIGKILL);
            ::waitpid(player, &status, 0);
        }
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}
