#pragma once

#include "DisplayEngine/Screen/MovingLayer.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <vector>

class QImage;
class QPainter;

namespace engine {

class LayerBands;

// Draws moving layers' pictures, scaled with smoothing and faded, straight into the image the
// painter paints on, in bands of rows shared out to the threads of its `LayerBands`, each band
// in one pass (see LayerFrame). Qt draws the same pictures on one thread, at several times the
// cost of a frame at 4K.
class LayerCompositor {
public:
    // The bands outlive the compositor.
    explicit LayerCompositor(LayerBands& bands) : m_bands(bands) {}

    // Draws the picture with its top left at `offset` (the painter's logical coordinates),
    // through the painter's transform (scaled, moved, or turned about a vertical axis in
    // perspective, as a flip turns it), clip and opacity. Answers false, having drawn nothing,
    // for what it does not take: a turn of any other kind, a mirror, a device that is not an
    // image in memory, a format other than 32-bit RGB; Qt then draws it.
    bool draw(QPainter& painter, const QImage& picture, QPointF offset) const;
    // Fills `area` (the painter's logical coordinates) with the background and draws the layers
    // over it in order, the last on top, each row of the frame written once, every layer placed
    // as drawLayer places it. Answers false, having drawn nothing, where draw would not take a
    // layer or the painter is faded; Qt then draws them.
    bool drawFrame(QPainter& painter, const QRectF& area, QColor background,
                   const std::vector<MovingLayer>& layers) const;
    // One layer over what the painter holds, through draw where it takes it and else by Qt with
    // the same smoothing. A layer moved but not scaled lands on whole pixels (a fade, a slide):
    // filtering would cost as much as a zoom and show no difference in motion.
    void drawLayer(QPainter& painter, const MovingLayer& layer) const;
    // How many bands of rows are drawn at once at most.
    int threads() const;

private:
    LayerBands& m_bands;
};

} // namespace engine
