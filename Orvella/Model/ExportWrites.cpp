/*
 * Runs exports in turn on a thread pool of one, and posts each result to the application's thread.
 * A shared set of cancellations covers every export from its start call until its work has
 * returned, which serves both the busy test and shutdown.
 */
#include "Orvella/Model/ExportWrites.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <mutex>
#include <set>

namespace orvella::ExportWrites {

namespace {

struct Worker {
    QThreadPool pool;
    std::mutex mutex;
    std::set<std::shared_ptr<ExportCancellation>> pending;

    Worker()
    {
        // One thread is what makes the exports serial; the negative expiry keeps that thread alive
        // between them.
        pool.setMaxThreadCount(1);
        pool.setExpiryTimeout(-1);
    }
};

Worker& worker()
{
    static Worker* instance = new Worker; // outlives every export, even at process exit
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
    Worker& shared = worker();
    {
        std::lock_guard lock(shared.mutex);
        shared.pending.insert(cancellation);
    }
    shared.pool.start([cancellation, work = std::move(work), done = std::move(done)]() mutable {
        // The shared pointer lets the posted closure, whose own captures are const, still move the
        // result out.
        auto result = std::make_shared<engine::BundleWriteResult>(
            cancellation->isCancelled()
                ? engine::BundleWriteResult::failure(engine::BundleWriteErrorCode::cancelled, "Export cancelled.", {})
                : work());
        {
            Worker& owner = worker();
            // Erased before the ending is posted, so isBusy no longer counts this export when done
            // runs.
            std::lock_guard lock(owner.mutex);
            owner.pending.erase(cancellation);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done = std::move(done), result] { done(std::move(*result)); },
            Qt::QueuedConnection);
    });
}

void cancelAllAndWait()
{
    Worker& shared = worker();
    {
        std::lock_guard lock(shared.mutex);
        for (const auto& cancellation : shared.pending)
            cancellation->cancel();
    }
    waitForIdle();
}

void waitForIdle()
{
    // The worker posts its ending as its last step. Delivering before the wait could miss one.
    worker().pool.waitForDone();
    deliverEndings();
}

bool isBusy()
{
    Worker& shared = worker();
    std::lock_guard lock(shared.mutex);
    return !shared.pending.empty();
}

} // namespace orvella::ExportWrites
