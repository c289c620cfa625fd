#pragma once

#include <QImage>
#include <QPointF>
#include <QTransform>

namespace engine {

// One moving layer as a frame draws it: its picture with the picture's top left at `offset`,
// through `transform` (view points to view points, a turn in perspective included), at an
// opacity.
struct MovingLayer {
    QImage picture;
    QPointF offset;
    QTransform transform;
    double opacity = 1;
};

} // namespace engine
