#include "DisplayEngine/MediaViews/MediaTasks.h"

#include <QEventLoop>

#include <mutex>
#include <optional>
#include <vector>

namespace engine {

namespace {

struct Waiting {
    std::shared_ptr<std::atomic<bool>> wanted;
    std::unique_ptr<MediaTasks::Job> job;
};

// Tasks not started yet, oldest first. Every enqueue starts one pool runnable, and each
// runnable takes tasks from the newest end until none is left, so no task is stranded.
struct WaitingTasks {
    std::mutex mutex;
    std::vector<Waiting> tasks;

    std::optional<Waiting> takeNewest()
    {
        std::lock_guard lock(mutex);
        if (tasks.empty())
            return std::nullopt;
        Waiting newest = std::move(tasks.back());
        tasks.pop_back();
        return newest;
    }
};

WaitingTasks& waiting()
{
    static auto* tasks = new WaitingTasks; // pool threads may still run at exit
    return *tasks;
}

// Runs as the application object starts to go, before fonts and the window system are torn
// down: a task still painting after that would crash the process on its way out.
void finishAtExit()
{
    {
        auto& all = waiting();
        std::lock_guard lock(all.mutex);
        all.tasks.clear();
    }
    MediaTasks::pool().waitForDone();
}

} // namespace

QThreadPool& MediaTasks::pool()
{
    static auto* pool = [] {
        auto* created = new QThreadPool;
        // Decodes are memory-heavy; a few at once keep the machine responsive.
        created->setMaxThreadCount(4);
        qAddPostRoutine(finishAtExit);
        return created;
    }();
    return *pool;
}

void MediaTasks::enqueue(std::shared_ptr<std::atomic<bool>> wanted, std::unique_ptr<Job> job)
{
    {
        auto& all = waiting();
        std::lock_guard lock(all.mutex);
        all.tasks.push_back(Waiting{std::move(wanted), std::move(job)});
    }
    pool().start([] {
        while (auto task = waiting().takeNewest()) {
            // A task no one wants any more is dropped before it starts.
            if (!task->wanted || task->wanted->load())
                task->job->run();
        }
    });
}

void MediaTasks::waitForIdle()
{
    for (int round = 0; round < 8; ++round) {
        pool().waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (pool().activeThreadCount() == 0)
            break;
    }
}

} // namespace engine
