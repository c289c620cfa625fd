#include "DisplayEngine/MediaViews/MediaTasks.h"

#include <QCoreApplication>

namespace engine {

namespace {
// Runs as the application object starts to go, before fonts and the window system are torn
// down: a task still painting after that would crash the process on its way out.
void finishAtExit() { mediaTasks().discardWaiting(); }
} // namespace

platform::ThreadTaskQueue& mediaTasks()
{
    static auto* queue = [] {
        auto* created = new platform::ThreadTaskQueue(4, platform::TaskOrder::newestFirst); // workers may run at exit
        qAddPostRoutine(finishAtExit);
        return created;
    }();
    return *queue;
}

} // namespace engine
