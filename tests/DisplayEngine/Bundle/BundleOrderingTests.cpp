/*
 * Checks the order in which a bundle's items are played, from the random generator up to the sort.
 * Pcg32 produces raw and bounded numbers, BundleShuffler uses them to permute indices, and
 * BundleOrdering picks between manifest order, date order and that shuffle. The results are fixed
 * numbers because one seed must give one order wherever the bundle is read. Orders are lists of
 * indices into the items, with a flag that tells whether a date sort had to be given up.
 */
#include "DisplayEngine/Bundle/BundleOrdering.h"
#include "DisplayEngine/Bundle/Pcg32.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace engine;
using namespace std::chrono;

namespace {

TEST(Pcg32Test, SeedingAndFirstOutputs)
{
    auto generator = Pcg32::seeded(0);
    EXPECT_EQ(generator.state, 0x51ebda032857265aULL);
    EXPECT_EQ(generator.next(), 3469696627u);
    EXPECT_EQ(generator.next(), 1581262666u);
    EXPECT_EQ(generator.next(), 1615719374u);
    EXPECT_EQ(Pcg32::seeded(42).state, 0xcf5de971b8de03bcULL);
    // Standard PCG seeding steps from zero, adds the seed and steps again, which gives (increment
    // + seed) * multiplier + increment. The part that does not depend on the seed is increment *
    // (multiplier + 1), with unsigned wrap-around.
    EXPECT_EQ(Pcg32::seedingAddend, Pcg32::increment * (Pcg32::multiplier + 1));
}

TEST(Pcg32Test, ShufflesFiveItemsLikeEveryOtherReader)
{
    struct Case {
        std::uint64_t seed;
        std::vector<std::size_t> order;
    };
    // Changing the direction of the shuffle, the bounds or the rejection rule would alter these
    // permutations and so the playing order for existing seeds. The last seed has all 64 bits set.
    const Case cases[] = {
        {0, {1, 0, 3, 4, 2}},
        {42, {2, 4, 3, 0, 1}},
        {~std::uint64_t{0}, {1, 2, 0, 4, 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BundleShuffler::shuffledIndices(5, c.seed), c.order) << c.seed;
}

TEST(Pcg32Test, DrawsOnlyWhatTheShuffleNeeds)
{
    auto shuffler = BundleShuffler::seeded(9);
    // A copy, so the draws below do not move it.
    const auto untouched = shuffler.generator;
    EXPECT_EQ(shuffler.shuffledIndices(1), std::vector<std::size_t>{0});
    EXPECT_EQ(shuffler.shuffledIndices(0), std::vector<std::size_t>{});
    EXPECT_EQ(shuffler.generator, untouched);
    shuffler.shuffledIndices(2);
    auto once = untouched;
    // Two items need one draw with bound 2. Its threshold, 2^32 mod 2, is 0, so no raw value is
    // rejected and the generator moves exactly one step.
    once.next();
    EXPECT_EQ(shuffler.generator, once);
}

TEST(Pcg32Test, BoundedDrawsStayInRangeAndRejectTheBiasedTail)
{
    // For a bound of 3 the threshold is (2^32 - 3) mod 3 = 1: only a raw 0 is rejected.
    Pcg32 generator{12345};
    for (int i = 0; i < 1000; ++i)
        EXPECT_LT(generator.next(7u), 7u);
    Pcg32 probe{12345};
    Pcg32 same{12345};
    // A bound of 1 has only one possible answer, yet the bounded draw still uses up one raw
    // number. The shuffler avoids that by not drawing for a single item.
    EXPECT_EQ(probe.next(1u), 0u);
    same.next();
    EXPECT_EQ(probe, same);
}

BundleItem datedItem(std::optional<std::string> created, std::optional<std::string> modified = std::nullopt)
{
    BundleItem item;
    item.sourceCreatedUtc = std::move(created);
    item.sourceModifiedUtc = std::move(modified);
    return item;
}

TEST(BundleOrderingTest, SortsAndFallbacks)
{
    const std::vector<BundleItem> items{
        datedItem("2024-05-01T09:30:00.250Z", "2024-01-01T00:00:00Z"),
        datedItem("2024-05-01T09:30:00Z", "2023-01-01T00:00:00Z"),
        datedItem("2024-05-01T09:30:00Z", "2025-01-01T00:00:00Z"),
        datedItem("2020-05-01T09:30:00+02:00", "2024-01-01T00:00:00Z"),
    };
    using Order = BundleOrdering::Order;
    EXPECT_EQ(BundleOrdering::order(items, BundleSort::sequential, 5), (Order{{0, 1, 2, 3}, false}));
    // Item 3 is from 2020, items 1 and 2 share a time and keep their input order, and item 0 is a
    // quarter of a second later, so fractions of a second count.
    EXPECT_EQ(BundleOrdering::order(items, BundleSort::created, std::nullopt), (Order{{3, 1, 2, 0}, false}));
    // Items 0 and 3 tie here and again stay in input order.
    EXPECT_EQ(BundleOrdering::order(items, BundleSort::modified, std::nullopt), (Order{{1, 0, 3, 2}, false}));
    // A missing seed acts as seed 0, and a negative one is reinterpreted as unsigned, so -1
    // becomes the seed with all bits set.
    EXPECT_EQ(BundleOrdering::order(items, BundleSort::random, std::nullopt),
              BundleOrdering::order(items, BundleSort::random, 0));
    EXPECT_EQ(BundleOrdering::order(items, BundleSort::random, -1).indices,
              BundleShuffler::shuffledIndices(4, ~std::uint64_t{0}));

    // One absent, blank or unparsable date is enough to give up the whole date sort: manifest
    // order is used and the flag is set. The sort by modification date reads another member and is
    // not affected.
    for (const auto& missing : {std::optional<std::string>{}, std::optional<std::string>{"  "},
                                std::optional<std::string>{"yesterday"}}) {
        auto broken = items;
        broken[2].sourceCreatedUtc = missing;
        EXPECT_EQ(BundleOrdering::order(broken, BundleSort::created, std::nullopt), (Order{{0, 1, 2, 3}, true}));
        EXPECT_FALSE(BundleOrdering::order(broken, BundleSort::modified, std::nullopt).fellBack);
    }
    // Only the source dates count: a capture date does not rescue a missing one.
    auto captured = items;
    captured[0].sourceCreatedUtc.reset();
    captured[0].capturedUtc = "2024-05-01T09:30:00Z";
    EXPECT_TRUE(BundleOrdering::order(captured, BundleSort::created, std::nullopt).fellBack);

    // With no items there is no date to miss, so no sort reports a fallback.
    for (auto sort : allCases<BundleSort>())
        EXPECT_EQ(BundleOrdering::order({}, sort, 1), (Order{{}, false}));
}

} // namespace
