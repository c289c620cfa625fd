/*
 * Stands in for the process's write, rename, remove, unlink and unlinkat: a call first asks
 * faultFor whether to fail, pretend success or stall, and otherwise goes on to the next
 * definition. faultFor gets the kind of call and a way to find its path, and picks a fault through
 * InjectedFileFaults::take under one lock. fsync and syncfs arrive by the hook set in the
 * constructor. One global pointer holds the installed object, so its constructor and destructor
 * bound the time in which faults apply.
 */
#include "support/InjectedFileFaults.h"

#include "support/SyncRecorder.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>
#include <optional>

namespace testing_support {
namespace {

std::mutex& faultsLock()
{
    static std::mutex lock;
    return lock;
}

std::atomic<InjectedFileFaults*>& currentFaults()
{
    static std::atomic<InjectedFileFaults*> faults = nullptr;
    return faults;
}

// Linux keeps a link for each open descriptor here, and reading it gives the path. readlink writes
// no terminator, so the returned length bounds the string; a failed read gives an empty path.
std::string pathOf(int descriptor)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    return length > 0 ? std::string(target, std::size_t(length)) : std::string();
}

// The error to answer with (0: pretend it worked), or nothing to let the call through.
std::optional<int> faultFor(InjectedFileFaults::Call call, const std::function<std::string()>& path)
{
    // Looked at before taking the lock, so a call with no faults installed costs neither a path
    // lookup nor a wait.
    if (!currentFaults().load(std::memory_order_acquire))
        return std::nullopt;
    const std::string named = path();
    std::chrono::milliseconds stall{0};
    {
        const std::lock_guard guard(faultsLock());
        // Read again under the lock, as the destructor may have cleared it meanwhile. take runs
        // the fault's matches while the lock is held, so a matches must not itself write, rename
        // or remove.
        InjectedFileFaults* faults = currentFaults().load();
        if (!faults)
            return std::nullopt;
        const auto* fault = faults->take(call, named);
        if (!fault)
            return std::nullopt;
        if (fault->stall.count() == 0)
            return fault->error;
        stall = fault->stall;
    }
    // Sleeps on a copy with the lock released: other threads' calls go on, and the fault may be
    // gone by the time this one wakes.
    std::this_thread::sleep_for(stall);
    return std::nullopt;
}

template<typename Function>
Function* nextDefinition(const char* name)
{
    // RTLD_NEXT searches past this definition; calling the function by its plain name would come
    // straight back here.
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

} // namespace

InjectedFileFaults::InjectedFileFaults(std::vector<Fault> faults)
    : m_faults(std::move(faults)), m_used(m_faults.size(), 0)
{
    {
        const std::lock_guard guard(faultsLock());
        currentFaults() = this;
    }
    // fsync and syncfs are the sync recorder's, which asks here.
    setSyncFault([](SyncRecorder::Kind kind, int descriptor) {
        return faultFor(kind == SyncRecorder::Kind::fsync ? Call::fsync : Call::syncfs,
                        [&] { return pathOf(descriptor); });
    });
}

InjectedFileFaults::~InjectedFileFaults()
{
    // The pointer is cleared under the lock, so a thread inside take finishes before the lists it
    // uses are destroyed.
    setSyncFault(nullptr);
    const std::lock_guard guard(faultsLock());
    currentFaults() = nullptr;
}

int InjectedFileFaults::injected() const
{
    const std::lock_guard guard(faultsLock());
    return m_injected;
}

// Changes the counters without locking, so the caller holds faultsLock. The first fitting fault in
// list order wins. With times at 2, its count goes from 0 to 2 and the third call falls to later
// faults. A stall uses up a turn and counts as injected too.
const InjectedFileFaults::Fault* InjectedFileFaults::take(Call call, const std::string& path)
{
    for (std::size_t index = 0; index < m_faults.size(); ++index) {
        const Fault& fault = m_faults[index];
        if (fault.call != call || (fault.times >= 0 && m_used[index] >= fault.times) || !fault.matches(path))
            continue;
        ++m_used[index];
        ++m_injected;
        return &fault;
    }
    return nullptr;
}

} // namespace testing_support

using testing_support::InjectedFileFaults;

// The program's own definitions come before the C library's, for the code under test too.
extern "C" ssize_t write(int descriptor, const void* data, size_t size)
{
    static auto* const next = testing_support::nextDefinition<ssize_t(int, const void*, size_t)>("write");
    if (const auto error = testing_support::faultFor(InjectedFileFaults::Call::write,
                                                     [&] { return testing_support::pathOf(descriptor); })) {
        // Claims that every byte was written, so a caller that loops over short writes ends as
        // well.
        if (*error == 0)
            return ssize_t(size);
        errno = *error;
        return -1;
    }
    return next(descriptor, data, size);
}

extern "C" int rename(const char* from, const char* to) noexcept
{
    static auto* const next = testing_support::nextDefinition<int(const char*, const char*)>("rename");
    if (const auto error =
            testing_support::faultFor(InjectedFileFaults::Call::rename, [&] { return std::string(to); })) {
        if (*error == 0)
            return 0;
        errno = *error;
        return -1;
    }
    return next(from, to);
}

namespace {
// The error to answer a remove with, or nothing to let it through.
std::optional<int> removeFault(int folder, const char* path)
{
    return testing_support::faultFor(InjectedFileFaults::Call::remove, [&] {
        // A relative name is joined to the path of its folder descriptor: "b" in a folder open on
        // /tmp/a becomes /tmp/a/b. With AT_FDCWD it stays as passed, so matches may see a relative
        // path.
        return folder == AT_FDCWD || path[0] == '/' ? std::string(path)
                                                    : testing_support::pathOf(folder) + "/" + path;
    });
}

int refused(int error)
{
    if (error == 0)
        return 0;
    errno = error;
    return -1;
}
} // namespace

extern "C" int remove(const char* path) noexcept
{
    static auto* const next = testing_support::nextDefinition<int(const char*)>("remove");
    const auto error = removeFault(AT_FDCWD, path);
    return error ? refused(*error) : next(path);
}

extern "C" int unlink(const char* path) noexcept
{
    static auto* const next = testing_support::nextDefinition<int(const char*)>("unlink");
    const auto error = removeFault(AT_FDCWD, path);
    return error ? refused(*error) : next(path);
}

extern "C" int unlinkat(int folder, const char* path, int flags) noexcept
{
    static auto* const next = testing_support::nextDefinition<int(int, const char*, int)>("unlinkat");
    // The flags play no part in the match, so removing a folder with AT_REMOVEDIR can be refused
    // like removing a file.
    const auto error = removeFault(folder, path);
    return error ? refused(*error) : next(folder, path, flags);
}
