/*
 * Writes new files and folders at the destination with POSIX calls and throws on failure, telling
 * a bad source from a bad target. Both file writers get their descriptor from createTarget, send
 * bytes through writeAll and finish with closeChecked, so an error that shows only at close still
 * counts. A throw midway leaves the partial target in place; removing it falls to the caller.
 */
#include "DisplayEngine/Bundle/BundleWriterFiles.h"

#include "DisplayEngine/Bundle/BundleWriteError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace engine::BundleWriter {
namespace fs = std::filesystem;

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

// Closes on every way out; a close that reports an error is checked by `closeChecked`.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    std::error_code closeChecked()
    {
        const int fd = m_fd;
        // Cleared before the close so the destructor cannot close the same number twice, when it
        // may already belong to another file. An interrupted close counts as done, since Linux has
        // released the descriptor by then.
        m_fd = -1;
        return ::close(fd) == 0 || errno == EINTR ? std::error_code() : lastError();
    }

private:
    int m_fd;
};

std::error_code writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        if (written == 0)
            return std::make_error_code(std::errc::io_error);
        // A short write is no error: if 4 of 10 bytes went out, the next round offers the other 6.
        data.remove_prefix(std::size_t(written));
    }
    return {};
}

// A new file at the target, a file already there removed first (a link itself, never what it names).
int createTarget(const fs::path& target, mode_t mode)
{
    std::error_code error;
    // A dangling link counts as present here and is removed; O_EXCL below would refuse to open
    // over it.
    if (fs::symlink_status(target, error).type() != fs::file_type::not_found) {
        fs::remove(target, error);
        throwIfFailed(error, target);
    }
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0)
        throwIfFailed(lastError(), target);
    return fd;
}

} // namespace

fs::path makeFolderIn(const fs::path& folder, const std::string& relative)
{
    fs::path current = folder;
    for (const auto& part : fs::path(relative)) {
        current /= part;
        if (::mkdir(current.c_str(), 0755) == 0)
            continue;
        // Kept at once, because the status call below may change errno. A directory already there
        // is accepted, a link to one is not.
        const std::error_code error = lastError();
        std::error_code ignored;
        if (error != std::errc::file_exists || fs::symlink_status(current, ignored).type() != fs::file_type::directory)
            throwIfFailed(error == std::errc::file_exists ? std::make_error_code(std::errc::not_a_directory) : error,
                          current);
    }
    return current;
}

void writeNewFile(const fs::path& file, std::string_view bytes)
{
    Descriptor target(createTarget(file, 0644));
    throwIfFailed(writeAll(target.get(), bytes), file);
    throwIfFailed(target.closeChecked(), file);
}

std::int64_t copyFileChecked(const fs::path& source, const fs::path& target, const BytesCopied& progress)
{
    Descriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (from.get() < 0 || ::fstat(from.get(), &status) != 0)
        throw SourceReadError(describeFileError(lastError(), source));
    if (!S_ISREG(status.st_mode))
        throw SourceReadError(describeFileError(std::make_error_code(std::errc::invalid_argument), source));
    // Made only after the source has opened and proved a regular file, so a bad source costs no
    // existing target.
    Descriptor to(createTarget(target, status.st_mode & 0777));
    constexpr std::size_t chunk = 1 << 20;
    const auto buffer = std::make_unique<char[]>(chunk);
    std::int64_t copied = 0;
    for (;;) {
        // A 2.5 MiB file read in full chunks gives 1 MiB, 1 MiB and 512 KiB, then 0 to end; an
        // empty file never calls progress.
        const ssize_t got = ::read(from.get(), buffer.get(), chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw SourceReadError(describeFileError(lastError(), source));
        }
        if (got == 0)
            break;
        throwIfFailed(writeAll(to.get(), std::string_view(buffer.get(), std::size_t(got))), target);
        copied += got;
        if (progress)
            progress(got);
    }
    throwIfFailed(to.closeChecked(), target);
    return copied;
}

} // namespace engine::BundleWriter
