#pragma once

#include <QPointF>

class QImage;
class QPainter;

namespace engine {

// Draws a moving layer's picture, scaled with smoothing and faded, straight into the image the
// painter paints on, in bands of rows shared out to every core, each band in one pass
// (`resampleLayer`). Qt draws the same picture on one thread, at several times the cost of a
// frame at 4K.
class LayerCompositor {
public:
    // Draws the picture with its top left at `offset` (the painter's logical coordinates),
    // through the painter's transform, clip and opacity. Answers false, having drawn nothing,
    // for what it does not take: a turn or perspective, a device that is not an image in memory,
    // a format other than 32-bit RGB; Qt then draws it.
    static bool draw(QPainter& painter, const QImage& picture, QPointF offset);
    // How many bands of rows are drawn at once at most.
    static int threads();
};

} // namespace engine
