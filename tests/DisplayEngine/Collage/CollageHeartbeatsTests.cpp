#include "DisplayEngine/Collage/CollageHeartbeats.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

using engine::CollageHeartbeats;

namespace {

double elapsed(testing_support::FakeTime& time, platform::MonotonicTime start)
{
    return std::chrono::duration<double>(time.scheduler().monotonicClock().now() - start).count();
}

} // namespace

// Walls that come up together beat a spacing apart, each at its own interval after its first
// beat; one that goes leaves its place to the next, and another set of heartbeats, or another
// scheduler, keeps no spacing from these.
TEST(CollageHeartbeats, WallsShownTogetherBeatASpacingApart)
{
    testing_support::FakeTime time;
    constexpr double interval = 1.0;
    constexpr double spacing = 0.1;
    const platform::MonotonicTime start = time.scheduler().monotonicClock().now();
    CollageHeartbeats heartbeats;
    std::vector<std::vector<double>> beats(3);
    std::vector<std::unique_ptr<platform::Timer>> running;
    for (std::size_t wall = 0; wall < beats.size(); ++wall)
        running.push_back(heartbeats.start(time.scheduler(), interval, spacing,
                                           [&, wall] { beats[wall].push_back(elapsed(time, start)); }));
    for (int step = 0; step < 2500; ++step)
        time.advance(0.001);
    for (std::size_t wall = 0; wall < beats.size(); ++wall) {
        SCOPED_TRACE(wall);
        ASSERT_EQ(beats[wall].size(), 2u);
        EXPECT_NEAR(beats[wall][0], interval + spacing * double(wall), 1e-6);
        EXPECT_NEAR(beats[wall][1] - beats[wall][0], interval, 1e-6);
    }

    // Of three that start now, the second goes: the next to start takes its place.
    CollageHeartbeats again;
    const auto beat = [] {};
    const auto first = again.start(time.scheduler(), interval, spacing, beat);
    auto second = again.start(time.scheduler(), interval, spacing, beat);
    const auto third = again.start(time.scheduler(), interval, spacing, beat);
    EXPECT_NEAR(again.delayFor(time.scheduler(), interval, spacing), 0.3, 1e-6);
    second.reset();
    EXPECT_NEAR(again.delayFor(time.scheduler(), interval, spacing), 0.1, 1e-6);

    CollageHeartbeats others;
    EXPECT_EQ(others.delayFor(time.scheduler(), interval, spacing), 0) << "another set keeps nothing apart";
    platform::FakeScheduler elsewhere;
    EXPECT_EQ(heartbeats.delayFor(elsewhere, interval, spacing), 0) << "another scheduler's walls keep nothing apart";
}
