/*
 * Turns an item count, a sort and a seed into a list of manifest positions. The overload taking
 * items only wraps their date text in a callback and hands over to the other, which does the work.
 * A date sort is all or nothing: one missing date gives manifest order for the whole bundle.
 */
#include "DisplayEngine/Bundle/BundleOrdering.h"

#include "Platform/IsoDate.h"
#include "DisplayEngine/Bundle/Pcg32.h"

#include <algorithm>
#include <numeric>

namespace engine::BundleOrdering {

namespace {
std::vector<std::size_t> manifestOrder(std::size_t count)
{
    std::vector<std::size_t> indices(count);
    std::iota(indices.begin(), indices.end(), std::size_t{0});
    return indices;
}
} // namespace

Order order(const std::vector<BundleItem>& items, BundleSort sort, std::optional<std::int64_t> seed)
{
    return order(items.size(), sort, seed, [&](std::size_t index) {
        const auto& text = sort == BundleSort::created ? items[index].sourceCreatedUtc : items[index].sourceModifiedUtc;
        return platform::IsoDate::parse(text ? std::optional<std::string_view>(*text) : std::nullopt);
    });
}

Order order(std::size_t count, BundleSort sort, std::optional<std::int64_t> seed,
            const std::function<std::optional<platform::TimePoint>(std::size_t index)>& date)
{
    switch (sort) {
    case BundleSort::sequential:
        return {manifestOrder(count), false};
    case BundleSort::random:
        // A missing seed counts as 0, so the shuffle stays repeatable; a negative seed wraps, -1
        // becoming the largest unsigned value.
        return {BundleShuffler::shuffledIndices(count, static_cast<std::uint64_t>(seed.value_or(0))), false};
    case BundleSort::created:
    case BundleSort::modified:
        break;
    }
    std::vector<platform::TimePoint> dates;
    dates.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        const auto itemDate = date(index);
        if (!itemDate)
            return {manifestOrder(count), true};
        dates.push_back(*itemDate);
    }
    auto indices = manifestOrder(count);
    // Stable, so equal dates keep manifest order: dates 5, 3, 5 give the indices 1, 0, 2.
    std::stable_sort(indices.begin(), indices.end(),
                     [&](std::size_t left, std::size_t right) { return dates[left] < dates[right]; });
    return {std::move(indices), false};
}

} // namespace engine::BundleOrdering
