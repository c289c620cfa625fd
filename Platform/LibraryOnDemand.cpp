#include "Platform/LibraryOnDemand.h"

#include "Platform/ResidentCode.h"

#include <dlfcn.h>

#include <mutex>

namespace platform {

namespace {
std::mutex& openLock()
{
    static std::mutex lock;
    return lock;
}

std::optional<std::filesystem::path>& folder()
{
    static std::optional<std::filesystem::path> named;
    return named;
}
} // namespace

void LibraryOnDemand::setFolder(std::optional<std::filesystem::path> named)
{
    std::lock_guard guard(openLock());
    folder() = std::move(named);
}

LibraryOnDemand::LibraryOnDemand(std::vector<std::string> sonames) : m_sonames(std::move(sonames)) {}

void LibraryOnDemand::open() const
{
    std::lock_guard guard(openLock());
    if (m_opened)
        return;
    for (const auto& name : m_sonames) {
        const std::string file = folder() ? (*folder() / name).string() : name;
        void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* reason = ::dlerror();
            m_missing = "cannot load " + name + (reason ? std::string(": ") + reason : std::string());
            break;
        }
        m_handles.push_back(handle);
    }
    m_opened = true;
    // Their code was read from where the program lies; from now on it is the process's own.
    if (!m_missing)
        ResidentCode::keep();
}

const std::optional<std::string>& LibraryOnDemand::missing() const
{
    open();
    return m_missing;
}

void* LibraryOnDemand::symbol(std::size_t library, const char* name) const
{
    if (missing() || library >= m_handles.size())
        return nullptr;
    return ::dlsym(m_handles[library], name);
}

} // namespace platform
