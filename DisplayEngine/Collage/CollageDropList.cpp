/*
 * Edits a list of cards, oldest or lowest first, and returns the result by value.
 */
#include "DisplayEngine/Collage/CollageDropList.h"

#include <algorithm>

namespace engine {

std::vector<CollageDrop> appendDrop(std::vector<CollageDrop> drops, CollageDrop drop, int cap)
{
    // The empty test keeps erase off an empty list when cap is 0 or less; the new card is still
    // added.
    if (!drops.empty() && static_cast<int>(drops.size()) >= cap)
        drops.erase(drops.begin());
    drops.push_back(std::move(drop));
    return drops;
}

std::vector<CollageDrop> bringDropToFront(std::vector<CollageDrop> drops, const QUuid& id)
{
    const auto found = std::find_if(drops.begin(), drops.end(), [&](const CollageDrop& drop) { return drop.id == id; });
    if (found == drops.end() || found + 1 == drops.end())
        return drops;
    // Rotating by one keeps the other cards in order: moving B in A B C D gives A C D B.
    std::rotate(found, found + 1, drops.end());
    return drops;
}

} // namespace engine
