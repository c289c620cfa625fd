#include "DisplayEngine/Core/UniformRandom.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace engine {

UniformRandom systemUniformRandom()
{
    return [](double low, double high) {
        thread_local std::mt19937_64 generator{std::random_device{}()};
        if (!(high > low))
            return low;
        // nextafter makes the upper bound reachable, as the range is closed.
        std::uniform_real_distribution<double> distribution(low, std::nextafter(high, HUGE_VAL));
        return std::min(distribution(generator), high);
    };
}

} // namespace engine
