#pragma once

#include "DisplayEngine/Core/CollageWallState.h"
#include "DisplayEngine/Core/CollageTypes.h"
#include "DisplayEngine/Core/ImageItem.h"

#include <vector>

namespace engine {

// The part a wall plays among mirrored screens; the manager assigns it.
enum class CollageRole { independent, mirrorLeader, mirrorFollower };

// The change that produced a broadcast, so that a follower can animate it the same way.
enum class CollageMutationKind { seed, advanceSlot, reshuffleVariant, scatterDrop, reorderDrop };

// The whole visible state of a leading wall, as its followers copy it.
struct CollageBroadcast {
    CollageLayout layout = CollageLayout::flow;
    std::vector<ImageItem> slotItems;
    std::vector<CollageDrop> drops;
    int variantIndex = 0;
    CollageMutationKind kind = CollageMutationKind::seed;
    int seq = 0;
};

} // namespace engine
