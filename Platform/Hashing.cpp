#include "Platform/Hashing.h"

#include "Platform/RegularFile.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>

namespace platform {

struct Sha256::Context {
    EVP_MD_CTX* context = nullptr;
};

Sha256::Sha256() : m_context(std::make_unique<Context>())
{
    m_context->context = EVP_MD_CTX_new();
    if (!m_context->context || EVP_DigestInit_ex(m_context->context, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

Sha256::~Sha256() { EVP_MD_CTX_free(m_context->context); }

void Sha256::update(const void* data, std::size_t size)
{
    if (size > 0)
        EVP_DigestUpdate(m_context->context, data, size);
}

Sha256Digest Sha256::finish()
{
    Sha256Digest digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context->context, digest.data(), &length);
    EVP_DigestInit_ex(m_context->context, EVP_sha256(), nullptr);
    return digest;
}

// Qt's own code, which the program has loaded already: OpenSSL's first digest sets up all its
// algorithms, and the player names its resume record before its first photo, when every page it
// touches is read from a slow stick.
Sha256Digest sha256(std::string_view data)
{
    const QByteArray digest = QCryptographicHash::hash(QByteArrayView(data.data(), static_cast<qsizetype>(data.size())),
                                                       QCryptographicHash::Sha256);
    Sha256Digest result{};
    std::memcpy(result.data(), digest.constData(), result.size());
    return result;
}

std::string lowercaseHex(const std::uint8_t* bytes, std::size_t size)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(size * 2, '0');
    for (std::size_t i = 0; i < size; ++i) {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 0x0f];
    }
    return text;
}

std::string lowercaseHex(const Sha256Digest& digest) { return lowercaseHex(digest.data(), digest.size()); }

std::string sha256Hex(std::string_view data) { return lowercaseHex(sha256(data)); }

namespace {
// The digest of a regular file of the given size, open as fd.
std::optional<FileDigest> sha256Regular(int fd, std::uint64_t size, const std::atomic<bool>* cancel)
{
    constexpr std::size_t chunk = 1u << 20;
    // Read-ahead advice pays only on files of several chunks; on small ones it costs a call
    // as dear as the read.
    if (size > chunk)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // One buffer per thread, kept between files and never cleared: a bundle check hashes
    // thousands of small files on a few threads.
    thread_local const std::unique_ptr<unsigned char[]> buffer = std::make_unique_for_overwrite<unsigned char[]>(chunk);
    Sha256 hasher;
    FileDigest result;
    for (;;) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return std::nullopt;
        const ssize_t got = ::pread(fd, buffer.get(), chunk, off_t(result.size));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            break;
        hasher.update(buffer.get(), static_cast<std::size_t>(got));
        result.size += static_cast<std::uint64_t>(got);
    }
    result.digest = hasher.finish();
    return result;
}
} // namespace

std::optional<FileDigest> sha256File(const std::filesystem::path& file, const std::atomic<bool>* cancel)
{
    std::error_code error;
    const auto opened = RegularFile::open(file, error);
    if (error)
        return std::nullopt;
    return sha256Regular(opened.descriptor(), opened.size(), cancel);
}

std::optional<FileDigest> sha256Descriptor(int fd, const std::atomic<bool>* cancel)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return sha256Regular(fd, static_cast<std::uint64_t>(info.st_size), cancel);
}

} // namespace platform
