#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Incremental SHA-256 over OpenSSL's EVP interface.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* data, std::size_t size);
    void update(std::string_view data) { update(data.data(), data.size()); }
    Sha256Digest finish();

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

Sha256Digest sha256(std::string_view data);
std::string lowercaseHex(const std::uint8_t* bytes, std::size_t size);
std::string lowercaseHex(const Sha256Digest& digest);
std::string sha256Hex(std::string_view data);

struct FileDigest {
    Sha256Digest digest{};
    std::uint64_t size = 0;
};

// Streams a regular file in 1 MiB chunks. Anything but a regular file (a FIFO, a device,
// a folder) is refused without reading. Stops early, answering nothing, when cancel is set.
std::optional<FileDigest> sha256File(const std::filesystem::path& file,
                                     const std::atomic<bool>* cancel = nullptr);
// The same over an open file, from its first byte whatever its offset, leaving the offset alone.
std::optional<FileDigest> sha256Descriptor(int descriptor, const std::atomic<bool>* cancel = nullptr);

} // namespace platform
