#include "Platform/ResidentCode.h"

#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform::ResidentCode {

namespace {

std::atomic<bool> following{false};
std::atomic<dev_t> followedDevice{0};

std::mutex& passLock()
{
    static std::mutex lock;
    return lock;
}

std::uintptr_t pageSize()
{
    static const auto size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// Reads the process's own memory without the risk of a fault: a page that cannot be read
// (its file is gone) makes the call fail instead of raising SIGBUS.
bool readOwnMemory(void* into, std::uintptr_t from, std::size_t length)
{
    auto* target = static_cast<char*>(into);
    while (length > 0) {
        iovec local{target, length};
        iovec remote{reinterpret_cast<void*>(from), length};
        const auto read = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
        if (read <= 0)
            return false;
        const auto done = static_cast<std::size_t>(read);
        target += done;
        from += done;
        length -= done;
    }
    return true;
}

// Brings the range into the page cache before the loader's lock is taken, so that the copy
// made under the lock runs at memory speed.
bool prefetch(std::uintptr_t low, std::uintptr_t high)
{
    static constexpr std::size_t chunk = std::size_t{1} << 20;
    std::vector<char> scratch(chunk);
    for (auto at = low; at < high; at += chunk) {
        if (!readOwnMemory(scratch.data(), at, std::min<std::size_t>(chunk, high - at)))
            return false;
    }
    return true;
}

struct Mapping {
    std::uintptr_t low = 0;
    std::uintptr_t high = 0;
    std::string permissions;
};

// The mappings of files on the followed file system inside [low, high).
std::vector<Mapping> followedMappings(std::uintptr_t low, std::uintptr_t high, dev_t device)
{
    std::vector<Mapping> found;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, permissions, offset, deviceText;
        unsigned long long inode = 0;
        fields >> range >> permissions >> offset >> deviceText >> inode;
        const auto dash = range.find('-');
        const auto colon = deviceText.find(':');
        if (!fields || inode == 0 || dash == std::string::npos || colon == std::string::npos)
            continue;
        const auto start = static_cast<std::uintptr_t>(std::stoull(range.substr(0, dash), nullptr, 16));
        const auto end = static_cast<std::uintptr_t>(std::stoull(range.substr(dash + 1), nullptr, 16));
        const auto major = static_cast<unsigned>(std::stoul(deviceText.substr(0, colon), nullptr, 16));
        const auto minor = static_cast<unsigned>(std::stoul(deviceText.substr(colon + 1), nullptr, 16));
        if (start >= low && end <= high && makedev(major, minor) == device)
            found.push_back({start, end, permissions});
    }
    return found;
}

int protectionOf(const std::string& permissions)
{
    int protection = PROT_NONE;
    if (permissions.size() > 2) {
        protection |= permissions[0] == 'r' ? PROT_READ : 0;
        protection |= permissions[1] == 'w' ? PROT_WRITE : 0;
        protection |= permissions[2] == 'x' ? PROT_EXEC : 0;
    }
    return protection;
}

// Writes each page without changing it: the kernel gives the process its own copy of every
// page still backed by the file. Other threads may write there at the same time, so the write
// is one atomic instruction that keeps their value.
bool ownWritablePages(const Mapping& mapping)
{
    char probe = 0;
    for (auto at = mapping.low; at < mapping.high; at += pageSize()) {
        if (!readOwnMemory(&probe, at, 1))
            return false;
        auto* byte = reinterpret_cast<unsigned char*>(at);
#if defined(__x86_64__) || defined(__i386__)
        asm volatile("lock orb $0, %0" : "+m"(*byte) : : "memory");
#else
        __atomic_fetch_or(byte, static_cast<unsigned char>(0), __ATOMIC_SEQ_CST);
#endif
    }
    return true;
}

// Nothing writes to a read-only mapping: a copy of it, made read-only or executable again,
// takes its place in one step, at the same addresses.
bool replaceWithCopy(const Mapping& mapping)
{
    const auto length = mapping.high - mapping.low;
    void* copy = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (copy == MAP_FAILED)
        return false;
    if (!readOwnMemory(copy, mapping.low, length) || ::mprotect(copy, length, protectionOf(mapping.permissions)) != 0
        || ::mremap(copy, length, length, MREMAP_MAYMOVE | MREMAP_FIXED, reinterpret_cast<void*>(mapping.low))
            == MAP_FAILED) {
        ::munmap(copy, length);
        return false;
    }
    return true;
}

// A gap that nothing may touch still holds the file open on the stick: memory of nobody's
// takes its place.
bool releaseGap(const Mapping& mapping)
{
    return ::mmap(reinterpret_cast<void*>(mapping.low), mapping.high - mapping.low, PROT_NONE,
                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0)
        != MAP_FAILED;
}

struct LoadedObject {
    std::uintptr_t base = 0;
    std::string name;
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> segments;
};

std::vector<LoadedObject> loadedObjects()
{
    std::vector<LoadedObject> objects;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& list = *static_cast<std::vector<LoadedObject>*>(data);
            LoadedObject object{info->dlpi_addr, info->dlpi_name ? info->dlpi_name : "", {}};
            for (ElfW(Half) index = 0; index < info->dlpi_phnum; ++index) {
                const auto& header = info->dlpi_phdr[index];
                if (header.p_type != PT_LOAD || header.p_memsz == 0)
                    continue;
                const auto start = (info->dlpi_addr + header.p_vaddr) & ~(pageSize() - 1);
                const auto end = (info->dlpi_addr + header.p_vaddr + header.p_memsz + pageSize() - 1) & ~(pageSize() - 1);
                object.segments.emplace_back(start, end);
            }
            if (!object.segments.empty())
                list.push_back(std::move(object));
            return 0;
        },
        &objects);
    return objects;
}

struct Pass {
    const LoadedObject* object;
    dev_t device;
    Summary* summary;
};

// Runs while the loader holds its list: the object cannot be unloaded, nor its addresses
// given to anything else, until the copy is done.
void ownObject(const LoadedObject& object, dev_t device, Summary& summary)
{
    Pass request{&object, device, &summary};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& pass = *static_cast<Pass*>(data);
            if (info->dlpi_addr != pass.object->base || (info->dlpi_name ? info->dlpi_name : "") != pass.object->name)
                return 0;
            // The whole span, with the gaps the loader keeps between the segments.
            const auto low = pass.object->segments.front().first;
            const auto high = pass.object->segments.back().second;
            for (const auto& mapping : followedMappings(low, high, pass.device)) {
                const int protection = protectionOf(mapping.permissions);
                const bool owned = protection == PROT_NONE                                          ? releaseGap(mapping)
                    : mapping.permissions.size() > 3 && mapping.permissions[3] == 's'               ? false
                    : (protection & PROT_WRITE) != 0                                                ? ownWritablePages(mapping)
                                                                                                    : replaceWithCopy(mapping);
                if (owned) {
                    ++pass.summary->mappings;
                    pass.summary->bytes += protection == PROT_NONE ? 0 : mapping.high - mapping.low;
                } else {
                    pass.summary->complete = false;
                }
            }
            return 1;
        },
        &request);
}

} // namespace

void follow(const std::optional<std::filesystem::path>& folder)
{
    struct stat status {};
    if (folder && ::stat(folder->c_str(), &status) == 0) {
        followedDevice = status.st_dev;
        following = true;
    } else {
        following = false;
    }
}

bool isFollowing() { return following; }

Summary keep()
{
    Summary summary;
    if (!following)
        return summary;
    std::lock_guard guard(passLock());
    const dev_t device = followedDevice;
    // Once copied, an object's mappings no longer name the stick, so a later pass skips it;
    // remembering the ones done spares it the read-ahead.
    // Never destroyed: the pass may run on its thread while the process ends.
    static auto& done = *new std::set<std::pair<std::uintptr_t, std::string>>;
    for (const auto& object : loadedObjects()) {
        const auto key = std::make_pair(object.base, object.name);
        if (done.contains(key))
            continue;
        bool readable = true;
        for (const auto& [low, high] : object.segments) {
            if (!followedMappings(low, high, device).empty())
                readable = readable && prefetch(low, high);
        }
        if (!readable) {
            summary.complete = false;
            continue;
        }
        const bool wasComplete = summary.complete;
        summary.complete = true;
        ownObject(object, device, summary);
        if (summary.complete)
            done.insert(key);
        summary.complete = summary.complete && wasComplete;
    }
    return summary;
}

void keepFromNowOn(std::function<void(const Summary&)> passed)
{
    std::thread([passed = std::move(passed)] {
        unsigned long long seen = 0;
        for (;;) {
            // The loader counts every object it has loaded; a pass only when that moved.
            unsigned long long loaded = 0;
            ::dl_iterate_phdr(
                [](dl_phdr_info* info, std::size_t size, void* data) {
                    if (size >= offsetof(dl_phdr_info, dlpi_subs))
                        *static_cast<unsigned long long*>(data) = info->dlpi_adds;
                    return 1;
                },
                &loaded);
            if (loaded != seen) {
                seen = loaded;
                const auto summary = keep();
                if (passed && summary.mappings > 0)
                    passed(summary);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    }).detach();
}

} // namespace platform::ResidentCode
