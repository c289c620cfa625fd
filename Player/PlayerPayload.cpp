#include "Player/PlayerPayload.h"

#include "Platform/AtomicFile.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <linux/magic.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace player::PlayerPayload {

namespace {
std::string xmlText(const std::string& text)
{
    std::string escaped;
    for (const char character : text) {
        switch (character) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        default: escaped += character;
        }
    }
    return escaped;
}
} // namespace

std::optional<std::filesystem::path> payloadFolder(const std::filesystem::path& program)
{
    const auto bin = program.parent_path();
    std::error_code error;
    if (bin.filename() != "bin" || !std::filesystem::is_directory(bin.parent_path() / "plugins", error))
        return std::nullopt;
    return bin.parent_path();
}

std::filesystem::path applicationLocation(const std::filesystem::path& program,
                                          const std::optional<std::string>& namedByLauncher)
{
    // Not looked at: it lies on the stick, which may not answer now.
    if (namedByLauncher) {
        const std::filesystem::path named(*namedByLauncher);
        if (named.is_absolute())
            return named;
    }
    const auto folder = program.parent_path();
    if (folder.filename() == "bin" && folder.has_parent_path())
        return folder.parent_path();
    return program;
}

bool mayVanish(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& ownDisks)
{
    struct statfs system {};
    struct stat status {};
    if (::statfs(folder.c_str(), &system) != 0 || ::stat(folder.c_str(), &status) != 0)
        return true;
    if (system.f_type == TMPFS_MAGIC || system.f_type == RAMFS_MAGIC)
        return false;
    // What a disk says of itself proves nothing: a stick may call itself fixed, a card in a
    // built-in reader is neither removable nor on USB. Only the computer's own file systems stay.
    for (const auto& own : ownDisks) {
        struct stat ownStatus {};
        if (!own.empty() && ::stat(own.c_str(), &ownStatus) == 0 && ownStatus.st_dev == status.st_dev)
            return false;
    }
    return true;
}

bool mayVanish(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> ownDisks{"/"};
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        ownDisks.emplace_back(home);
    return mayVanish(folder, ownDisks);
}

std::optional<std::filesystem::path> makeRunFolder()
{
    // Only a folder that is the user's own and closed to everybody else.
    const auto isPrivate = [](const char* folder) {
        struct stat status {};
        return folder && folder[0] == '/' && ::lstat(folder, &status) == 0 && S_ISDIR(status.st_mode)
            && status.st_uid == ::getuid() && (status.st_mode & 077) == 0;
    };
    if (const char* named = std::getenv(runFolderVariable); isPrivate(named))
        return std::filesystem::path(named);
    std::vector<std::string> parents;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); isPrivate(runtime))
        parents.emplace_back(runtime);
    const char* temporary = std::getenv("TMPDIR");
    parents.emplace_back(temporary && temporary[0] == '/' ? temporary : "/tmp");
    for (const auto& parent : parents) {
        // mkdtemp makes it 0700: nobody else may put anything in it.
        std::string name = (std::filesystem::path(parent) / "tavrel-XXXXXX").string();
        if (::mkdtemp(name.data()))
            return std::filesystem::path(name);
    }
    return std::nullopt;
}

void prepareProcess(const std::filesystem::path& program, const std::optional<std::filesystem::path>& runFolder)
{
    const auto payload = payloadFolder(program);
    if (!payload)
        return;
    // A system's Qt plugins belong to another Qt.
    QCoreApplication::setLibraryPaths({QString::fromStdString((*payload / "plugins").string())});
    auto fonts = *payload / "fonts" / "fonts.conf";
    std::error_code error;
    if (runFolder && std::filesystem::is_regular_file(fonts, error)) {
        const auto copied = *runFolder / "fonts";
        // A run started again by its launcher finds the copy of the run before it.
        std::filesystem::copy(*payload / "fonts", copied,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                              error);
        std::string text;
        if (!error && !platform::readFilePrefix(copied / "fonts.conf", 64 * 1024, text)) {
            const auto end = text.rfind("</fontconfig>");
            if (end != std::string::npos) {
                text.insert(end, "  <cachedir>" + xmlText((*runFolder / "fontconfig").string()) + "</cachedir>\n");
                if (!platform::writeFileAtomically(copied / "fonts.conf", text))
                    fonts = copied / "fonts.conf";
            }
        }
    }
    if (std::filesystem::is_regular_file(fonts, error))
        ::setenv("FONTCONFIG_FILE", fonts.c_str(), 1);
    ::setenv("QT_XCB_GL_INTEGRATION", "none", 1);
    // On Wayland, Qt reaches for a GL buffer integration for any window it might frame and for
    // any GL probe; the payload's GL libraries find no driver, so each would only warn. The
    // player's windows are frameless and its moving layers are drawn by the processor.
    ::setenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1", 1);
    ::setenv("ORVELLA_LAYERS", "cpu", 1);
}

std::vector<std::string> forwardedLibraries(const std::filesystem::path& payload)
{
    std::vector<std::string> names;
    std::error_code error;
    const std::string suffix = wholeLibrarySuffix;
    for (auto entry = std::filesystem::directory_iterator(payload / "lib", error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const auto name = entry->path().filename().string();
        if (name.size() > suffix.size() && name.ends_with(suffix) && entry->is_regular_file(error))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool endAsked(const std::optional<std::filesystem::path>& runFolder)
{
    std::error_code error;
    return runFolder && std::filesystem::exists(*runFolder / endingMark, error);
}

void endingOnPurpose(const std::optional<std::filesystem::path>& runFolder)
{
    std::error_code error;
    if (runFolder)
        std::filesystem::remove(*runFolder / playingMark, error);
}

namespace {
// The launcher that started this process and still waits for it; none otherwise (never a
// process that came after it).
std::optional<pid_t> waitingLauncher()
{
    const char* named = std::getenv(launcherVariable);
    if (!named)
        return std::nullopt;
    char* end = nullptr;
    const long launcher = std::strtol(named, &end, 10);
    if (end == named || *end != '\0' || launcher <= 1 || launcher != ::getppid())
        return std::nullopt;
    return static_cast<pid_t>(launcher);
}
} // namespace

void tellLauncherShown()
{
    if (const auto launcher = waitingLauncher())
        ::kill(*launcher, SIGUSR2);
}

void endWithLauncher()
{
    // Asked first, then checked: a launcher gone in between is seen either way.
    if (std::getenv(launcherVariable) && ::prctl(PR_SET_PDEATHSIG, SIGTERM) == 0 && !waitingLauncher())
        ::prctl(PR_SET_PDEATHSIG, 0);
}

} // namespace player::PlayerPayload
