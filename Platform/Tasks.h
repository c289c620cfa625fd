#pragma once

#include "Platform/Scheduler.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

class QThreadPool;

namespace platform {

// Work someone waits for goes before background work; within a priority the queue's order holds.
enum class TaskPriority { interactive, background };
// Which waiting task a free worker takes: oldest first keeps the order asked; newest first lets
// the picture asked for last after quick steps be decoded before the ones passed over.
enum class TaskOrder { oldestFirst, newestFirst };

// What a requester holds while it still wants a result. Dropping it (destroying it or assigning
// a newer request over it) cancels the task if it has not started yet.
class TaskRequest {
public:
    TaskRequest() = default;
    explicit TaskRequest(std::shared_ptr<std::atomic<bool>> wanted) : m_wanted(std::move(wanted)) {}
    TaskRequest(TaskRequest&& other) noexcept : m_wanted(std::move(other.m_wanted)) {}
    TaskRequest& operator=(TaskRequest&& other) noexcept
    {
        if (this != &other) {
            drop();
            m_wanted = std::move(other.m_wanted);
        }
        return *this;
    }
    TaskRequest(const TaskRequest&) = delete;
    TaskRequest& operator=(const TaskRequest&) = delete;
    ~TaskRequest() { drop(); }
    void drop()
    {
        if (m_wanted)
            m_wanted->store(false);
        m_wanted.reset();
    }

private:
    std::shared_ptr<std::atomic<bool>> m_wanted;
};

// Work that leaves the main thread (a decode, a scan, a write). The work runs on a worker and
// touches nothing the main thread owns; its delivery runs afterwards on the main thread, and only
// while its owner lives. The owner still decides whether a result is for what it shows now.
class TaskQueue {
public:
    struct Task {
        TaskPriority priority = TaskPriority::interactive;
        // Null for work that must not be skipped (such as releasing a slot it holds).
        std::shared_ptr<std::atomic<bool>> wanted;
        std::function<void()> work;
        // Made on the main thread, so a worker never touches the owner. No owner, no delivery.
        QPointer<QObject> owner;
        std::function<void()> deliver;
    };

    virtual ~TaskQueue() = default;
    virtual void post(Task task) = 0;
    // Lets every task finish and delivers its result (tests and shutdown).
    virtual void waitForIdle() = 0;

    // work() on a worker, then apply(result) on the main thread while owner lives.
    template <typename Work, typename Apply>
    void run(QObject* owner, Work work, Apply apply, TaskPriority priority = TaskPriority::interactive)
    {
        post(bind(owner, std::move(work), std::move(apply), priority, nullptr));
    }
    // The same, unless the returned request is dropped before the work starts.
    template <typename Work, typename Apply>
    [[nodiscard]] TaskRequest request(QObject* owner, Work work, Apply apply,
                                      TaskPriority priority = TaskPriority::interactive)
    {
        auto wanted = std::make_shared<std::atomic<bool>>(true);
        post(bind(owner, std::move(work), std::move(apply), priority, wanted));
        return TaskRequest(std::move(wanted));
    }
    // Work whose end nobody on the main thread waits for.
    void run(std::function<void()> work, TaskPriority priority = TaskPriority::interactive)
    {
        post(Task{priority, nullptr, std::move(work), nullptr, nullptr});
    }

private:
    template <typename Work, typename Apply>
    static Task bind(QObject* owner, Work work, Apply apply, TaskPriority priority,
                     std::shared_ptr<std::atomic<bool>> wanted)
    {
        using Result = std::invoke_result_t<Work&>;
        // Shared rather than copied, so work and apply may hold what cannot be copied; each is
        // let go on its own thread.
        auto heldWork = std::make_shared<Work>(std::move(work));
        auto heldApply = std::make_shared<Apply>(std::move(apply));
        Task task{priority, std::move(wanted), nullptr, owner, nullptr};
        if constexpr (std::is_void_v<Result>) {
            task.work = [heldWork] { (*heldWork)(); };
            task.deliver = [heldApply] { (*heldApply)(); };
        } else {
            auto result = std::make_shared<std::optional<Result>>();
            task.work = [heldWork, result] { result->emplace((*heldWork)()); };
            task.deliver = [heldApply, result] { (*heldApply)(std::move(**result)); };
        }
        return task;
    }
};

// Workers of its own, started when work comes and kept a while after. One worker oldest first is
// a serial lane: tasks run one at a time in the order posted. Destroying the queue runs every
// waiting task still wanted, so no queued write is lost. A task that throws is logged and
// delivers nothing. Workers given a niceness run that much below the process's other threads,
// so that on a busy core the threads drawing frames go first; they still have every idle core.
class ThreadTaskQueue final : public TaskQueue {
public:
    ThreadTaskQueue(int threads, TaskOrder order, int niceness = 0);
    ~ThreadTaskQueue() override;
    ThreadTaskQueue(const ThreadTaskQueue&) = delete;
    ThreadTaskQueue& operator=(const ThreadTaskQueue&) = delete;

    void post(Task task) override;
    void waitForIdle() override;
    // Blocks until every task posted so far has run, delivering nothing yet.
    void waitForWorkers();
    // Forgets every waiting task and waits for the running ones (at exit).
    void discardWaiting();
    int threads() const;
    int niceness() const { return m_niceness; }

    // The process's queue for work that does not need workers of its own: one per core,
    // oldest first. Kept until the process ends.
    static ThreadTaskQueue& shared();
    // The process's serial lane for the files it rewrites while it runs (settings, preferences):
    // each write lands whole and in the order asked, and the thread that paints every monitor
    // never waits on the disk. What waits in it is written before the process ends: as the
    // application goes, at exit, and where an end outside the event loop waits for it
    // (`JsonFileKeyValueStore::flushAll`). A child made by fork, which has none of the parent's
    // threads, gets a lane of its own.
    static ThreadTaskQueue& fileWrites();

private:
    std::optional<Task> takeNext();
    void finish(Task& task);

    const TaskOrder m_order;
    const int m_niceness;
    std::mutex m_mutex;
    std::deque<Task> m_waiting;
    // Last, so its workers are gone before the tasks they take from.
    std::unique_ptr<QThreadPool> m_pool;
};

// Holds every task until the test finishes it, so a test decides the order in which overlapping
// work completes; work and delivery both run on the calling thread. Given a scheduler (the tests'
// fake one), each task also finishes by itself on the scheduler's next step, in the order posted.
class FakeTaskQueue final : public TaskQueue {
public:
    FakeTaskQueue() = default;
    explicit FakeTaskQueue(Scheduler& scheduler) : m_scheduler(&scheduler) {}

    void post(Task task) override;
    void waitForIdle() override { finishAll(); }

    std::size_t pendingCount() const { return m_pending.size(); }
    TaskPriority priorityOfNext() const { return m_pending.front().task.priority; }
    // Runs the oldest task and its delivery (nothing for a dropped one); false when none waits.
    bool finishNext();
    // Finishes tasks, including the ones they post, until none waits.
    void finishAll();

private:
    struct Pending {
        std::uint64_t id;
        Task task;
        std::unique_ptr<Timer> timer;
    };
    void finish(Pending pending);
    void finishById(std::uint64_t id);

    Scheduler* m_scheduler = nullptr;
    std::deque<Pending> m_pending;
    std::uint64_t m_nextId = 1;
};

// Calls work(i) for every i below count, on this thread and at most `helpers` workers together,
// one worker for each `perHelper` calls (none for a short list) and never more than the cores;
// returns when every call has. A helper that finds the work taken does nothing.
void parallelFor(std::size_t count, std::size_t helpers, std::size_t perHelper,
                 const std::function<void(std::size_t)>& work);

// Queues work onto the main thread's event loop; it is dropped when the owner goes first. Without
// an owner it runs as long as the application lives.
void onMainThread(QObject* owner, std::function<void()> work);
void onMainThread(std::function<void()> work);
bool isMainThread();

} // namespace platform
