#include "DisplayEngine/MediaViews/MediaTasks.h"

#include <QCoreApplication>

namespace engine {

namespace {
// One: a Ken Burns drift draws frames without a rest, and a second worker beside it took the
// core its painting and band threads woke to, a slice at a time, at every step.
constexpr int lookAheadThreads = 1;
constexpr int lookAheadNiceness = 2;
constexpr int playingFrameNiceness = 2;

// Runs as the application object starts to go, before fonts and the window system are torn
// down: a task still painting after that would crash the process on its way out.
void finishAtExit()
{
    mediaTasks().discardWaiting();
    lookAheadTasks().discardWaiting();
    playingFrameTasks().discardWaiting();
}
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

platform::ThreadTaskQueue& lookAheadTasks()
{
    static auto* queue = [] {
        mediaTasks(); // whose exit routine finishes this one's work too
        return new platform::ThreadTaskQueue(lookAheadThreads, platform::TaskOrder::oldestFirst, lookAheadNiceness);
    }();
    return *queue;
}

platform::ThreadTaskQueue& playingFrameTasks()
{
    static auto* queue = [] {
        mediaTasks(); // whose exit routine finishes this one's work too
        return new platform::ThreadTaskQueue(1, platform::TaskOrder::oldestFirst, playingFrameNiceness);
    }();
    return *queue;
}

} // namespace engine
