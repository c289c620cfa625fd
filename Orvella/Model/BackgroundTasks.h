#pragma once

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>

namespace orvella {

enum class TaskPriority { userInitiated, utility };

// Work that leaves the main thread (a folder scan, a preview decode). The work runs on a
// worker and touches nothing shared; `done` runs afterwards on the main thread, and only
// while `owner` still exists.
class BackgroundTasks {
public:
    virtual ~BackgroundTasks() = default;
    virtual void run(TaskPriority priority, QObject* owner, std::function<void()> work, std::function<void()> done) = 0;

    // The work's result handed to `apply` on the main thread.
    template <typename Result>
    void run(TaskPriority priority, QObject* owner, std::function<Result()> work, std::function<void(Result)> apply)
    {
        auto result = std::make_shared<Result>();
        run(priority, owner, [result, work = std::move(work)] { *result = work(); },
            [result, apply = std::move(apply)] { apply(std::move(*result)); });
    }
};

// Qt's global thread pool; results come back through the main event loop.
class ThreadPoolTasks final : public BackgroundTasks {
public:
    using BackgroundTasks::run;
    void run(TaskPriority priority, QObject* owner, std::function<void()> work, std::function<void()> done) override;
};

// Holds every task until the test finishes it, so a test decides the order in which
// overlapping work completes. Everything runs on the calling thread.
class ManualTasks final : public BackgroundTasks {
public:
    using BackgroundTasks::run;
    void run(TaskPriority priority, QObject* owner, std::function<void()> work, std::function<void()> done) override;

    std::size_t pendingCount() const { return m_pending.size(); }
    TaskPriority priorityOfNext() const { return m_pending.front().priority; }
    // Runs the oldest task and its completion; false when none waits.
    bool finishNext();
    // Finishes tasks, including the ones they start, until none waits.
    void finishAll();

private:
    struct Task {
        TaskPriority priority;
        QPointer<QObject> owner;
        std::function<void()> work;
        std::function<void()> done;
    };
    std::deque<Task> m_pending;
};

} // namespace orvella
