/*
 * Keeps wall changes as batches of tile swaps and undoes them newest first. Swaps land in the last
 * batch, and an undo works on a copy of the slots, which the caller must put back.
 */
#include "DisplayEngine/Collage/CollageWallHistory.h"

#include <algorithm>

namespace engine {

CollageWallHistory::CollageWallHistory(int depth)
    : m_depth(depth < 2 ? 1 : depth)
{
}

void CollageWallHistory::beginBatch()
{
    m_batches.emplace_back();
    // Trimming after the append drops the oldest batches; the constructor's minimum depth of 1
    // keeps the new one.
    if (m_batches.size() > static_cast<std::size_t>(m_depth))
        m_batches.erase(m_batches.begin(), m_batches.end() - m_depth);
}

void CollageWallHistory::record(CollageSlotSwap swap)
{
    if (m_batches.empty())
        beginBatch();
    m_batches.back().push_back(std::move(swap));
}

std::optional<std::vector<ImageItem>> CollageWallHistory::popLastBatch(std::vector<ImageItem> slotItems)
{
    while (!m_batches.empty()) {
        std::vector<CollageSlotSwap> batch = std::move(m_batches.back());
        m_batches.pop_back();
        if (batch.empty())
            continue;
        // Newest swap first: a slot that went from A to B to C returns to A, where forward order
        // would stop at B.
        for (auto swap = batch.rbegin(); swap != batch.rend(); ++swap) {
            if (swap->slot < 0 || swap->slot >= static_cast<int>(slotItems.size()))
                continue;
            auto& current = slotItems[static_cast<std::size_t>(swap->slot)];
            if (current.id == swap->incoming.id)
                current = swap->outgoing;
        }
        return slotItems;
    }
    return std::nullopt;
}

void CollageWallHistory::retainSwaps(const std::function<bool(const ImageItem&)>& keep)
{
    for (auto& batch : m_batches) {
        std::erase_if(batch, [&](const CollageSlotSwap& swap) { return !keep(swap.outgoing) || !keep(swap.incoming); });
    }
    std::erase_if(m_batches, [](const auto& batch) { return batch.empty(); });
}

} // namespace engine
