#include "Platform/Tasks.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>

#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace platform;

namespace {

// A queue whose every worker is held until release() is called, so what is posted meanwhile waits.
struct HeldWorkers {
    explicit HeldWorkers(ThreadTaskQueue& queue)
    {
        for (int index = 0; index < queue.threads(); ++index)
            queue.run([this] {
                held.release();
                gate.acquire();
            });
        held.acquire(queue.threads());
    }
    void release(int count) { gate.release(count); }

    QSemaphore held;
    QSemaphore gate;
};

TEST(ThreadTaskQueue, TakesInteractiveWorkFirstThenTheQueuesOrderAndNeverStartsDroppedWork)
{
    for (const TaskOrder order : {TaskOrder::newestFirst, TaskOrder::oldestFirst}) {
        SCOPED_TRACE(order == TaskOrder::newestFirst ? "newest first" : "oldest first");
        QObject owner;
        ThreadTaskQueue queue(2, order);
        HeldWorkers workers(queue);

        std::mutex mutex;
        std::vector<std::string> started;
        std::vector<std::string> delivered;
        const auto request = [&](const std::string& name, TaskPriority priority) {
            return queue.request(
                &owner,
                [&, name] {
                    std::lock_guard lock(mutex);
                    started.push_back(name);
                    return name;
                },
                [&](std::string result) { delivered.push_back(std::move(result)); }, priority);
        };
        auto later1 = request("later 1", TaskPriority::background);
        auto first = request("first", TaskPriority::interactive);
        auto second = request("second", TaskPriority::interactive);
        auto third = request("third", TaskPriority::interactive);
        auto later2 = request("later 2", TaskPriority::background);
        second.drop();
        { auto gone = std::move(third); } // a requester that goes away drops its request too
        auto replaced = request("fourth", TaskPriority::interactive);
        replaced = request("fifth", TaskPriority::interactive); // a newer request drops the older

        workers.release(1); // one worker takes the waiting tasks one at a time
        ASSERT_TRUE(testing_support::waitUntil([&] {
            std::lock_guard lock(mutex);
            return started.size() == 4;
        }));
        workers.release(1);
        queue.waitForIdle();

        const std::vector<std::string> expected = order == TaskOrder::newestFirst
            ? std::vector<std::string>{"fifth", "first", "later 2", "later 1"}
            : std::vector<std::string>{"first", "fifth", "later 1", "later 2"};
        EXPECT_EQ(started, expected);
        EXPECT_EQ(delivered, expected);
    }
}

TEST(ThreadTaskQueue, WorksOffTheMainThreadAndDeliversOnItOnlyToAnOwnerThatStillLives)
{
    ThreadTaskQueue queue(2, TaskOrder::oldestFirst);
    auto owner = std::make_unique<QObject>();
    QObject staying;
    QThread* workedOn = nullptr;
    QThread* deliveredOn = nullptr;
    int delivered = 0;
    queue.run(
        &staying, [&] { workedOn = QThread::currentThread(); },
        [&] {
            deliveredOn = QThread::currentThread();
            ++delivered;
        });
    queue.run(owner.get(), [] { return 10; }, [&](int value) { delivered += value; });
    owner.reset();
    queue.waitForIdle();
    EXPECT_EQ(delivered, 1);
    EXPECT_NE(workedOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
}

TEST(ThreadTaskQueue, OneWorkerRunsTasksInTurnAndFinishesEveryQueuedOneWhenDestroyed)
{
    std::vector<int> ran;
    {
        ThreadTaskQueue lane(1, TaskOrder::oldestFirst);
        HeldWorkers worker(lane);
        for (int index = 0; index < 50; ++index)
            lane.run([&ran, index] { ran.push_back(index); }); // one at a time: no lock needed
        lane.run([] { throw std::runtime_error("disk full"); }); // logged; the lane goes on
        lane.run([&ran] { ran.push_back(50); });
        worker.release(1);
    }
    ASSERT_EQ(ran.size(), 51u);
    for (int index = 0; index < 51; ++index)
        EXPECT_EQ(ran[std::size_t(index)], index);
}

// Workers given a niceness yield a busy core to the threads that draw; the rest keep the
// process's, and the thread that posted keeps its own.
TEST(ThreadTaskQueue, WorkersRunAtTheNicenessTheirQueueWasGiven)
{
    const auto nicenessOfThisThread = [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); };
    const int own = nicenessOfThisThread();
    for (const int niceness : {0, 5}) {
        SCOPED_TRACE(niceness);
        ThreadTaskQueue queue(2, TaskOrder::oldestFirst, niceness);
        std::mutex mutex;
        std::set<int> seen;
        for (int task = 0; task < 6; ++task)
            queue.run([&] {
                const std::lock_guard lock(mutex);
                seen.insert(nicenessOfThisThread());
            });
        queue.waitForWorkers();
        EXPECT_EQ(seen, std::set<int>{std::min(19, own + niceness)});
        EXPECT_EQ(nicenessOfThisThread(), own);
    }
}

TEST(FakeTaskQueue, FinishesByHandOrAtTheFakeSchedulersNextStepInTheOrderPosted)
{
    testing_support::FakeTime time;
    FakeTaskQueue queue(time.scheduler());
    QObject owner;
    std::vector<std::string> log;
    const auto post = [&](const std::string& name, TaskPriority priority) {
        return queue.request(
            &owner,
            [&log, name] {
                log.push_back("work " + name);
                return name;
            },
            [&log](std::string result) { log.push_back("deliver " + result); }, priority);
    };
    auto a = post("a", TaskPriority::interactive);
    auto b = post("b", TaskPriority::background);
    auto c = post("c", TaskPriority::interactive);
    EXPECT_TRUE(log.empty()) << "nothing runs before the test says so";
    ASSERT_EQ(queue.pendingCount(), 3u);
    EXPECT_EQ(queue.priorityOfNext(), TaskPriority::interactive);

    EXPECT_TRUE(queue.finishNext());
    EXPECT_EQ(log, (std::vector<std::string>{"work a", "deliver a"}));
    EXPECT_EQ(queue.priorityOfNext(), TaskPriority::background);
    b.drop();
    time.scheduler().runDue();
    EXPECT_EQ(log, (std::vector<std::string>{"work a", "deliver a", "work c", "deliver c"}));
    EXPECT_EQ(queue.pendingCount(), 0u);
    EXPECT_FALSE(queue.finishNext());
}

TEST(ParallelFor, CallsEveryIndexOnceAndUsesHelpersOnlyForALongList)
{
    for (const std::size_t count : {std::size_t(0), std::size_t(100), std::size_t(5000)}) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> calls(count);
        std::mutex mutex;
        std::set<QThread*> threads;
        parallelFor(count, 3, 1000, [&](std::size_t index) {
            ++calls[index];
            std::lock_guard lock(mutex);
            threads.insert(QThread::currentThread());
        });
        for (const auto& call : calls)
            ASSERT_EQ(call.load(), 1);
        EXPECT_LE(threads.size(), count < 1000 ? std::size_t(1) : std::size_t(4));
        if (count > 0 && count < 1000) {
            EXPECT_EQ(*threads.begin(), QThread::currentThread());
        }
    }
}

TEST(OnMainThread, RunsLaterOnTheMainThreadAndNotAfterItsOwnerIsGone)
{
    auto owner = std::make_unique<QObject>();
    bool ran = false;
    bool dropped = false;
    QThread* ranOn = nullptr;
    std::thread worker([&] {
        EXPECT_FALSE(isMainThread());
        onMainThread([&] {
            ranOn = QThread::currentThread();
            ran = true;
        });
        onMainThread(owner.get(), [&] { dropped = true; });
    });
    worker.join();
    EXPECT_TRUE(isMainThread());
    owner.reset();
    ASSERT_TRUE(testing_support::waitUntil([&] { return ran; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(dropped);
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

} // namespace
