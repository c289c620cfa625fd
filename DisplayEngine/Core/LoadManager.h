#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace engine {

// Caps how many image loads run at once. A loader asks for a slot before decoding and gives
// it back when done; while every slot is taken, requests wait and are let through first come,
// first served. Safe to use from any thread.
class LoadManager {
public:
    static constexpr int maxConcurrentLoads = 4;

    enum class SlotOutcome {
        granted,   // the caller holds a slot and must release it exactly once
        cancelled, // the request was withdrawn or its manager destroyed: no slot is held
    };
    using Resume = std::function<void(SlotOutcome)>;
    using RequestId = std::uint64_t;

    LoadManager() = default;
    // Waiting requests are resumed as cancelled, so none is left hanging.
    ~LoadManager();
    LoadManager(const LoadManager&) = delete;
    LoadManager& operator=(const LoadManager&) = delete;

    // Resumes the caller exactly once: at once (on this thread) when a slot is free, else from
    // the release or reset that lets it through, on that caller's thread. The resume runs with
    // no lock held, so it may request or release again.
    RequestId requestSlot(Resume resume);
    // Gives one slot back and lets the oldest waiting request through.
    void releaseSlot();
    // Lets every waiting request through, oldest first, and forgets all other slots. Loads
    // granted before the reset may still release afterwards: the count never drops below zero.
    void reset();
    // Withdraws a request that is still waiting; it is resumed as cancelled. False when it was
    // already let through (the holder must release its slot) or is unknown.
    bool cancelRequest(RequestId id);

    int activeLoads() const;
    std::size_t waitingCount() const;

private:
    struct Waiter {
        RequestId id;
        Resume resume;
    };

    mutable std::mutex m_mutex;
    int m_activeLoads = 0;
    std::deque<Waiter> m_waitingTasks;
    RequestId m_nextId = 1;
};

} // namespace engine
