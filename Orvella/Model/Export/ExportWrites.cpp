/*
 * Runs exports one after another on a single worker and keeps the cancellation of each until its
 * work has returned. Endings and progress reports reach the main thread through the application
 * object. Shutdown sets every pending flag, waits for the worker, then delivers the endings still
 * queued.
 */
#include "Orvella/Model/Export/ExportWrites.h"

#include "Platform/Tasks.h"

#include <QCoreApplication>

#include <mutex>
#include <set>

namespace orvella::ExportWrites {

namespace {

struct Lane {
    platform::ThreadTaskQueue queue{1, platform::TaskOrder::oldestFirst};
    std::mutex mutex;
    // Holds waiting and running exports alike; guarded by mutex.
    std::set<std::shared_ptr<ExportCancellation>> pending;
};

Lane& lane()
{
    static Lane* instance = new Lane; // outlives every export, even at process exit
    return *instance;
}

void deliverEndings()
{
    if (QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
}

} // namespace

void run(std::shared_ptr<ExportCancellation> cancellation, Work work, Done done)
{
    Lane& shared = lane();
    {
        std::lock_guard lock(shared.mutex);
        // Entered before queueing, so a waiting export can already be cancelled and the worker's
        // erase can't come first.
        shared.pending.insert(cancellation);
    }
    // Delivered through the application, so the ending comes whatever became of the export's model.
    shared.queue.run(
        QCoreApplication::instance(),
        [cancellation, work = std::move(work)] {
            // An export cancelled while waiting never starts its work, yet still produces a result
            // for done.
            auto result = cancellation->isCancelled()
                              ? engine::BundleWriteResult::failure(engine::BundleWriteErrorCode::cancelled,
                                                                   "Export cancelled.", {})
                              : work();
            Lane& owner = lane();
            std::lock_guard lock(owner.mutex);
            owner.pending.erase(cancellation);
            return result;
        },
        [done = std::move(done)](engine::BundleWriteResult result) { done(std::move(result)); });
}

void report(std::function<void()> report)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(report), Qt::QueuedConnection);
}

void cancelAllAndWait()
{
    Lane& shared = lane();
    {
        std::lock_guard lock(shared.mutex);
        // The lock must be released before waiting, because the worker needs it to erase its
        // entry.
        for (const auto& cancellation : shared.pending)
            cancellation->cancel();
    }
    waitForIdle();
}

void waitForIdle()
{
    lane().queue.waitForWorkers();
    deliverEndings();
}

bool isBusy()
{
    Lane& shared = lane();
    std::lock_guard lock(shared.mutex);
    return !shared.pending.empty();
}

} // namespace orvella::ExportWrites
