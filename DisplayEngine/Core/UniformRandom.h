#pragma once

#include <functional>

namespace engine {

// A uniformly random number in the closed range [low, high]; injectable so that a random
// choice (a poster moment, a loop window, a wall's next tile) can be tested.
using UniformRandom = std::function<double(double low, double high)>;

// Drawn from a generator per thread, seeded from the system's entropy.
UniformRandom systemUniformRandom();

} // namespace engine
