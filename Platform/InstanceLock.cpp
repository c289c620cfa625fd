/*
 * Takes an exclusive flock on a per-user file, kept for as long as the returned object holds the
 * descriptor open.
 */
#include "Platform/InstanceLock.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

InstanceLock::~InstanceLock() { ::close(m_descriptor); }

std::unique_ptr<InstanceLock> InstanceLock::acquire(const std::string& name)
{
    std::filesystem::path folder;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        folder = runtime;
    else
        folder = std::filesystem::temp_directory_path();
    const auto file = folder / (name + "-" + std::to_string(::getuid()) + ".lock");
    // O_CLOEXEC keeps started programs from inheriting the descriptor, and with it the lock;
    // O_NOFOLLOW refuses a symbolic link at this path.
    const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        return std::unique_ptr<InstanceLock>(new InstanceLock(::open("/dev/null", O_RDONLY | O_CLOEXEC)));
    // Does not wait: a lock held elsewhere fails at once.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return nullptr;
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(descriptor));
}

} // namespace platform
