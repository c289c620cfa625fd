/*
 * Holds the leading wall's latest broadcast and signals observers once it is replaced or dropped.
 */
#include "DisplayEngine/Collage/CollageCoordinator.h"

namespace engine {

void CollageCoordinator::publish(CollageLayout layout, std::vector<ImageItem> slotItems, std::vector<CollageDrop> drops,
                                 int variantIndex, CollageMutationKind kind)
{
    // Raised before the broadcast is built, so the first one carries 1 and seq() already matches
    // it when observers are told.
    ++m_seq;
    m_mirror = CollageBroadcast{layout, std::move(slotItems), std::move(drops), variantIndex, kind, m_seq};
    emit mirrorChanged();
}

void CollageCoordinator::clear()
{
    if (!m_mirror)
        return;
    m_mirror.reset();
    emit mirrorChanged();
}

} // namespace engine
