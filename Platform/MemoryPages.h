#pragma once

#include <QObject>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

class ThreadTaskQueue;

// Makes every page of a range of memory already mapped present and written on a worker of
// `lane`, as a first write to each would, without changing a byte, so that the thread that later
// draws into it does not pay for it: a picture of a whole 4K screen is eight thousand fresh pages.
// Then `done` runs on the main thread, while `context` lives. The memory need only live as long
// as this object: destroying it waits for the slice of the range under way, if any, and the
// worker touches none after, nor does `done` run. The lane outlives the object.
class MemoryPages {
public:
    MemoryPages(ThreadTaskQueue& lane, const void* start, std::size_t length, QObject* context,
                std::function<void()> done);
    ~MemoryPages();
    MemoryPages(const MemoryPages&) = delete;
    MemoryPages& operator=(const MemoryPages&) = delete;

    // The same on the calling thread, all at once. False where the system cannot (before Linux
    // 5.14) or the range is not mapped, which is then left alone.
    static bool makePresent(const void* start, std::size_t length);
    // The workers, a lane of their own: the photos' decodes would hold up a window waiting for
    // its memory. Made by a program's start-up, which ends it (`ThreadTaskQueue::discardWaiting`)
    // before the windows go.
    static std::shared_ptr<ThreadTaskQueue> makeLane();

private:
    struct Progress {
        std::mutex touching;
        std::atomic<bool> stopped = false;
    };
    std::shared_ptr<Progress> m_progress;
};

} // namespace platform
