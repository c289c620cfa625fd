/*
 * Runs work and then its completion, in one of two ways: on Qt's thread pool with the completion
 * queued to the main thread, or held in a queue until the caller finishes it. In both, a null or
 * destroyed owner means the completion is skipped though the work has run.
 */
#include "Orvella/Model/BackgroundTasks.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace orvella {

void ThreadPoolTasks::run(TaskPriority priority, QObject* owner, std::function<void()> work,
                          std::function<void()> done)
{
    // The pointer is made here, on the main thread, so a worker never touches the owner.
    QPointer<QObject> guard(owner);
    QThreadPool::globalInstance()->start(
        [guard, work = std::move(work), done = std::move(done)]() mutable {
            work();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, done = std::move(done)] {
                    // Checked when the queued call runs, so an owner destroyed in the meantime is
                    // noticed.
                    if (guard)
                        done();
                },
                Qt::QueuedConnection);
        },
        priority == TaskPriority::userInitiated ? 1 : 0);
}

void ManualTasks::run(TaskPriority priority, QObject* owner, std::function<void()> work, std::function<void()> done)
{
    m_pending.push_back({priority, QPointer<QObject>(owner), std::move(work), std::move(done)});
}

bool ManualTasks::finishNext()
{
    if (m_pending.empty())
        return false;
    // Taken off the queue before it runs, since the work may add tasks.
    Task task = std::move(m_pending.front());
    m_pending.pop_front();
    task.work();
    if (task.owner)
        task.done();
    return true;
}

void ManualTasks::finishAll()
{
    while (finishNext()) {
    }
}

} // namespace orvella
