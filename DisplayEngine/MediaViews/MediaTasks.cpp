#include "DisplayEngine/MediaViews/MediaTasks.h"

#include <QEventLoop>

namespace engine {

QThreadPool& MediaTasks::pool()
{
    static auto* pool = [] {
        auto* created = new QThreadPool;
        // Decodes are memory-heavy; a few at once keep the machine responsive.
        created->setMaxThreadCount(4);
        return created;
    }();
    return *pool;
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
