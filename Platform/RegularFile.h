#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace platform {

// A regular file opened for reading; the descriptor closes with the object. The type is checked
// on the open descriptor, so a FIFO, device or folder put in a file's place is refused (never
// blocked on: the open does not wait for a FIFO's writer) and cannot be swapped in after a check.
// A symbolic link is followed, as for every reader of photos and bundles.
class RegularFile {
public:
    // Errors: the open's own, or invalid_argument when the path names anything but a regular file.
    static RegularFile open(const std::filesystem::path& file, std::error_code& error);

    RegularFile() = default;
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    bool isOpen() const { return m_descriptor >= 0; }
    int descriptor() const { return m_descriptor; }
    // The size when it was opened.
    std::uint64_t size() const { return m_size; }

private:
    RegularFile(int descriptor, std::uint64_t size) : m_descriptor(descriptor), m_size(size) {}

    int m_descriptor = -1;
    std::uint64_t m_size = 0;
};

} // namespace platform
