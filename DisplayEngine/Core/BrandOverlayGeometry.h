#pragma once

#include "DisplayEngine/Core/BrandOverlaySettings.h"

#include <QRectF>
#include <QSizeF>

namespace engine {

// Where the logo sits: fitted, proportions kept, into a square whose edge is a percentage of
// the container's shorter side, a margin (also a percentage of it) from the two nearest edges.
// Origin top left, y downwards. A container or image without a finite positive size gives the
// empty rectangle.
class BrandOverlayGeometry {
public:
    BrandOverlayGeometry() = delete;

    static QRectF frame(OverlayCorner corner, QSizeF containerSize, QSizeF imageSize, double sizePercent,
                        double marginPercent);
    static QRectF frame(const BrandOverlaySettings& settings, QSizeF containerSize, QSizeF imageSize);
};

} // namespace engine
