/*
 * Keeps a wall's bookkeeping: the step-back and step-forward lists of each tile, and the default
 * order in which tiles take turns.
 */
#include "DisplayEngine/Collage/CollageArrangement.h"

namespace engine {

namespace {

void pushCapped(std::vector<ImageItem>& list, const ImageItem& item)
{
    list.push_back(item);
    // Only the newest 24 stay, in order: a 25th photo pushes out the one at the front.
    if (list.size() > static_cast<std::size_t>(CollageWallContent::slotHistoryDepth))
        list.erase(list.begin(), list.end() - CollageWallContent::slotHistoryDepth);
}

} // namespace

std::set<QUuid> CollageWallContent::slotIds() const
{
    std::set<QUuid> ids;
    for (const ImageItem& item : slotItems)
        ids.insert(item.id);
    return ids;
}

void CollageWallContent::clearHistory()
{
    slotHistory.clear();
    slotForward.clear();
    wallHistory.clear();
}

// Indexing the map creates an empty list the first time a slot is used, so slots need no setup.
void CollageWallContent::pushSlotHistory(const ImageItem& item, int slot) { pushCapped(slotHistory[slot], item); }

void CollageWallContent::pushSlotForward(const ImageItem& item, int slot) { pushCapped(slotForward[slot], item); }

std::vector<int> CollageArrangement::slotOrder() const
{
    std::vector<int> all(m_wall.content().slotItems.size());
    for (std::size_t index = 0; index < all.size(); ++index)
        all[index] = static_cast<int>(index);
    return all;
}

} // namespace engine
