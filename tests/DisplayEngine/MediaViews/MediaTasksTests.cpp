#include "DisplayEngine/MediaViews/MediaTasks.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QSemaphore>

#include <mutex>
#include <string>
#include <vector>

namespace engine {
namespace {

TEST(MediaTasks, WaitingRequestsStartNewestFirstAndDroppedOnesNeverStart)
{
    QObject owner;
    const int workers = mediaTasks().threads();
    QSemaphore held;
    QSemaphore release;
    // Every worker is kept busy, so the requests below wait.
    for (int index = 0; index < workers; ++index)
        mediaTasks().run(
            &owner,
            [&] {
                held.release();
                release.acquire();
                return 0;
            },
            [](int) {});
    held.acquire(workers);

    std::mutex mutex;
    std::vector<std::string> started;
    std::vector<std::string> delivered;
    QSemaphore oldestDone;
    const auto request = [&](const std::string& name) {
        return mediaTasks().request(
            &owner,
            [&, name] {
                {
                    std::lock_guard lock(mutex);
                    started.push_back(name);
                }
                if (name == "first")
                    oldestDone.release();
                return name;
            },
            [&](std::string result) { delivered.push_back(std::move(result)); });
    };
    auto first = request("first");
    auto second = request("second");
    auto third = request("third");
    auto fourth = request("fourth");
    second.drop();
    { auto gone = std::move(fourth); } // a requester that goes away drops its request too
    auto replaced = request("fifth");
    replaced = request("sixth"); // a newer request of the same requester drops the older

    release.release(1); // one worker takes the waiting tasks one at a time
    oldestDone.acquire();
    release.release(workers - 1);
    mediaTasks().waitForIdle();

    const std::vector<std::string> expected{"sixth", "third", "first"};
    EXPECT_EQ(started, expected);
    EXPECT_EQ(delivered, expected);
}

TEST(MediaTasks, AResultReachesOnlyAnOwnerThatStillLives)
{
    auto owner = std::make_unique<QObject>();
    int delivered = 0;
    mediaTasks().run(owner.get(), [] { return 1; }, [&](int value) { delivered += value; });
    owner.reset();
    mediaTasks().waitForIdle();
    EXPECT_EQ(delivered, 0);
}

} // namespace
} // namespace engine
