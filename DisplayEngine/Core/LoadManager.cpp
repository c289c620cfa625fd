/*
 * Shares a fixed number of load slots among callers and queues the rest. The mutex guards the
 * count, the queue and the next id, while callbacks are moved out under it and called after it is
 * released. That order matters: the mutex is not recursive, so a callback that requested or
 * released a slot under the lock would deadlock.
 */
#include "DisplayEngine/Core/LoadManager.h"

namespace engine {

LoadManager::~LoadManager()
{
    std::deque<Waiter> waiting;
    {
        std::lock_guard lock(m_mutex);
        waiting.swap(m_waitingTasks);
    }
    for (auto& waiter : waiting)
        waiter.resume(SlotOutcome::cancelled);
}

LoadManager::RequestId LoadManager::requestSlot(Resume resume)
{
    RequestId id = 0;
    {
        std::lock_guard lock(m_mutex);
        id = m_nextId++;
        if (m_activeLoads >= maxConcurrentLoads) {
            m_waitingTasks.push_back({id, std::move(resume)});
            return id;
        }
        ++m_activeLoads;
    }
    resume(SlotOutcome::granted);
    return id;
}

void LoadManager::releaseSlot()
{
    Resume next;
    {
        std::lock_guard lock(m_mutex);
        if (m_waitingTasks.empty()) {
            if (m_activeLoads > 0)
                --m_activeLoads;
            return;
        }
        // The slot passes straight to the oldest waiter, so no newcomer can take it between.
        next = std::move(m_waitingTasks.front().resume);
        m_waitingTasks.pop_front();
    }
    // The count is left alone on this path: with 4 active and one waiting, it stays 4 because the
    // slot only changes hands.
    next(SlotOutcome::granted);
}

void LoadManager::reset()
{
    std::deque<Waiter> waiting;
    {
        std::lock_guard lock(m_mutex);
        waiting.swap(m_waitingTasks);
        // Every waiter is about to hold a slot, so six waiters make the count 6, above the limit,
        // and new requests queue until releases bring it below 4.
        m_activeLoads = static_cast<int>(waiting.size());
    }
    for (auto& waiter : waiting)
        waiter.resume(SlotOutcome::granted);
}

bool LoadManager::cancelRequest(RequestId id)
{
    Resume cancelled;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_waitingTasks.begin(); it != m_waitingTasks.end(); ++it) {
            if (it->id == id) {
                cancelled = std::move(it->resume);
                m_waitingTasks.erase(it);
                break;
            }
        }
    }
    if (!cancelled)
        return false;
    cancelled(SlotOutcome::cancelled);
    return true;
}

int LoadManager::activeLoads() const
{
    std::lock_guard lock(m_mutex);
    return m_activeLoads;
}

std::size_t LoadManager::waitingCount() const
{
    std::lock_guard lock(m_mutex);
    return m_waitingTasks.size();
}

} // namespace engine
