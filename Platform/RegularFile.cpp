/*
 * Opens a path for reading and hands out the descriptor only once fstat on it shows a regular
 * file. Every failure fills the error and returns an object that is not open. Moves pass the
 * descriptor on, so one object at a time is left to close it.
 */
#include "Platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

RegularFile RegularFile::open(const std::filesystem::path& file, std::error_code& error)
{
    error.clear();
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        error = {errno, std::generic_category()};
        return {};
    }
    struct stat info {};
    // errno is stored here, before close can overwrite it.
    if (::fstat(descriptor, &info) != 0)
        error = {errno, std::generic_category()};
    else if (!S_ISREG(info.st_mode))
        error = std::make_error_code(std::errc::invalid_argument);
    if (error) {
        ::close(descriptor);
        return {};
    }
    return {descriptor, static_cast<std::uint64_t>(info.st_size)};
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1)), m_size(std::exchange(other.m_size, 0))
{
}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept
{
    // Without this check a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

RegularFile::~RegularFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

} // namespace platform
