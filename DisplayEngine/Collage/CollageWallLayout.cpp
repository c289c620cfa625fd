/*
 * Turns a scatter card's unit position and scale into a square on the wall.
 */
#include "DisplayEngine/Collage/CollageWallLayout.h"

#include "DisplayEngine/Core/CollageWallState.h"

#include <algorithm>

namespace engine {

double collageCardBase(QSizeF size) { return std::min(size.width(), size.height()) * 0.34; }

CollagePlacedTile placeCollageCard(const CollageDrop& drop, int index, QSizeF size)
{
    // The margin is added unscaled on both sides: a 1000 by 500 wall at scale 1 gives 170 + 20 =
    // 190.
    const double side = collageCardBase(size) * drop.scale + 2 * collageCardMargin;
    const QPointF centre(size.width() * drop.unit.x(), size.height() * drop.unit.y());
    return {-1, index, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), drop.rotation, index};
}

} // namespace engine
