/*
 * Draws from the system's uniform random source to check that values stay within both bounds and
 * that a range without width returns its low end.
 */
#include "DisplayEngine/Core/UniformRandom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace engine {
namespace {

TEST(UniformRandomTests, StaysInsideTheClosedRangeAndAnEmptyRangeGivesItsLowEnd)
{
    const auto random = systemUniformRandom();
    for (int draw = 0; draw < 500; ++draw) {
        const double value = random(-1.5, 2.5);
        EXPECT_GE(value, -1.5);
        EXPECT_LE(value, 2.5);
    }
    EXPECT_EQ(random(3, 3), 3);
    EXPECT_EQ(random(4, 1), 4);
    // Ordered comparisons with NaN are false, so this bound needs its own check.
    EXPECT_EQ(random(1, std::nan("")), 1);
}

} // namespace
} // namespace engine
