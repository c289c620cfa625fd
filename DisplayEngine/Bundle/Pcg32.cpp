/*
 * Shuffles indices from the end down, swapping each place with a drawn one at or before it.
 */
#include "DisplayEngine/Bundle/Pcg32.h"

#include <numeric>
#include <utility>

namespace engine {

std::vector<std::size_t> BundleShuffler::shuffledIndices(std::size_t count)
{
    std::vector<std::size_t> indices(count);
    std::iota(indices.begin(), indices.end(), std::size_t{0});
    for (std::size_t n = count; n >= 2; --n) {
        // One draw per round even when no swap follows: a count of 3 draws below 3, then below 2,
        // and counts of 0 and 1 draw nothing.
        const std::size_t j = generator.next(static_cast<std::uint32_t>(n));
        if (j != n - 1)
            std::swap(indices[n - 1], indices[j]);
    }
    return indices;
}

std::vector<std::size_t> BundleShuffler::shuffledIndices(std::size_t count, std::uint64_t seed)
{
    return seeded(seed).shuffledIndices(count);
}

} // namespace engine
