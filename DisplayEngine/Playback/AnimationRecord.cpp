#include "DisplayEngine/Playback/AnimationRecord.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// One coordinate of the cubic Bézier with end points 0 and 1 and control values a and b.
double bezier(double a, double b, double s)
{
    const double inverse = 1.0 - s;
    return 3 * inverse * inverse * s * a + 3 * inverse * s * s * b + s * s * s;
}

double easeInOut(double t)
{
    constexpr double x1 = 0.42, y1 = 0.0, x2 = 0.58, y2 = 1.0;
    // x(s) is increasing on [0, 1]: bisection finds s with x(s) = t to well below a pixel.
    double low = 0.0, high = 1.0;
    for (int step = 0; step < 40; ++step) {
        const double middle = (low + high) / 2;
        (bezier(x1, x2, middle) < t ? low : high) = middle;
    }
    return bezier(y1, y2, (low + high) / 2);
}

} // namespace

double easedFraction(AnimationCurve curve, double t)
{
    if (!(t > 0))
        return 0;
    if (t >= 1)
        return 1;
    return curve == AnimationCurve::linear ? t : easeInOut(t);
}

double AnimationRecord::valueAt(platform::MonotonicTime now) const
{
    const double elapsed = std::chrono::duration_cast<platform::Seconds>(now - start).count();
    const double t = duration > 0 ? elapsed / duration : (elapsed >= 0 ? 1.0 : 0.0);
    return from + (to - from) * easedFraction(curve, t);
}

} // namespace engine
