#pragma once

#include "DisplayEngine/Core/UniformRandom.h"

#include <optional>

namespace engine {

// Poster moment for a video of the given duration: somewhere in its middle half, or 1 s when
// the duration is unknown, zero or not a finite number.
double defaultPreviewTime(std::optional<double> durationSeconds, const UniformRandom& random);

struct LoopWindow {
    double start = 0;
    double length = 0;
    friend bool operator==(const LoopWindow&, const LoopWindow&) = default;
};

// The stretch a muted preview loops over: a window of 3 to 5 s (from the wished length)
// inside the middle half. No value means the whole item (duration unknown). A video too
// short for a 1 s window in its middle half loops from its start over its whole length.
std::optional<LoopWindow> loopWindow(double durationSeconds, double loopSeconds, const UniformRandom& random);

} // namespace engine
