#include "Platform/Tasks.h"

#include "Platform/Log.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>

#include <sys/resource.h>
#include <unistd.h>

namespace platform {

namespace {
bool wanted(const TaskQueue::Task& task) { return !task.wanted || task.wanted->load(); }

// A pool's worker only ever runs that pool's work, so its niceness is set once. Linux keeps a
// niceness per thread, which the thread may raise but never lower again.
void lowerThisThread(int niceness)
{
    thread_local bool lowered = false;
    if (niceness <= 0 || lowered)
        return;
    lowered = true;
    const auto self = static_cast<id_t>(gettid());
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, self);
    if (errno == 0)
        setpriority(PRIO_PROCESS, self, current + niceness);
}

// Hands a finished task's delivery to the main thread.
void deliver(TaskQueue::Task& task)
{
    if (!task.deliver || !task.owner)
        return;
    auto* application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(
        application,
        [owner = task.owner, deliver = std::move(task.deliver)] {
            if (owner)
                deliver();
        },
        Qt::QueuedConnection);
}
} // namespace

ThreadTaskQueue::ThreadTaskQueue(int threads, TaskOrder order, int niceness)
    : m_order(order), m_niceness(niceness), m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setMaxThreadCount(std::max(1, threads));
}

ThreadTaskQueue::~ThreadTaskQueue()
{
    // Every post started one runnable, and each runs until nothing waits: waiting for the pool
    // runs every task.
    m_pool->waitForDone();
}

namespace {
ThreadTaskQueue* sharedQueue = nullptr;
// As the application goes it waits for the shared work, as it does for Qt's own shared pool.
void finishSharedWork() { sharedQueue->waitForWorkers(); }
} // namespace

ThreadTaskQueue& ThreadTaskQueue::shared()
{
    static auto* queue = [] {
        sharedQueue = new ThreadTaskQueue(QThread::idealThreadCount(), TaskOrder::oldestFirst);
        qAddPostRoutine(finishSharedWork);
        return sharedQueue;
    }();
    return *queue;
}

namespace {
std::mutex fileWritesMutex;
ThreadTaskQueue* fileWritesLane = nullptr;
pid_t fileWritesOwner = 0;

void finishFileWrites()
{
    ThreadTaskQueue* lane = nullptr;
    {
        std::lock_guard lock(fileWritesMutex);
        if (fileWritesOwner == ::getpid())
            lane = fileWritesLane;
    }
    if (lane)
        lane->waitForWorkers();
}
} // namespace

ThreadTaskQueue& ThreadTaskQueue::fileWrites()
{
    std::lock_guard lock(fileWritesMutex);
    if (!fileWritesLane || fileWritesOwner != ::getpid()) {
        // A parent's lane is left as it is: its worker is not in this process.
        fileWritesLane = new ThreadTaskQueue(1, TaskOrder::oldestFirst);
        fileWritesOwner = ::getpid();
        static std::once_flag registered;
        std::call_once(registered, [] {
            qAddPostRoutine([] { finishFileWrites(); });
            std::atexit([] { finishFileWrites(); });
        });
    }
    return *fileWritesLane;
}

int ThreadTaskQueue::threads() const { return m_pool->maxThreadCount(); }

void ThreadTaskQueue::post(Task task)
{
    {
        std::lock_guard lock(m_mutex);
        m_waiting.push_back(std::move(task));
    }
    m_pool->start([this] {
        lowerThisThread(m_niceness);
        while (auto next = takeNext()) {
            // A task no one wants any more is dropped before it starts.
            if (wanted(*next))
                finish(*next);
        }
    });
}

std::optional<TaskQueue::Task> ThreadTaskQueue::takeNext()
{
    std::lock_guard lock(m_mutex);
    if (m_waiting.empty())
        return std::nullopt;
    // Interactive work first; within a priority, the queue's order.
    auto best = m_waiting.end();
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
        if (best == m_waiting.end() || it->priority < best->priority
            || (it->priority == best->priority && m_order == TaskOrder::newestFirst))
            best = it;
    }
    Task next = std::move(*best);
    m_waiting.erase(best);
    return next;
}

void ThreadTaskQueue::finish(Task& task)
{
    try {
        task.work();
    } catch (const std::exception& error) {
        Logger("tasks").error(std::string("Background task failed: ") + error.what());
        return;
    }
    task.work = nullptr; // what the work holds is let go here, on its worker
    deliver(task);
}

void ThreadTaskQueue::discardWaiting()
{
    {
        std::lock_guard lock(m_mutex);
        m_waiting.clear();
    }
    m_pool->waitForDone();
}

void ThreadTaskQueue::waitForWorkers() { m_pool->waitForDone(); }

void ThreadTaskQueue::waitForIdle()
{
    // A delivery may post more work; a few rounds let that settle too.
    for (int round = 0; round < 8; ++round) {
        m_pool->waitForDone();
        if (QCoreApplication::instance()) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        std::lock_guard lock(m_mutex);
        if (m_pool->activeThreadCount() == 0 && m_waiting.empty())
            break;
    }
}

void FakeTaskQueue::post(Task task)
{
    const std::uint64_t id = m_nextId++;
    std::unique_ptr<Timer> timer;
    if (m_scheduler)
        timer = m_scheduler->schedule(Seconds(0), Repeat::once, [this, id] { finishById(id); });
    m_pending.push_back(Pending{id, std::move(task), std::move(timer)});
}

void FakeTaskQueue::finish(Pending pending)
{
    pending.timer.reset();
    if (!wanted(pending.task))
        return;
    pending.task.work();
    if (pending.task.owner && pending.task.deliver)
        pending.task.deliver();
}

bool FakeTaskQueue::finishNext()
{
    if (m_pending.empty())
        return false;
    Pending next = std::move(m_pending.front());
    m_pending.pop_front();
    finish(std::move(next));
    return true;
}

void FakeTaskQueue::finishById(std::uint64_t id)
{
    const auto found = std::find_if(m_pending.begin(), m_pending.end(), [id](const Pending& p) { return p.id == id; });
    if (found == m_pending.end())
        return;
    Pending pending = std::move(*found);
    m_pending.erase(found);
    finish(std::move(pending));
}

void FakeTaskQueue::finishAll()
{
    while (finishNext()) {
    }
}

namespace {
// The helpers of parallelFor: one per core, never more, shared by every caller.
QThreadPool& helperPool()
{
    static auto* pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        return created;
    }();
    return *pool;
}
} // namespace

void parallelFor(std::size_t count, std::size_t helpers, std::size_t perHelper,
                 const std::function<void(std::size_t)>& work)
{
    struct Shared {
        std::atomic<std::size_t> next{0};
        std::mutex mutex;
        std::condition_variable idle;
        std::size_t running = 0;
        bool closed = false; // a helper that starts after this has nothing to do
    };
    auto shared = std::make_shared<Shared>();
    const auto run = [count, &work](Shared& state) {
        constexpr std::size_t batch = 64;
        for (std::size_t start = state.next.fetch_add(batch); start < count; start = state.next.fetch_add(batch))
            for (std::size_t i = start; i < std::min(start + batch, count); ++i)
                work(i);
    };
    const std::size_t wanted = perHelper == 0
        ? 0 : std::min({helpers, count / perHelper, std::size_t(std::max(1, QThread::idealThreadCount()))});
    for (std::size_t i = 0; i < wanted; ++i) {
        helperPool().start([shared, &run] {
            {
                std::lock_guard lock(shared->mutex);
                if (shared->closed)
                    return;
                ++shared->running;
            }
            run(*shared);
            std::lock_guard lock(shared->mutex);
            if (--shared->running == 0)
                shared->idle.notify_all();
        });
    }
    run(*shared);
    std::unique_lock lock(shared->mutex);
    shared->closed = true;
    shared->idle.wait(lock, [&] { return shared->running == 0; });
}

void onMainThread(QObject* owner, std::function<void()> work)
{
    if (!owner)
        return; // no application: there is no main loop to run it
    QMetaObject::invokeMethod(owner, [work = std::move(work)] { work(); }, Qt::QueuedConnection);
}

void onMainThread(std::function<void()> work) { onMainThread(QCoreApplication::instance(), std::move(work)); }

bool isMainThread()
{
    const auto* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

} // namespace platform
