/*
 * Runs queued closures on one worker thread: callers append under the mutex and wake the worker,
 * which takes the front task, runs it unlocked and signals idleness once nothing is left.
 */
#include "DisplayEngine/Core/SerialQueue.h"

#include "Platform/Log.h"

#include <exception>

namespace engine {

// m_thread is declared last, so the mutex, conditions and flags that run() uses exist before the
// thread starts.
SerialQueue::SerialQueue() : m_thread([this] { run(); }) {}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SerialQueue::enqueue(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void SerialQueue::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_tasks.empty() && !m_running; });
}

void SerialQueue::run()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
        if (m_tasks.empty())
            return; // stopping, and everything queued has run
        auto task = std::move(m_tasks.front());
        m_tasks.pop_front();
        m_running = true;
        // Running unlocked lets other threads, and the task itself, enqueue meanwhile; m_running
        // keeps waitUntilIdle() blocked.
        lock.unlock();
        try {
            task();
        } catch (const std::exception& error) {
            platform::Logger("engine").error(std::string("Background task failed: ") + error.what());
        }
        lock.lock();
        m_running = false;
        if (m_tasks.empty())
            m_idle.notify_all();
    }
}

} // namespace engine
