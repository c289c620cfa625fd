#include "DisplayEngine/Core/Spring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

namespace {
constexpr double settledWithin = 0.001;

double angularFrequency(const Spring& spring) { return 2 * std::numbers::pi / std::max(spring.response, 1e-3); }
// Without some damping the spring would swing for ever.
double damping(const Spring& spring) { return std::max(spring.dampingFraction, 0.05); }

// The displacement from 1 of the spring let go from 0 at rest.
double displacement(const Spring& spring, double t)
{
    const double omega = angularFrequency(spring);
    const double zeta = damping(spring);
    if (zeta < 1) {
        const double swing = omega * std::sqrt(1 - zeta * zeta);
        return std::exp(-zeta * omega * t) * (std::cos(swing * t) + zeta * omega / swing * std::sin(swing * t));
    }
    if (zeta == 1)
        return std::exp(-omega * t) * (1 + omega * t);
    // Overdamped: the sum of a fast and a slow decay.
    const double root = omega * std::sqrt(zeta * zeta - 1);
    const double fast = -zeta * omega - root;
    const double slow = -zeta * omega + root;
    return (fast * std::exp(slow * t) - slow * std::exp(fast * t)) / (fast - slow);
}
} // namespace

double Spring::valueAt(double seconds) const
{
    if (!(seconds > 0))
        return 0;
    if (seconds >= settlingSeconds())
        return 1;
    return 1 - displacement(*this, seconds);
}

double Spring::settlingSeconds() const
{
    const double omega = angularFrequency(*this);
    const double zeta = damping(*this);
    if (zeta < 1) {
        // The swing stays inside its decaying envelope.
        const double envelope = 1 / std::sqrt(1 - zeta * zeta);
        return std::log(envelope / settledWithin) / (zeta * omega);
    }
    // Without a swing the displacement falls steadily: step until it is small enough.
    double seconds = 0;
    const double step = response / 100;
    while (displacement(*this, seconds) > settledWithin)
        seconds += step;
    return seconds;
}

} // namespace engine
