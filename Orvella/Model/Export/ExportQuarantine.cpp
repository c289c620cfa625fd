/*
 * Gives the player's programs inside a finished bundle their execute bits back. The walk gathers
 * the root and everything below it, then hands each item to a callback, which for a bundle filters
 * out what is not the player's and repairs the rest. Each outcome is counted, and the totals are
 * logged and returned, so one failure does not stop the others.
 */
#include "Orvella/Model/Export/ExportQuarantine.h"

#include "DisplayEngine/Bundle/BundleFormat.h"
#include "Platform/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvella::Quarantine {

namespace fs = std::filesystem;

namespace {

const platform::Logger& exportLog()
{
    static const platform::Logger logger("export");
    return logger;
}

bool startsLikeProgram(const Path& path)
{
    // O_NOFOLLOW makes the open fail on a link. A file that can't be opened counts as no program.
    const int file = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0)
        return false;
    char head[4] = {};
    const ssize_t got = ::read(file, head, sizeof head);
    ::close(file);
    // The byte count is checked first because a short file fills only part of head. The literal is
    // split so that the E is not read as part of the hex escape.
    if (got >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0)
        return true;
    return got >= 2 && head[0] == '#' && head[1] == '!';
}

} // namespace

QuarantineClearing clearRecursively(const Path& root, const std::function<QuarantineRemoval(const Path&)>& remover)
{
    // All paths are gathered before any callback runs, so changes made there can't disturb the
    // walk. An error ends the walk early, and the items found until then are still handled.
    std::vector<Path> paths{root};
    std::error_code error;
    fs::recursive_directory_iterator walk(root, fs::directory_options::none, error);
    for (const fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error))
        paths.push_back(walk->path());

    QuarantineClearing clearing;
    clearing.items = std::int64_t(paths.size());
    for (const Path& path : paths) {
        const QuarantineRemoval outcome = remover(path);
        switch (outcome.kind) {
        case QuarantineRemoval::Kind::removed:
            ++clearing.fixed;
            break;
        // Counted in items alone, so the other three totals need not add up to items.
        case QuarantineRemoval::Kind::absent:
            break;
        case QuarantineRemoval::Kind::notKept:
            ++clearing.notKept;
            break;
        case QuarantineRemoval::Kind::refused:
            ++clearing.refused;
            if (clearing.firstError == 0)
                clearing.firstError = outcome.error;
            break;
        }
    }

    const std::string counts = " (" + std::to_string(clearing.items) + " items)";
    if (clearing.refused > 0)
        exportLog().info("Execute bits could not be restored on " + std::to_string(clearing.refused) + " of " +
                         std::to_string(clearing.items) + " items (errno " + std::to_string(clearing.firstError) + ")");
    else
        exportLog().info("Player checked under " + root.string() + counts + ": execute bits restored on " +
                         std::to_string(clearing.fixed) + ".");
    if (clearing.notKept > 0)
        exportLog().info("The file system under " + root.string() + " keeps no execute bits on " +
                         std::to_string(clearing.notKept) + " player files; the launcher starts the player anyway.");
    return clearing;
}

QuarantineRemoval restoreExecuteBits(const Path& path)
{
    struct stat facts {};
    // lstat describes a link itself, not its target, so links drop out at the regular file test
    // below.
    if (::lstat(path.c_str(), &facts) != 0)
        return {QuarantineRemoval::Kind::refused, errno};
    if (!S_ISREG(facts.st_mode) || !startsLikeProgram(path))
        return {};
    // Shifting the read bits right by two puts them on the execute bits: 0644 gives 0755, and 0640
    // gives 0750. No one gains execution without having read access.
    const mode_t wanted = facts.st_mode | ((facts.st_mode & 0444) >> 2);
    if ((facts.st_mode & 07777) == (wanted & 07777))
        return {};
    if (::chmod(path.c_str(), wanted & 07777) != 0) {
        // FAT and exFAT refuse modes they cannot store.
        if (errno == EPERM || errno == ENOTSUP)
            return {QuarantineRemoval::Kind::notKept};
        return {QuarantineRemoval::Kind::refused, errno};
    }
    // A file system may accept chmod and still not store the mode, so the result is read back
    // before it is reported as fixed.
    if (::lstat(path.c_str(), &facts) != 0 || (facts.st_mode & 07777) != (wanted & 07777))
        return {QuarantineRemoval::Kind::notKept};
    return {QuarantineRemoval::Kind::removed};
}

bool isPlayerItem(const Path& bundle, const Path& item, const std::string& entryName)
{
    // Worked out from the path text alone, without touching the disk. The bundle root gives "."
    // and is not a player item.
    const Path relative = item.lexically_relative(bundle);
    if (relative.empty() || relative == ".")
        return false;
    // Only the first component counts, so a file deeper down that shares the entry's name is not
    // matched by it.
    const std::string first = relative.begin()->string();
    return first == engine::BundleFormat::playerDirectory || (!entryName.empty() && first == entryName);
}

QuarantineClearing clearBundle(const Path& bundle, const std::string& entryName)
{
    return clearRecursively(bundle, [&](const Path& item) {
        // Items outside the player report absent: they are counted but left untouched.
        return isPlayerItem(bundle, item, entryName) ? restoreExecuteBits(item) : QuarantineRemoval{};
    });
}

} // namespace orvella::Quarantine
