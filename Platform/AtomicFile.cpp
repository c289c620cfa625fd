/*
 * Replaces files whole and reads regular files up to a byte limit, giving file errors back as
 * error codes. A write fills a hidden temporary beside the target, flushes it, renames it and then
 * flushes the folder. That order matters: a rename that reached the disk before the data could
 * leave the target's name on a partial file. Writer and cleanup share one form of temporary name,
 * so the two must change together. Both readers use one loop that either refuses or cuts what is
 * over the limit.
 */
#include "Platform/AtomicFile.h"

#include "Platform/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
std::error_code lastError() { return {errno, std::generic_category()}; }

constexpr std::string_view temporaryMark = ".tmp-";

// For "photos/a.json" and 7 this gives "photos/.a.json.tmp-7". It stays in the target's folder
// because a rename cannot cross file systems.
std::filesystem::path temporaryFor(const std::filesystem::path& file, unsigned number)
{
    // Built by appending: GCC 12 at -O3 takes `"." + std::string` for an overlapping copy.
    std::string name = ".";
    name += file.filename().string();
    name += temporaryMark;
    name += std::to_string(number);
    return file.parent_path() / name;
}

// ".<name>.tmp-<digits>", as temporaryFor makes them.
bool isOurTemporary(const std::string& name)
{
    // The last mark counts, so a target whose own name holds the mark is still recognised:
    // ".x.tmp-1.tmp-22" leaves the digits "22". A mark before position 2 is refused, as no file
    // name would stand between the dot and the mark.
    const auto mark = name.rfind(temporaryMark);
    if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2)
        return false;
    const auto digits = std::string_view(name).substr(mark + temporaryMark.size());
    return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One write may take only part of the data: if 4 of 10 bytes go, the next round offers the other
// 6. A call interrupted by a signal is tried again.
bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}
} // namespace

std::error_code writeFileAtomically(const std::filesystem::path& file, std::string_view contents,
                                    MissingFolder missing)
{
    std::error_code ec;
    const auto folder = file.parent_path();
    if (!folder.empty() && missing == MissingFolder::create)
        std::filesystem::create_directories(folder, ec);
    // A failure to create the folder is dropped here; if the folder is really missing, the open
    // below fails and reports it.
    ec.clear();

    std::random_device random;
    const auto temp = temporaryFor(file, random());
    // O_EXCL makes a name already in use an error, so a temporary of another write is not
    // overwritten.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return lastError();
    if (!writeAll(fd, contents) || ::fsync(fd) != 0) {
        // Taken before close and unlink, since either may overwrite errno.
        const auto error = lastError();
        ::close(fd);
        ::unlink(temp.c_str());
        return error;
    }
    // close can still report a failed write. The rename is then skipped, and the target keeps its
    // old contents.
    if (::close(fd) != 0 || ::rename(temp.c_str(), file.c_str()) != 0) {
        const auto error = lastError();
        ::unlink(temp.c_str());
        return error;
    }
    // The rename lives in the folder: until the folder is on disk, a power cut may undo it.
    return syncFolder(folder.empty() ? std::filesystem::path(".") : folder);
}

namespace {
// Opens for reading only, so a read-only folder or file can still be flushed.
template<typename Sync>
std::error_code syncThrough(const std::filesystem::path& path, int flags, Sync sync)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0)
        return lastError();
    const int result = sync(fd);
    // errno is read before close can change it. EINVAL passes as success for both callers, syncfs
    // included.
    const auto error = result == 0 || errno == EINVAL ? std::error_code() : lastError();
    ::close(fd);
    return error;
}
} // namespace

std::error_code syncFolder(const std::filesystem::path& folder)
{
    return syncThrough(folder, O_DIRECTORY, [](int fd) { return ::fsync(fd); });
}

std::error_code syncFileSystem(const std::filesystem::path& path)
{
    return syncThrough(path, 0, [](int fd) { return ::syncfs(fd); });
}

std::size_t removeLeftoverTemporaries(const std::filesystem::path& folder)
{
    std::size_t removed = 0;
    std::error_code error;
    // The increment takes an error code because `++` would throw. An unreadable folder ends the
    // walk with the count so far, while an entry that cannot be removed is just not counted.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code ignored;
        if (isOurTemporary(entry->path().filename().string()) && entry->is_regular_file(ignored)
            && std::filesystem::remove(entry->path(), ignored))
            ++removed;
    }
    return removed;
}

namespace {
enum class Overflow { refuse, truncate };

// `out` keeps its old contents when the file cannot be opened or is too large from the start; an
// error later on leaves in it what was read until then.
std::error_code readRegularFile(const std::filesystem::path& file, std::size_t maxBytes, Overflow overflow,
                                std::string& out)
{
    std::error_code error;
    const auto opened = RegularFile::open(file, error);
    if (error)
        return error;
    if (overflow == Overflow::refuse && opened.size() > maxBytes)
        return std::make_error_code(std::errc::file_too_large);
    out.clear();
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(maxBytes, opened.size())));
    char buffer[65536];
    // Refusing reads on to the end of the file, so that growth after the size check is noticed.
    // Truncating stops at the limit: with 100000 allowed, it asks for 65536 bytes and, if all
    // come, then for 34464.
    while (overflow == Overflow::refuse || out.size() < maxBytes) {
        const std::size_t wanted = overflow == Overflow::refuse
            ? sizeof buffer : std::min(sizeof buffer, maxBytes - out.size());
        const ssize_t got = ::read(opened.descriptor(), buffer, wanted);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        if (got == 0)
            break;
        if (out.size() + static_cast<std::size_t>(got) > maxBytes)
            return std::make_error_code(std::errc::file_too_large);
        out.append(buffer, static_cast<std::size_t>(got));
    }
    return {};
}
} // namespace

std::error_code readFileBounded(const std::filesystem::path& file, std::size_t maxBytes, std::string& out)
{
    return readRegularFile(file, maxBytes, Overflow::refuse, out);
}

std::error_code readFilePrefix(const std::filesystem::path& file, std::size_t maxBytes, std::string& out)
{
    return readRegularFile(file, maxBytes, Overflow::truncate, out);
}

} // namespace platform
