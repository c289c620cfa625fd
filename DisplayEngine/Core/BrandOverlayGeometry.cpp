/*
 * Works out the logo's rectangle in the container's coordinates. The settings overload forwards to
 * the one taking plain numbers, which turns away unusable sizes first, since it divides by the
 * image's width and height, and then bounds the percentages through `normalized`.
 */
#include "DisplayEngine/Core/BrandOverlayGeometry.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
bool isPositive(double value) { return std::isfinite(value) && value > 0; }
} // namespace

QRectF BrandOverlayGeometry::frame(OverlayCorner corner, QSizeF containerSize, QSizeF imageSize, double sizePercent,
                                   double marginPercent)
{
    if (!isPositive(containerSize.width()) || !isPositive(containerSize.height()) || !isPositive(imageSize.width())
        || !isPositive(imageSize.height()))
        return {};
    // The percentages are bounded the way the settings are.
    BrandOverlaySettings bounds;
    bounds.sizePercent = sizePercent;
    bounds.marginPercent = marginPercent;
    bounds = bounds.normalized();
    const double size = bounds.sizePercent;
    const double marginShare = bounds.marginPercent;
    const double shortSide = std::min(containerSize.width(), containerSize.height());
    const double box = size * shortSide / 100;
    // The smaller ratio keeps the whole image inside the box. A 400 x 200 image at 6 % in 1920 x
    // 1080: box 64.8, scale min(0.162, 0.324), logo 64.8 x 32.4; with a 2 % margin (21.6) the
    // bottom-right corner puts it at x 1833.6, y 1026.
    const double scale = std::min(box / imageSize.width(), box / imageSize.height());
    const QSizeF logo(imageSize.width() * scale, imageSize.height() * scale);
    const double margin = marginShare * shortSide / 100;
    const bool left = corner == OverlayCorner::topLeft || corner == OverlayCorner::bottomLeft;
    const bool top = corner == OverlayCorner::topLeft || corner == OverlayCorner::topRight;
    const double x = left ? margin : containerSize.width() - margin - logo.width();
    const double y = top ? margin : containerSize.height() - margin - logo.height();
    return {QPointF(x, y), logo};
}

QRectF BrandOverlayGeometry::frame(const BrandOverlaySettings& settings, QSizeF containerSize, QSizeF imageSize)
{
    return frame(settings.corner, containerSize, imageSize, settings.sizePercent, settings.marginPercent);
}

} // namespace engine
