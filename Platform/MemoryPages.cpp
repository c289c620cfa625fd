#include "Platform/MemoryPages.h"

#include "Platform/Tasks.h"

#include <QObject>

#include <algorithm>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace platform {

namespace {
// Small enough that an owner letting go waits for no more than a slice, large enough that a 4K
// picture takes a few dozen calls.
constexpr std::size_t sliceBytes = std::size_t(2) << 20;
// Two: the largest screen's picture need not wait behind the others'.
constexpr int laneThreads = 2;
} // namespace

bool MemoryPages::makePresent(const void* start, std::size_t length)
{
    if (start == nullptr || length == 0)
        return false;
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(start) & ~(page - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(start) + length;
    // The kernel faults the pages in as writes would, under the lock an unmap takes: never a fault
    // on memory gone meanwhile.
    if (::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) != 0)
        return false;
    // Under a hypervisor a page mapped so may still cost as much at its first write as the fault
    // itself (a 4K picture's took 60-100 ms of the painting thread): one write to each, an
    // addition of nothing, which loses no byte another thread writes meanwhile.
    for (auto at = std::max(from, reinterpret_cast<std::uintptr_t>(start)); at < to; at = (at & ~(page - 1)) + page)
        __atomic_fetch_add(reinterpret_cast<unsigned char*>(at), static_cast<unsigned char>(0), __ATOMIC_RELAXED);
    return true;
}

std::shared_ptr<ThreadTaskQueue> MemoryPages::makeLane()
{
    return std::make_shared<ThreadTaskQueue>(laneThreads, TaskOrder::oldestFirst);
}

MemoryPages::MemoryPages(ThreadTaskQueue& lane, const void* start, std::size_t length, QObject* context,
                         std::function<void()> done)
    : m_progress(std::make_shared<Progress>())
{
    lane.run(
        context,
        [progress = m_progress, start = static_cast<const unsigned char*>(start), length] {
            for (std::size_t offset = 0; offset < length; offset += sliceBytes) {
                const std::lock_guard slice(progress->touching);
                if (progress->stopped)
                    return;
                makePresent(start + offset, std::min(sliceBytes, length - offset));
            }
        },
        // Checked where it runs: the owner may have let go since.
        [progress = m_progress, done = std::move(done)] {
            if (!progress->stopped)
                done();
        });
}

MemoryPages::~MemoryPages()
{
    const std::lock_guard slice(m_progress->touching);
    m_progress->stopped = true;
}

} // namespace platform
