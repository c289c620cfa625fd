#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace engine {

// Where the circular media badge sits in an area: bottom-right, sized from the area's
// shorter side within fixed limits.
struct VideoBadgeGeometry {
    double diameter = 0;
    double margin = 0;
    QPointF centre;

    static VideoBadgeGeometry forArea(const QSizeF& area);
    QRectF badgeRect() const;
    // The soft shadow spreads beyond the badge itself.
    QRectF glowRect() const;
    double glyphPointSize() const { return 0.62 * diameter; }
};

} // namespace engine
