/*
 * Defines fsync and syncfs in the test program itself, so that calls to them arrive here before
 * the C library. Each call is first reported to the current recorder, if there is one, then
 * offered to the fault function, and only then passed on to the next definition. The recorder
 * pointer and its list share one lock; the fault is a separate atomic and works without a
 * recorder.
 */
#include "support/SyncRecorder.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>

namespace testing_support {
namespace {

// Recursive because `atSync` runs with the lock held: a callback that calls syncs() takes it again
// on the same thread, where a plain mutex would deadlock.
std::recursive_mutex& recorderLock()
{
    static std::recursive_mutex lock;
    return lock;
}

SyncRecorder*& currentRecorder()
{
    static SyncRecorder* recorder = nullptr;
    return recorder;
}

void recordSync(SyncRecorder::Kind kind, int descriptor)
{
    const std::lock_guard guard(recorderLock());
    if (SyncRecorder* recorder = currentRecorder())
        recorder->record(kind, descriptor);
}

template<typename Function>
Function* nextDefinition(const char* name)
{
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

std::atomic<SyncFault>& syncFault()
{
    static std::atomic<SyncFault> fault = nullptr;
    return fault;
}

// Answers the call's result when a fault takes it; nothing when the sync is to be made.
std::optional<int> faulted(SyncRecorder::Kind kind, int descriptor)
{
    const SyncFault fault = syncFault().load();
    const std::optional<int> error = fault ? fault(kind, descriptor) : std::nullopt;
    if (!error)
        return std::nullopt;
    if (*error == 0)
        return 0;
    // Fails the way the C library does: a fault answering EIO leaves EIO in errno and the caller
    // sees -1.
    errno = *error;
    return -1;
}

} // namespace

void setSyncFault(SyncFault fault)
{
    syncFault() = fault;
}

SyncRecorder::SyncRecorder(std::function<void(const Sync&)> atSync) : m_atSync(std::move(atSync))
{
    const std::lock_guard guard(recorderLock());
    currentRecorder() = this;
}

SyncRecorder::~SyncRecorder()
{
    // Waits for a record still running on another thread, so the members are not destroyed under
    // it.
    const std::lock_guard guard(recorderLock());
    currentRecorder() = nullptr;
}

std::vector<SyncRecorder::Sync> SyncRecorder::syncs() const
{
    const std::lock_guard guard(recorderLock());
    return m_syncs;
}

void SyncRecorder::record(Kind kind, int descriptor)
{
    // Linux shows each open descriptor as a link, 7 as /proc/self/fd/7. If it cannot be read, the
    // sync is still recorded, with an empty path.
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor), error);
    m_syncs.push_back({kind, error ? std::filesystem::path() : path});
    if (m_atSync)
        m_atSync(m_syncs.back());
}

} // namespace testing_support

// The program's own definitions come before the C library's, for the code under test too.
extern "C" int fsync(int descriptor)
{
    // Recorded before the fault is asked, so syncs() also lists calls that were made to fail or
    // skipped.
    testing_support::recordSync(testing_support::SyncRecorder::Kind::fsync, descriptor);
    if (const auto result = testing_support::faulted(testing_support::SyncRecorder::Kind::fsync, descriptor))
        return *result;
    // RTLD_NEXT skips this definition; calling fsync by name would come straight back here. The
    // lookup is made once, on the first call let through.
    static auto* const next = testing_support::nextDefinition<int(int)>("fsync");
    return next(descriptor);
}

extern "C" int syncfs(int descriptor) noexcept
{
    testing_support::recordSync(testing_support::SyncRecorder::Kind::syncfs, descriptor);
    if (const auto result = testing_support::faulted(testing_support::SyncRecorder::Kind::syncfs, descriptor))
        return *result;
    static auto* const next = testing_support::nextDefinition<int(int)>("syncfs");
    return next(descriptor);
}
