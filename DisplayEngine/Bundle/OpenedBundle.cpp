/*
 * Turns an opened bundle's manifest into an order of play and feeds playback failures back into
 * its records. The order is worked out on manifest indices, then translated to positions in the
 * list of items that opened, from which the playable items are made. A decode failure marks the
 * file on the shared item, so that asking the item again gives the next one. Both paths append to
 * the reports; a flag and a set keep repeated calls from recording the same fallback or missing
 * item twice.
 */
#include "DisplayEngine/Bundle/OpenedBundle.h"

#include "DisplayEngine/Bundle/BundleFormat.h"
#include "DisplayEngine/Bundle/BundleItemStore.h"
#include "DisplayEngine/Bundle/BundleManifestMapper.h"
#include "DisplayEngine/Bundle/BundleOrdering.h"
#include "Platform/Log.h"

#include <unordered_map>

namespace engine {

bool OpenedBundle::hasPlayer() const
{
    // Either sign is enough: a non-empty players list, or the flavor text when that list is absent
    // or empty.
    return (m_manifest->players && !m_manifest->players->empty()) ||
        m_manifest->flavor == enumText(BundleFlavor::withPlayer);
}

Pcg32 OpenedBundle::shuffleGenerator() const
{
    // Without a stored seed the generator starts from seed 0, so the sequence is still repeatable.
    return Pcg32::seeded(static_cast<std::uint64_t>(m_playback.shuffleSeed.value_or(0)));
}

std::shared_ptr<BundleMediaItem> OpenedBundle::item(std::string_view id) const
{
    for (const auto& candidate : m_items)
        if (candidate->id() == id)
            return candidate;
    return nullptr;
}

std::vector<std::size_t> OpenedBundle::playbackOrder()
{
    const auto& manifestItems = m_store->items();
    const auto sort = m_playback.sort;
    const auto order =
        BundleOrdering::order(manifestItems.size(), sort, m_playback.shuffleSeed, [&](std::size_t index) {
            const auto& item = manifestItems[index];
            return sort == BundleSort::created ? item.sourceCreatedUtc() : item.sourceModifiedUtc();
        });
    // Every call falls back the same way; one report says it.
    if (order.fellBack && !m_reportedOrderFallback) {
        m_reportedOrderFallback = true;
        m_reports.push_back(BundleReport{
            .code = BundleReportCode::unknownEnumValueDefaulted,
            .message = "playback.sort needs a per-item timestamp that is missing on at least one item; played in "
                       "manifest order instead.",
            .fieldPath = "playback.sort",
            .unrecognizedValue = std::string(wireSpelling(m_playback.sort)),
            .defaultUsed = "sequential",
        });
    }
    // Manifest indices and positions in m_items differ once an item failed to open: if manifest
    // items 0 and 2 survived, index 2 maps to position 1, while index 1 is not found and drops out
    // of the result.
    std::unordered_map<std::size_t, std::size_t> positions;
    positions.reserve(m_items.size());
    for (std::size_t position = 0; position < m_items.size(); ++position)
        positions.emplace(m_items[position]->manifestIndex(), position);
    std::vector<std::size_t> result;
    result.reserve(m_items.size());
    for (std::size_t index : order.indices)
        if (const auto found = positions.find(index); found != positions.end())
            result.push_back(found->second);
    return result;
}

std::vector<ImageItem> OpenedBundle::playbackItems(ImageItemIds& ids)
{
    std::vector<ImageItem> result;
    // The number passed along is the count made so far, so an item that yields nothing leaves no
    // gap in the numbering.
    for (std::size_t position : playbackOrder())
        if (auto made = m_items[position]->makeImageItem(m_options, static_cast<std::int64_t>(result.size()), ids))
            result.push_back(std::move(*made));
    return result;
}

std::optional<std::filesystem::path> OpenedBundle::assetAfterDecodeFailure(std::string_view itemId,
                                                                           std::string_view failedPath)
{
    const auto found = item(itemId);
    if (!found)
        return std::nullopt;
    // Marking has to come before fullAsset is asked below, or the file that just failed could be
    // handed back.
    found->markUndecodable(failedPath);
    m_reports.push_back(BundleReport{
        .code = BundleReportCode::itemAssetUndecodable,
        .message = "Item " + std::string(itemId) + ": " + std::string(failedPath) +
            " decoded as garbage; fell down the resolution ladder.",
        .itemId = std::string(itemId),
        .assetPath = std::string(failedPath),
    });
    platform::Logger("BundleReader").debug("Undecodable asset for item " + std::string(itemId) + "; laddering down.");
    if (auto next = found->fullAsset())
        return next;
    // The player may ask again for the same item; it is one missing item, counted once.
    if (m_recordedMissing.insert(std::string(itemId)).second)
        m_integrity->recordMissing(BundleMissingItem{std::string(itemId), BundleReportCode::itemAssetUndecodable,
                                                     "every rung of the resolution ladder failed to decode"});
    return std::nullopt;
}

} // namespace engine
