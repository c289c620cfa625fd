#include "Platform/LibraryOnDemand.h"

#include "Platform/AtomicFile.h"
#include "Platform/ResidentCode.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace platform {

namespace {
std::mutex& openLock()
{
    static std::mutex lock;
    return lock;
}

std::optional<std::filesystem::path>& folder()
{
    // Never destroyed, as `opened`: a worker may load a library until exit.
    static auto* named = new std::optional<std::filesystem::path>;
    return *named;
}

// The sonames an ELF image names as needed, read from its dynamic section.
std::vector<std::string> neededBy(const std::string& image)
{
    std::vector<std::string> needed;
    Elf64_Ehdr header{};
    if (image.size() < sizeof header || image.compare(0, SELFMAG, ELFMAG) != 0)
        return needed;
    std::memcpy(&header, image.data(), sizeof header);
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr)
        || header.e_phoff > image.size() || header.e_phnum * sizeof(Elf64_Phdr) > image.size() - header.e_phoff)
        return needed;
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    std::memcpy(segments.data(), image.data() + header.e_phoff, segments.size() * sizeof(Elf64_Phdr));
    const auto offsetOf = [&](Elf64_Addr address) -> std::optional<std::size_t> {
        for (const auto& segment : segments) {
            if (segment.p_type == PT_LOAD && address >= segment.p_vaddr && address - segment.p_vaddr < segment.p_filesz)
                return address - segment.p_vaddr + segment.p_offset;
        }
        return std::nullopt;
    };
    for (const auto& segment : segments) {
        if (segment.p_type != PT_DYNAMIC || segment.p_offset > image.size() || segment.p_filesz > image.size() - segment.p_offset)
            continue;
        std::vector<Elf64_Dyn> entries(segment.p_filesz / sizeof(Elf64_Dyn));
        std::memcpy(entries.data(), image.data() + segment.p_offset, entries.size() * sizeof(Elf64_Dyn));
        std::optional<std::size_t> strings;
        for (const auto& entry : entries) {
            if (entry.d_tag == DT_STRTAB)
                strings = offsetOf(entry.d_un.d_ptr);
        }
        for (const auto& entry : entries) {
            if (entry.d_tag == DT_NULL || !strings)
                break;
            if (entry.d_tag == DT_NEEDED && *strings + entry.d_un.d_val < image.size())
                needed.emplace_back(image.c_str() + *strings + entry.d_un.d_val);
        }
    }
    return needed;
}

// The names, without their folders, of everything the process has loaded.
std::set<std::string> loadedNames()
{
    std::set<std::string> names;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<std::set<std::string>*>(data)->insert(std::filesystem::path(info->dlpi_name).filename().string());
            return 0;
        },
        &names);
    return names;
}

// The loader holds its lock while it reads, maps and relocates a library, and the main thread
// takes that lock too (a symbol bound at its first call, a thread started): a stick that stalls
// under it would stop the screens. So the library of the folder, and each library it needs from
// there that is not loaded yet (those first), is read here, then loaded from a copy in memory,
// which the loader reads at memory speed. Null, with the reason, when that cannot be done.
void* openFromMemory(const std::filesystem::path& in, const std::string& name, std::set<std::string>& under,
                     std::string& why, bool& unreadable)
{
    // Kept, with their descriptors open: the loader knows each by its descriptor's path, which a
    // later descriptor of the same number would otherwise seem to name.
    static auto& opened = *new std::map<std::string, void*>;
    if (const auto found = opened.find(name); found != opened.end())
        return found->second;
    // Loaded already, by this path: the loader finds it by its name and reads nothing.
    if (loadedNames().contains(name))
        return ::dlopen((in / name).c_str(), RTLD_NOW | RTLD_LOCAL);
    std::string image;
    if (readFilePrefix(in / name, std::size_t{1} << 30, image)) {
        why = "cannot read " + (in / name).string();
        unreadable = true;
        return nullptr;
    }
    under.insert(name);
    const auto loaded = loadedNames();
    for (const auto& dependency : neededBy(image)) {
        std::error_code error;
        if (loaded.contains(dependency) || opened.contains(dependency) || under.contains(dependency)
            || !std::filesystem::is_regular_file(in / dependency, error))
            continue;
        if (!openFromMemory(in, dependency, under, why, unreadable))
            return nullptr;
    }
    const int memory = ::memfd_create(name.c_str(), MFD_CLOEXEC);
    if (memory < 0) {
        why = "no memory file for " + name;
        return nullptr;
    }
    for (std::size_t written = 0; written < image.size();) {
        const auto count = ::write(memory, image.data() + written, image.size() - written);
        if (count <= 0) {
            ::close(memory);
            why = "cannot copy " + name + " into memory";
            return nullptr;
        }
        written += static_cast<std::size_t>(count);
    }
    void* handle = ::dlopen(("/proc/self/fd/" + std::to_string(memory)).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        why = "cannot load " + name + " from memory" + (reason ? std::string(": ") + reason : std::string());
        ::close(memory);
        return nullptr;
    }
    opened.emplace(name, handle);
    return handle;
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
    m_missing.reset();
    m_handles.clear();
    bool unreadable = false;
    for (const auto& name : m_sonames) {
        void* handle = nullptr;
        if (folder()) {
            std::set<std::string> under;
            std::string why;
            handle = openFromMemory(*folder(), name, under, why, unreadable);
        }
        // Where memory cannot hold code (no /proc, or memory files may not run), the file itself.
        const std::string file = folder() ? (*folder() / name).string() : name;
        if (!handle)
            handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* reason = ::dlerror();
            m_missing = "cannot load " + file + (reason ? std::string(": ") + reason : std::string());
            break;
        }
        m_handles.push_back(handle);
    }
    // A library that could not be read (a stick pulled as it was read) is read again at the next
    // asking, since the stick may be back; one the loader refused stays refused.
    m_opened = !(m_missing && unreadable);
    // Whatever was still read from where the program lies is from now on the process's own.
    if (!m_missing)
        ResidentCode::keep();
}

std::optional<std::string> LibraryOnDemand::missing() const
{
    open();
    std::lock_guard guard(openLock());
    return m_missing;
}

void* LibraryOnDemand::symbol(std::size_t library, const char* name) const
{
    if (missing() || library >= m_handles.size())
        return nullptr;
    return ::dlsym(m_handles[library], name);
}

} // namespace platform
