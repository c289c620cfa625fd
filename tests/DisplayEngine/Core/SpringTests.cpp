/*
 * Tests the curve of a Spring, which runs from 0 at release to 1 at rest, for damping below, at
 * and above the critical value of 1. Known points are checked first, then the end of the motion,
 * where valueAt has to return exactly 1 without a visible jump.
 */
#include "DisplayEngine/Core/Spring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace engine;

namespace {

const Spring card{0.4, 0.7};
const Spring tip{0.3, 0.8};
const Spring critical{0.4, 1.0};
const Spring overdamped{0.4, 2.0};

// The highest point of an underdamped spring: half a damped swing after it was let go.
double peakTime(const Spring& spring)
{
    // For card, omega is 2 pi / 0.4 = 15.71 and the root is 0.714, which puts the peak at about
    // 0.28 s. The damping fraction must be below 1, or the root is zero or not a number.
    const double omega = 2 * std::numbers::pi / spring.response;
    return std::numbers::pi / (omega * std::sqrt(1 - spring.dampingFraction * spring.dampingFraction));
}

// The critical row follows from 1 - (1 + x) exp(-x): after one response x is 2 pi, which gives
// 0.98640.
TEST(SpringTest, Values)
{
    const struct {
        const char* name;
        Spring spring;
        double seconds;
        double value;
        double tolerance = 1e-4;
    } cases[] = {
        {"let go at rest", card, 0, 0},
        {"not started", card, -1, 0},
        // The overshoot of damping fraction z is exp(-z pi / sqrt(1 - z^2)).
        {"card overshoots 4.6 %", card, peakTime(card), 1.04599},
        {"tip overshoots 1.5 %", tip, peakTime(tip), 1.01516},
        {"card within 1 % after 0.5 s", card, 0.5, 1.0, 0.01},
        {"tip within 1 % after 0.35 s", tip, 0.35, 1.0, 0.01},
        {"critically damped after one response", critical, 0.4, 0.98640},
        {"settled card", card, card.settlingSeconds(), 1},
        {"long after", tip, 10, 1},
    };
    for (const auto& testCase : cases)
        EXPECT_NEAR(testCase.spring.valueAt(testCase.seconds), testCase.value, testCase.tolerance) << testCase.name;
}

TEST(SpringTest, SettlesWithinItsDurationWithoutAVisibleStep)
{
    for (const Spring& spring : {card, tip, critical, overdamped}) {
        const double end = spring.settlingSeconds();
        EXPECT_GT(end, spring.response * 0.5);
        // Above a damping of 1 the spring creeps towards its end, so the limit of two responses is
        // not asked of overdamped.
        if (spring.dampingFraction <= 1) {
            EXPECT_LT(end, spring.response * 2) << spring.dampingFraction;
        }
        EXPECT_EQ(spring.valueAt(end), 1.0);
        // The last frame before the end is already where the end puts it.
        EXPECT_NEAR(spring.valueAt(end - 1.0 / 60), 1.0, 0.005) << spring.dampingFraction;
        // Frame to frame the value moves smoothly: no frame jumps.
        double previous = 0;
        for (double t = 1.0 / 60; t <= end + 0.1; t += 1.0 / 60) {
            const double value = spring.valueAt(t);
            EXPECT_LT(std::abs(value - previous), 0.35) << spring.dampingFraction << " at " << t;
            previous = value;
        }
    }
}

TEST(SpringTest, ADampingOfOneOrMoreNeverOvershoots)
{
    for (const Spring& spring : {critical, overdamped}) {
        double previous = 0;
        for (double t = 0; t <= spring.settlingSeconds() + 0.1; t += 0.005) {
            const double value = spring.valueAt(t);
            // Rising steadily and staying at or below 1 together rule out any swing back.
            EXPECT_GE(value, previous);
            EXPECT_LE(value, 1.0);
            previous = value;
        }
    }
}

// With no damping the swing would never fade, so the settling time needs a finite limit and the
// value has to be set to 1 there.
TEST(SpringTest, AnUndampedSpringStillComesToRest)
{
    const Spring loose{0.4, 0};
    EXPECT_TRUE(std::isfinite(loose.settlingSeconds()));
    EXPECT_EQ(loose.valueAt(loose.settlingSeconds()), 1.0);
}

} // namespace
