#include "Platform/Hashing.h"

#include "Platform/LibraryOnDemand.h"
#include "Platform/RegularFile.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <mutex>
#include <type_traits>

namespace platform {

namespace {
// OpenSSL is loaded at the first digest of a stream rather than at the program's start: the
// player never streams one, and every library loaded at its start is read from the stick before
// its first photo. Null when it cannot be loaded; looked for again at the next digest then, as
// the stick may be back.
struct Crypto {
    decltype(&::EVP_MD_CTX_new) newContext = nullptr;
    decltype(&::EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&::EVP_sha256) sha256 = nullptr;
    decltype(&::EVP_DigestInit_ex) init = nullptr;
    decltype(&::EVP_DigestUpdate) update = nullptr;
    decltype(&::EVP_DigestFinal_ex) finish = nullptr;
};

const Crypto* crypto()
{
    // Never destroyed, as the library: a worker may still hash while the process ends.
    static auto* lock = new std::mutex;
    static const auto* library = new LibraryOnDemand({"libcrypto.so." + std::to_string(OPENSSL_SHLIB_VERSION)});
    static const Crypto* found = nullptr;
    std::lock_guard guard(*lock);
    if (found || library->missing())
        return found;
    auto* functions = new Crypto;
    const auto resolve = [](auto& function, const char* name) {
        function = library->function<std::remove_reference_t<decltype(function)>>(0, name);
        return function != nullptr;
    };
    if (resolve(functions->newContext, "EVP_MD_CTX_new") && resolve(functions->freeContext, "EVP_MD_CTX_free")
        && resolve(functions->sha256, "EVP_sha256") && resolve(functions->init, "EVP_DigestInit_ex")
        && resolve(functions->update, "EVP_DigestUpdate") && resolve(functions->finish, "EVP_DigestFinal_ex"))
        found = functions;
    else
        delete functions;
    return found;
}
} // namespace

struct Sha256::Context {
    const Crypto* crypto = nullptr;
    EVP_MD_CTX* context = nullptr;
};

Sha256::Sha256() : m_context(std::make_unique<Context>())
{
    m_context->crypto = crypto();
    const Crypto* const functions = m_context->crypto;
    if (!functions)
        throw std::runtime_error("SHA-256 is not available");
    m_context->context = functions->newContext();
    if (!m_context->context || functions->init(m_context->context, functions->sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

Sha256::~Sha256() { m_context->crypto->freeContext(m_context->context); }

void Sha256::update(const void* data, std::size_t size)
{
    if (size > 0)
        m_context->crypto->update(m_context->context, data, size);
}

Sha256Digest Sha256::finish()
{
    const Crypto* const functions = m_context->crypto;
    Sha256Digest digest{};
    unsigned int length = 0;
    functions->finish(m_context->context, digest.data(), &length);
    functions->init(m_context->context, functions->sha256(), nullptr);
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
    // No digest rather than an exception on a worker: the library may not load.
    if (!crypto())
        return std::nullopt;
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
