/*
 * Chooses moments in the middle half of a video: the bounds are computed here and the caller's
 * random source picks within them.
 */
#include "DisplayEngine/MediaViews/VideoPreviewTiming.h"

#include <algorithm>
#include <cmath>

namespace engine {

double defaultPreviewTime(std::optional<double> durationSeconds, const UniformRandom& random)
{
    if (!durationSeconds || !std::isfinite(*durationSeconds) || *durationSeconds <= 0)
        return 1.0;
    return random(0.25 * *durationSeconds, 0.75 * *durationSeconds);
}

std::optional<LoopWindow> loopWindow(double durationSeconds, double loopSeconds, const UniformRandom& random)
{
    // The negated comparison also catches NaN.
    if (!(durationSeconds > 0) || !std::isfinite(durationSeconds))
        return std::nullopt;
    const double low = 0.25 * durationSeconds;
    const double high = 0.75 * durationSeconds;
    const double span = high - low;
    // No 1 s window fits inside the middle half: loop everything there is.
    if (span < 1)
        return LoopWindow{0, durationSeconds};
    const double target = std::isnan(loopSeconds) ? 3.0 : std::clamp(loopSeconds, 3.0, 5.0);
    const double length = std::min(span, target);
    // For 8 s and a wish of 10 s, the middle half runs from 2 to 6 and the target is 5, so the
    // length becomes 4 and the start can only be 2.
    return LoopWindow{random(low, high - length), length};
}

} // namespace engine
