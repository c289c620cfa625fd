/*
 * Checks how frame delays are chosen from a file's metadata and how a timeline turns them into
 * playback. Small helpers build WebP or GIF properties, the delay functions reduce these to
 * seconds, and a timeline made from the delays answers which frame shows at a given time. All of
 * it is plain arithmetic, with no clock or image involved.
 */
#include "DisplayEngine/MediaViews/AnimationTimeline.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

FrameDelayProperties webp(std::optional<double> delay)
{
    FrameDelayProperties properties;
    properties.hasWebPProperties = true;
    properties.webPDelay = delay;
    return properties;
}

// The unclamped delay comes first; an empty optional stands for a value absent from the metadata.
FrameDelayProperties gif(std::optional<double> unclamped, std::optional<double> clamped)
{
    FrameDelayProperties properties;
    properties.hasGIFProperties = true;
    properties.gifUnclampedDelay = unclamped;
    properties.gifDelay = clamped;
    return properties;
}

TEST(AnimationTimelineTests, FrameDelayTable)
{
    struct Case {
        const char* name;
        FrameDelayProperties properties;
        double full;
        double thumbnail;
    };
    // Delays of 0.01 or less become 0.1, while 0.02 stands. For a GIF the unclamped value wins
    // over the other (0.04 over 0.1) unless it is zero, when the other is used (0.05). The
    // thumbnail result for the GIF rows is 0.1 whatever they hold.
    const Case cases[] = {
        {"no properties", {}, 0.1, 0.1},
        {"webp 0", webp(0.0), 0.1, 0.1},
        {"webp exactly 0.01", webp(0.01), 0.1, 0.1},
        {"webp 0.02", webp(0.02), 0.02, 0.02},
        {"webp 0.5", webp(0.5), 0.5, 0.5},
        {"webp without delay", webp(std::nullopt), 0.1, 0.1},
        {"gif unclamped 0, delay 0.05", gif(0.0, 0.05), 0.05, 0.1},
        {"gif unclamped 0.04", gif(0.04, 0.1), 0.04, 0.1},
        {"gif delay only 0.005", gif(std::nullopt, 0.005), 0.1, 0.1},
        {"gif without delays", gif(std::nullopt, std::nullopt), 0.1, 0.1},
    };
    for (const auto& testCase : cases) {
        EXPECT_DOUBLE_EQ(frameDelay(testCase.properties), testCase.full) << testCase.name;
        EXPECT_DOUBLE_EQ(thumbnailFrameDelay(testCase.properties), testCase.thumbnail) << testCase.name;
    }
}

TEST(AnimationTimelineTests, KeyTimesFollowTheCumulativeDelays)
{
    // The raw values become 0.1, 0.1, 0.02 and 0.5, which add up to 0.72.
    std::vector<double> delays;
    for (double raw : {0.0, 0.01, 0.02, 0.5})
        delays.push_back(frameDelay(webp(raw)));
    const AnimationTimeline timeline(delays);
    EXPECT_DOUBLE_EQ(timeline.totalDuration(), 0.72);
    const auto keyTimes = timeline.keyTimes();
    // Frame starts divided by the total, plus a closing 1, so four frames give five key times.
    const std::vector<double> expected{0, 0.1 / 0.72, 0.2 / 0.72, 0.22 / 0.72, 1};
    ASSERT_EQ(keyTimes.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index)
        EXPECT_NEAR(keyTimes[index], expected[index], 1e-12);

    const AnimationTimeline still(std::vector<double>{0.3});
    EXPECT_EQ(still.keyTimes(), (std::vector<double>{0, 1}));
    EXPECT_DOUBLE_EQ(still.totalDuration(), 0.3);
}

TEST(AnimationTimelineTests, ShowsEachFrameForItsDelayAndRepeats)
{
    const AnimationTimeline timeline(std::vector<double>{0.1, 0.2, 0.3});
    // Frames start at 0, 0.1 and 0.3 and the loop lasts 0.6. A time on a boundary belongs to the
    // frame that starts there, as 0.1 shows. Later times wrap: 6.35 is ten loops and 0.35, hence
    // frame 2.
    const std::pair<double, std::size_t> cases[] = {
        {0, 0}, {0.05, 0}, {0.1, 1}, {0.29, 1}, {0.31, 2}, {0.59, 2}, {0.61, 0}, {0.75, 1}, {6.35, 2},
    };
    for (const auto& [time, frame] : cases)
        EXPECT_EQ(timeline.frameIndexAt(time), frame) << time;
    EXPECT_NEAR(timeline.timeUntilNextFrame(0.0), 0.1, 1e-12);
    EXPECT_NEAR(timeline.timeUntilNextFrame(0.15), 0.15, 1e-12);
    // 0.65 wraps to 0.05, half way through the first frame.
    EXPECT_NEAR(timeline.timeUntilNextFrame(0.65), 0.05, 1e-12);
}

} // namespace
} // namespace engine
