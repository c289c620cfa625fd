#pragma once

#include "Platform/MonotonicClock.h"

namespace engine {

enum class AnimationCurve {
    easeInOut, // cubic Bézier (0.42, 0, 0.58, 1)
    linear,
};

// How a published value moves to its end value: the view interpolates from `from` to `to`
// over `duration` seconds from `start` on the monotonic clock. A value written without
// animation carries no record.
struct AnimationRecord {
    platform::MonotonicTime start;
    double duration = 0;
    AnimationCurve curve = AnimationCurve::easeInOut;
    double from = 0;
    double to = 1;

    // The interpolated value at `now`: `from` before the start, `to` from the end on.
    double valueAt(platform::MonotonicTime now) const;

    bool operator==(const AnimationRecord&) const = default;
};

// The eased fraction for a linear fraction t in 0...1.
double easedFraction(AnimationCurve curve, double t);

} // namespace engine
