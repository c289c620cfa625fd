#pragma once

#include "DisplayEngine/Bundle/BundleEnumerations.h"
#include "DisplayEngine/Bundle/BundleManifest.h"

#include "Platform/Clock.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace engine {

// A bundle's playback order follows from its manifest alone: the same items, sort and seed
// give the same order everywhere.
namespace BundleOrdering {

struct Order {
    std::vector<std::size_t> indices; // positions in the manifest's items
    bool fellBack = false;            // a date sort lacked a date; manifest order was used
    bool operator==(const Order&) const = default;
};

Order order(const std::vector<BundleItem>& items, BundleSort sort, std::optional<std::int64_t> seed);
// The same from the items' dates already read: `date(index)` is the date the sort uses.
Order order(std::size_t count, BundleSort sort, std::optional<std::int64_t> seed,
            const std::function<std::optional<platform::TimePoint>(std::size_t index)>& date);

} // namespace BundleOrdering

} // namespace engine
