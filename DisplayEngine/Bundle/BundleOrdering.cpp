#include "DisplayEngine/Bundle/BundleOrdering.h"

#include "DisplayEngine/Bundle/BundleTimestamp.h"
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
    switch (sort) {
    case BundleSort::sequential:
        return {manifestOrder(items.size()), false};
    case BundleSort::random:
        return {BundleShuffler::shuffledIndices(items.size(), static_cast<std::uint64_t>(seed.value_or(0))), false};
    case BundleSort::created:
    case BundleSort::modified:
        break;
    }
    std::vector<platform::TimePoint> dates;
    dates.reserve(items.size());
    for (const auto& item : items) {
        const auto& text = sort == BundleSort::created ? item.sourceCreatedUtc : item.sourceModifiedUtc;
        const auto date = BundleTimestamp::parse(text ? std::optional<std::string_view>(*text) : std::nullopt);
        if (!date)
            return {manifestOrder(items.size()), true};
        dates.push_back(*date);
    }
    auto indices = manifestOrder(items.size());
    std::stable_sort(indices.begin(), indices.end(),
                     [&](std::size_t left, std::size_t right) { return dates[left] < dates[right]; });
    return {std::move(indices), false};
}

} // namespace engine::BundleOrdering
