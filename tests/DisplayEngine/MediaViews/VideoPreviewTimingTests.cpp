/*
 * Tabulates the pure arithmetic behind poster times, loop windows and badge placement. The random
 * source is a parameter, so the tables can ask for either end of a range, while one loop draws
 * from the system source to check the limits.
 */
#include "DisplayEngine/MediaViews/VideoBadgeGeometry.h"
#include "DisplayEngine/MediaViews/VideoPreviewTiming.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace engine {
namespace {

// Picks a fixed point of the range so a table can check both ends of it.
UniformRandom at(double fraction)
{
    return [fraction](double low, double high) { return low + fraction * (high - low); };
}

TEST(VideoPreviewTimingTests, PosterTimeLiesInTheMiddleHalfOrIsOneSecond)
{
    // The middle half of 10 s runs from 2.5 to 7.5, and both ends are allowed.
    EXPECT_DOUBLE_EQ(defaultPreviewTime(10.0, at(0)), 2.5);
    EXPECT_DOUBLE_EQ(defaultPreviewTime(10.0, at(1)), 7.5);
    // A missing, zero, negative, infinite or NaN duration has no middle half, so the time falls
    // back to 1 s.
    for (const auto duration : {std::optional<double>{}, std::optional<double>{0.0}, std::optional<double>{-3.0},
                                std::optional<double>{std::numeric_limits<double>::infinity()},
                                std::optional<double>{std::nan("")}})
        EXPECT_EQ(defaultPreviewTime(duration, at(0.5)), 1.0);

    const auto random = systemUniformRandom();
    for (int attempt = 0; attempt < 200; ++attempt) {
        const double time = defaultPreviewTime(10.0, random);
        EXPECT_GE(time, 2.5);
        EXPECT_LE(time, 7.5);
    }
}

TEST(VideoPreviewTimingTests, LoopWindowTable)
{
    struct Case {
        double duration;
        double loopSeconds;
        double fraction;
        std::optional<LoopWindow> expected;
    };
    // For 60 s the middle half is 15 to 45, so a 4 s loop starts between 15 and 41. Requested
    // lengths are held to 3 to 5 s, and NaN becomes 3. For 5 s the middle half is only 2.5 s long,
    // so the loop fills it from 1.25 and the random fraction has no effect.
    const Case cases[] = {
        {60, 4, 0, LoopWindow{15, 4}},
        {60, 4, 1, LoopWindow{41, 4}},
        {60, 10, 0, LoopWindow{15, 5}},
        {60, 1, 0, LoopWindow{15, 3}},
        {60, std::nan(""), 0, LoopWindow{15, 3}},
        {5, 4, 0.7, LoopWindow{1.25, 2.5}},
        {3, 4, 0.3, LoopWindow{0.75, 1.5}},
        {2, 4, 0.9, LoopWindow{0.5, 1}},
        // Too short for a window in the middle half: the whole video loops.
        {1.5, 4, 0.5, LoopWindow{0, 1.5}},
        {0.2, 4, 0.5, LoopWindow{0, 0.2}},
        {0, 4, 0.5, std::nullopt},
        {std::nan(""), 4, 0.5, std::nullopt},
    };
    for (const auto& testCase : cases) {
        const auto window = loopWindow(testCase.duration, testCase.loopSeconds, at(testCase.fraction));
        // Stops before the comparison below would read an expected window that is empty.
        ASSERT_EQ(window.has_value(), testCase.expected.has_value()) << testCase.duration;
        if (window) {
            EXPECT_DOUBLE_EQ(window->start, testCase.expected->start) << testCase.duration;
            EXPECT_DOUBLE_EQ(window->length, testCase.expected->length) << testCase.duration;
        }
    }
}

TEST(VideoPreviewTimingTests, BadgeGeometryTable)
{
    struct Case {
        QSizeF area;
        double diameter;
        double margin;
        QPointF centre;
    };
    // The centre lies margin plus half the diameter in from the right and bottom edges: 1920 - 27
    // - 28 = 1865 and 1080 - 27 - 28 = 1025.
    const Case cases[] = {
        {{1920, 1080}, 56, 27, {1865, 1025}},
        {{150, 100}, 18, 8, {133, 83}},
        {{400, 500}, 34, 10, {373, 473}},
    };
    for (const auto& testCase : cases) {
        const auto geometry = VideoBadgeGeometry::forArea(testCase.area);
        EXPECT_DOUBLE_EQ(geometry.diameter, testCase.diameter);
        EXPECT_DOUBLE_EQ(geometry.margin, testCase.margin);
        EXPECT_DOUBLE_EQ(geometry.centre.x(), testCase.centre.x());
        EXPECT_DOUBLE_EQ(geometry.centre.y(), testCase.centre.y());
    }
    const auto geometry = VideoBadgeGeometry::forArea({1920, 1080});
    // Centre less radius: 1865 - 28 = 1837 and 1025 - 28 = 997.
    EXPECT_EQ(geometry.badgeRect(), QRectF(1837, 997, 56, 56));
    EXPECT_DOUBLE_EQ(geometry.glowRect().width(), 2.6 * 56);
}

} // namespace
} // namespace engine
