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

// Windows whose frames start within a few milliseconds of each other beat a third of a frame
// apart on the grid of the first, whichever number of them starts (a fourth shares the soonest
// of the least taken places); each one's next beat comes at its place, never more than a frame
// after its start, and one that starts once another has gone takes the place left free.
TEST(CollageHeartbeats, WindowsFramesBeatAThirdOfAFrameApartOnTheFirstOnesGrid)
{
    constexpr double frame = 1.0 / 60;
    struct Case {
        const char* name;
        std::vector<double> startedAt; // from the first, in seconds
        std::vector<double> places;    // each one's beats after the first's, in thirds of a frame
    };
    const std::vector<Case> cases{
        {"one", {0}, {0}},
        {"two", {0, 0.0004}, {0, 1}},
        {"three", {0, 0.0003, 0.0011}, {0, 1, 2}},
        {"three, the last a frame and a half late", {0, 0.0002, 0.025}, {0, 1, 2}},
        {"four: the soonest place", {0, 0.0001, 0.0002, 0.0003}, {0, 1, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::FakeTime time;
        const platform::MonotonicTime start = time.scheduler().monotonicClock().now();
        CollageHeartbeats heartbeats;
        std::vector<std::vector<double>> beats(c.startedAt.size());
        std::vector<std::unique_ptr<platform::Timer>> running;
        for (std::size_t window = 0; window < beats.size(); ++window) {
            time.advance(c.startedAt[window] - elapsed(time, start));
            running.push_back(heartbeats.start(
                time.scheduler(), frame, frame / 3, [&, window] { beats[window].push_back(elapsed(time, start)); },
                CollageHeartbeats::FirstBeat::atItsPlace));
        }
        time.advance(0.2);
        for (std::size_t window = 0; window < beats.size(); ++window) {
            SCOPED_TRACE(window);
            ASSERT_GE(beats[window].size(), 10u);
            EXPECT_GT(beats[window][0], c.startedAt[window] + 1e-6) << "the first beat is a later one";
            EXPECT_LE(beats[window][0], c.startedAt[window] + frame + 1e-6);
            for (const double beat : beats[window]) {
                // To the microsecond: the fake clock counts whole nanoseconds.
                const double thirds = beat / (frame / 3);
                EXPECT_NEAR(beat, std::round(thirds) * frame / 3, 1e-6) << "on the first one's grid";
                EXPECT_NEAR(std::fmod(std::round(thirds), 3), c.places[window], 1e-9);
            }
        }
    }

    // Of three, the second goes: a window starting later takes its place.
    testing_support::FakeTime time;
    const platform::MonotonicTime start = time.scheduler().monotonicClock().now();
    CollageHeartbeats heartbeats;
    const auto none = [] {};
    const auto first = heartbeats.start(time.scheduler(), frame, frame / 3, none, CollageHeartbeats::FirstBeat::atItsPlace);
    auto second = heartbeats.start(time.scheduler(), frame, frame / 3, none, CollageHeartbeats::FirstBeat::atItsPlace);
    const auto third = heartbeats.start(time.scheduler(), frame, frame / 3, none, CollageHeartbeats::FirstBeat::atItsPlace);
    time.advance(0.1004);
    second.reset();
    std::vector<double> beats;
    const auto later = heartbeats.start(time.scheduler(), frame, frame / 3, [&] { beats.push_back(elapsed(time, start)); },
                                        CollageHeartbeats::FirstBeat::atItsPlace);
    time.advance(0.05);
    ASSERT_FALSE(beats.empty());
    for (const double beat : beats)
        EXPECT_NEAR(std::fmod(beat + 1e-5, frame), frame / 3 + 1e-5, 1e-6);
}
