#pragma once

#include <QRectF>
#include <QSizeF>

#include <vector>

namespace engine {

struct CollageDrop;

// One picture of the wall: a tile of the mosaic or of a flow line, or a scatter card.
struct CollagePlacedTile {
    int slot = -1;        // index into the wall's slots; -1 for a card
    int drop = -1;        // index into the wall's cards; -1 for a tile
    QRectF rect;          // wall coordinates, or the line's own for a scrolling line
    double rotation = 0;  // degrees, about the centre of `rect`
    int z = 0;            // drawn in increasing order
};

// A flow line that scrolls: one period of tiles drawn `copies` times one after another,
// moved back by `phase` along the line and clipped to `frame`.
struct CollageFlowLine {
    int index = 0;
    QRectF frame;
    bool horizontal = false;
    double period = 0;
    double phase = 0;
    // How far the line has moved in all, which `phase` is within one period.
    double travelled = 0;
    int copies = 1;
    std::vector<CollagePlacedTile> tiles; // from the line's start, one period
};

struct CollageWallLayout {
    std::vector<CollagePlacedTile> tiles;
    std::vector<CollageFlowLine> lines;
    int columns = 0;        // flow lines
    double crossSize = 0;   // width of a flow column (height of a row)
    double cardBase = 0;    // side of an unscaled scatter card's picture
};

// The side of an unscaled scatter card's picture on a wall of this size.
double collageCardBase(QSizeF size);

// The margin of white around a scatter card's picture.
inline constexpr double collageCardMargin = 10;

// Where a Memory Table card lies on a wall of this size, at `index` in the stack.
CollagePlacedTile placeCollageCard(const CollageDrop& drop, int index, QSizeF size);

} // namespace engine
