#include "Platform/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
std::error_code lastError() { return {errno, std::generic_category()}; }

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

std::error_code writeFileAtomically(const std::filesystem::path& file, std::string_view contents)
{
    std::error_code ec;
    const auto folder = file.parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    ec.clear();

    std::random_device random;
    const auto temp = file.parent_path() /
        ("." + file.filename().string() + ".tmp-" + std::to_string(random()));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return lastError();
    if (!writeAll(fd, contents) || ::fsync(fd) != 0) {
        const auto error = lastError();
        ::close(fd);
        ::unlink(temp.c_str());
        return error;
    }
    if (::close(fd) != 0 || ::rename(temp.c_str(), file.c_str()) != 0) {
        const auto error = lastError();
        ::unlink(temp.c_str());
        return error;
    }
    return {};
}

namespace {
enum class Overflow { refuse, truncate };

std::error_code readRegularFile(const std::filesystem::path& file, std::size_t maxBytes, Overflow overflow,
                                std::string& out)
{
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below anyway.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return lastError();
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::make_error_code(std::errc::invalid_argument);
    }
    if (overflow == Overflow::refuse && static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        ::close(fd);
        return std::make_error_code(std::errc::file_too_large);
    }
    out.clear();
    out.reserve(std::min<std::size_t>(maxBytes, static_cast<std::size_t>(info.st_size)));
    char buffer[65536];
    while (overflow == Overflow::refuse || out.size() < maxBytes) {
        const std::size_t wanted = overflow == Overflow::refuse
            ? sizeof buffer : std::min(sizeof buffer, maxBytes - out.size());
        const ssize_t got = ::read(fd, buffer, wanted);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const auto error = lastError();
            ::close(fd);
            return error;
        }
        if (got == 0)
            break;
        if (out.size() + static_cast<std::size_t>(got) > maxBytes) {
            ::close(fd);
            return std::make_error_code(std::errc::file_too_large);
        }
        out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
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
