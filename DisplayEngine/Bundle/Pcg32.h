#pragma once

#include <cstdint>
#include <vector>

namespace engine {

// PCG-XSH-RR with one fixed stream: the bundle's own generator, so that a stored seed gives
// the same order on every computer.
struct Pcg32 {
    static constexpr std::uint64_t multiplier = 6364136223846793005ULL;
    static constexpr std::uint64_t increment = 0xda3e39cb94b95bdbULL;
    // increment × (multiplier + 1): the usual two-step seeding folded into one multiply-add.
    static constexpr std::uint64_t seedingAddend = 0x51ebda032857265aULL;

    std::uint64_t state = 0;

    static constexpr Pcg32 seeded(std::uint64_t seed) { return Pcg32{seed * multiplier + seedingAddend}; }

    constexpr std::uint32_t next()
    {
        const std::uint64_t old = state;
        state = old * multiplier + increment;
        const auto xorshifted = static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27);
        const auto rotation = static_cast<std::uint32_t>(old >> 59);
        return (xorshifted >> rotation) | (xorshifted << ((32 - rotation) & 31));
    }

    // Uniform in 0 to bound - 1 without bias; bound must not be 0.
    constexpr std::uint32_t next(std::uint32_t bound)
    {
        const std::uint32_t threshold = (0u - bound) % bound;
        for (;;) {
            const std::uint32_t value = next();
            if (value >= threshold)
                return value % bound;
        }
    }

    bool operator==(const Pcg32&) const = default;
};

// Fisher-Yates over 0 to count - 1, driven by a Pcg32.
struct BundleShuffler {
    Pcg32 generator;
    std::uint64_t seed = 0;

    static BundleShuffler seeded(std::uint64_t seed) { return BundleShuffler{Pcg32::seeded(seed), seed}; }

    // count must stay below 2^32 so that every bound fits the generator.
    std::vector<std::size_t> shuffledIndices(std::size_t count);
    static std::vector<std::size_t> shuffledIndices(std::size_t count, std::uint64_t seed);
};

} // namespace engine
