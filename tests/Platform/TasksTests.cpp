/*
 * Drives the task queues, the parallel loop, the hop to the main thread and the file-writing lane.
 * The ordering tests of ThreadTaskQueue park its workers, post their tasks and only then let
 * workers go, so the order comes from the queue and not from timing. Work runs on worker threads
 * and results are handed over on the main thread, so what workers write is locked or read only
 * after a wait. The last lane tests use a second process, because they check what happens as a
 * program ends.
 */
#include "Platform/Tasks.h"

#include "Platform/AtomicFile.h"
#include "Platform/TerminationSignals.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QSemaphore>
#include <QThread>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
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
    // Posts one blocking task per worker. A parked worker cannot take a second task, so once as
    // many tasks have reported in as the queue has threads, no worker is free.
    explicit HeldWorkers(ThreadTaskQueue& queue)
    {
        for (int index = 0; index < queue.threads(); ++index)
            queue.run([this] {
                held.release();
                gate.acquire();
            });
        // Without this wait a worker still free could take a later task at once, and the order
        // under test would depend on timing.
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
        // The returned handle must be kept: letting it go drops the request, which is why the
        // background ones below are stored though not used again.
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
        // Dropped while both workers are parked, so it cannot have started. Of the seven requests
        // posted in all, later 1, first, later 2 and fifth remain.
        second.drop();
        { auto gone = std::move(third); } // a requester that goes away drops its request too
        auto replaced = request("fourth", TaskPriority::interactive);
        replaced = request("fifth", TaskPriority::interactive); // a newer request drops the older

        workers.release(1); // one worker takes the waiting tasks one at a time
        // Four requests are left. The second worker is still parked, so two tasks cannot start
        // side by side and swap places in started.
        ASSERT_TRUE(testing_support::waitUntil([&] {
            std::lock_guard lock(mutex);
            return started.size() == 4;
        }));
        // The second parked task has to end as well, or the queue would never be idle. The wait
        // also covers the deliveries, which are compared just below.
        workers.release(1);
        queue.waitForIdle();

        // Interactive tasks come before background ones either way; the queue's order applies
        // inside each group. Posted as later 1, first, later 2, fifth, newest first gives fifth,
        // first, later 2, later 1.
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
    // The owner goes while this thread, the one that delivers, is still busy here, so the 10
    // cannot have been handed over yet. Delivered all the same, it would make the sum 11 instead
    // of 1.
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
        // Until here 52 tasks are waiting: 50 numbered ones, the one that throws and the last. The
        // scope ends right after, so the lane's destructor has to see them through before the
        // checks.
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
    // On Linux niceness belongs to a thread, so getpriority() is asked with the thread's id and
    // not the process's.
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
        // 19 is the highest niceness there is, so a process already at 16 gets 19 for 16 + 5.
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
    // The next task is the oldest posted, whatever its priority: after a comes b, a background
    // one, though c is interactive.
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
    // An empty list, one under the threshold of 1000 and one above it. With 3 helpers the caller
    // is the fourth thread, hence the limit of 4 for 5000 and of 1 for 100.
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
    // Both calls were posted before join() returned, yet neither has run, because this thread has
    // not handled events since. The owner thus goes between posting and running.
    owner.reset();
    ASSERT_TRUE(testing_support::waitUntil([&] { return ran; }));
    // Another round of events, so that dropped is false because the call was discarded and not
    // because its turn had yet to come.
    QCoreApplication::processEvents();
    EXPECT_FALSE(dropped);
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

} // namespace

namespace {
// The lane writes a document whose number counts up; a reader beside it sees each as it lands.
std::string numbered(int number)
{
    return nlohmann::json{{"number", number}, {"padding", std::string(std::size_t(20000 + number), 'x')}}.dump();
}
} // namespace

// The lane the program rewrites its settings on: every write lands whole and none is overtaken
// by one asked before it, while the thread that asked goes on at once.
TEST(FileWriteLane, WritesLandWholeAndInTheOrderAsked)
{
    testing_support::TempDir dir;
    const auto file = dir / "config.json";
    // Both file helpers return something that tests true on failure, so ASSERT_FALSE means the
    // write succeeded.
    ASSERT_FALSE(writeFileAtomically(file, numbered(0)));
    std::atomic<bool> done = false;
    std::vector<int> seen;
    int torn = 0;
    std::thread reader([&] {
        while (!done) {
            std::string text;
            if (readFileBounded(file, 1 << 20, text))
                continue;
            // Parsing without exceptions gives a discarded value for bad text, which is no object
            // and so counts as torn.
            const auto document = nlohmann::json::parse(text, nullptr, false);
            if (!document.is_object()) {
                ++torn;
                continue;
            }
            const int number = document["number"].get<int>();
            // Repeats are skipped and gaps are fine, since the reader may miss some writes.
            // Reading 7 and then 6 would append the 6 and break the sorted check.
            if (seen.empty() || seen.back() != number)
                seen.push_back(number);
        }
    });
    ThreadTaskQueue& lane = ThreadTaskQueue::fileWrites();
    for (int number = 1; number <= 60; ++number)
        lane.run([&file, number] { ASSERT_FALSE(writeFileAtomically(file, numbered(number))); });
    lane.waitForWorkers();
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0) << "a reader saw half a document";
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "an older write landed after a newer one";
    ASSERT_FALSE(seen.empty());
    // The reader may stop before it sees the last write, so the final content is read again here.
    std::string last;
    ASSERT_FALSE(readFileBounded(file, 1 << 20, last));
    EXPECT_EQ(nlohmann::json::parse(last)["number"], 60);
}

// Run by the test below in a process of its own: a write still waits behind a slow disk when
// the process ends in one of the ways a program of ours ends.
TEST(FileWriteLane, EndsWithAWriteWaiting)
{
    const char* end = std::getenv("ORVELLA_LANE_END");
    const char* file = std::getenv("ORVELLA_LANE_FILE");
    if (!end || !file)
        GTEST_SKIP() << "run by AWriteStillWaitingWhenTheProgramEndsIsOnDiskAfterIt";
    ThreadTaskQueue& lane = ThreadTaskQueue::fileWrites();
    lane.run([] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); }); // the disk is slow
    // Waits behind the 400 ms sleep, so it has not started when the process begins to end.
    lane.run([path = std::string(file)] { writeFileAtomically(path, "the session as it was last"); });
    const std::string_view how(end);
    // std::exit() does not unwind this stack, so the write has to be finished by what runs at
    // exit.
    if (how == "exit")
        std::exit(0);
    if (how == "terminate") {
        // As the programs do: the signal becomes a quit, and main returns after the loop.
        ASSERT_TRUE(TerminationSignals::install());
        ::raise(SIGTERM);
        QCoreApplication::exec();
    }
    // "return": main returns, and the application goes with its stack.
}

TEST(FileWriteLane, AWriteStillWaitingWhenTheProgramEndsIsOnDiskAfterIt)
{
    testing_support::TempDir dir;
    for (const char* end : {"return", "exit", "terminate"}) {
        SCOPED_TRACE(end);
        const auto file = dir / (std::string(end) + ".json");
        QProcess child;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ORVELLA_LANE_END", end);
        environment.insert("ORVELLA_LANE_FILE", QString::fromStdString(file.string()));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=FileWriteLane.EndsWithAWriteWaiting"});
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
        // The real proof: a skipped test exits with 0 too, so the exit code alone would not show
        // that the write happened.
        EXPECT_EQ(testing_support::readFile(file), "the session as it was last");
    }
}
