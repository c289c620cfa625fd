#pragma once

namespace engine {

// A damped spring let go at rest at 0 and pulled towards 1: the motion of cards and tips as
// they come and go. `response` is the period of its swing without damping, in seconds;
// `dampingFraction` 1 arrives without overshoot, less overshoots and swings back.
struct Spring {
    double response = 0.5;
    double dampingFraction = 0.825;

    // The spring's position `seconds` after it was let go: 0 at the start, 1 once it has
    // settled (exactly 1 from `settlingSeconds()` on).
    double valueAt(double seconds) const;
    // When the spring stays within a thousandth of 1: the end of its animation, where the
    // last step to exactly 1 cannot be seen.
    double settlingSeconds() const;
};

} // namespace engine
