/*
 * Posts work to the event loop of the thread that owns the context object, or the application
 * object when none is given.
 */
#include "DisplayEngine/Core/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace engine {

void runOnMainThread(std::function<void()> work)
{
    runOnMainThread(QCoreApplication::instance(), std::move(work));
}

void runOnMainThread(QObject* context, std::function<void()> work)
{
    if (!context)
        return; // no application: there is no main loop to run it
    // Queued even when called on that thread, so work never runs inside this call.
    QMetaObject::invokeMethod(context, [work = std::move(work)] { work(); }, Qt::QueuedConnection);
}

bool isMainThread()
{
    const auto* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

} // namespace engine
