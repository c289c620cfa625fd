/*
 * Derives the badge's circle, margin and shadow area from the size of the area it sits in.
 */
#include "DisplayEngine/MediaViews/VideoBadgeGeometry.h"

#include <algorithm>

namespace engine {

VideoBadgeGeometry VideoBadgeGeometry::forArea(const QSizeF& area)
{
    const double shorter = std::min(area.width(), area.height());
    VideoBadgeGeometry geometry;
    geometry.diameter = std::clamp(0.085 * shorter, 18.0, 56.0);
    geometry.margin = std::max(0.025 * shorter, 8.0);
    // For 400 x 300 the diameter is 25.5 and the margin 8 (7.5 is raised), so the inset is 20.75
    // and the centre (379.25, 279.25).
    const double inset = geometry.margin + geometry.diameter / 2;
    geometry.centre = QPointF(area.width() - inset, area.height() - inset);
    return geometry;
}

QRectF VideoBadgeGeometry::badgeRect() const
{
    return QRectF(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);
}

QRectF VideoBadgeGeometry::glowRect() const
{
    const double side = 2.6 * diameter;
    return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
}

} // namespace engine
