#pragma once

#include "DisplayEngine/Core/CollageTypes.h"
#include "DisplayEngine/Core/ImageItem.h"

#include <QPointF>
#include <QUuid>

#include <unordered_map>
#include <vector>

namespace engine {

// One print of the scattered layout; identified by its id alone.
struct CollageDrop {
    QUuid id;
    ImageItem item;
    QPointF unit;       // the card's centre in unit coordinates of the wall
    double rotation = 0; // degrees
    double scale = 1;

    bool operator==(const CollageDrop& other) const { return id == other.id; }
};

// A wall saved when it leaves the screen and restored when it comes back for the same
// slideshow. The view model only keeps it; the wall builds and reads it.
struct CollageWallState {
    CollageLayout layout = CollageLayout::flow;
    std::vector<ImageItem> slotItems; // the tile slots in order ("slots" is a Qt keyword)
    std::vector<int> flowColumnOf;
    std::unordered_map<QUuid, double, UuidHash> flowAspect;
    double flowSeededWidth = 0;
    double flowSeededHeight = 0;
    int flowSeededColumns = 0;
    FlowOrientation flowOrientation = FlowOrientation::vertical;
    std::vector<CollageDrop> drops;
    int variantIndex = 0;
    int poolGeneration = 0;
};

} // namespace engine
