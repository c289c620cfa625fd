/*
 * Computes where a picture lies in a view and how zoom and pan then move it. One uniform scale is
 * chosen per mode, so the proportions hold, and the result is centred on the bounds. The two
 * transforms differ only in whether the zoom also multiplies the pan.
 */
#include "DisplayEngine/MediaViews/ContentGeometry.h"

#include <algorithm>

namespace engine {

ContentMode contentModeFor(ImageScalingMode scaling)
{
    switch (scaling) {
    case ImageScalingMode::fitToScreen: return ContentMode::fit;
    case ImageScalingMode::fillScreen: return ContentMode::fill;
    case ImageScalingMode::actualSize: return ContentMode::actualSize;
    }
    return ContentMode::fit;
}

QRectF contentRect(ContentMode mode, const QRectF& bounds, const QSizeF& imageSize)
{
    if (imageSize.width() <= 0 || imageSize.height() <= 0 || bounds.width() <= 0 || bounds.height() <= 0)
        return {};
    // A 200x100 picture in 100x100 bounds gives 0.5 and 1: fit takes 0.5 and shows 100x50, fill
    // takes 1 and shows 200x100.
    const double widthScale = bounds.width() / imageSize.width();
    const double heightScale = bounds.height() / imageSize.height();
    double scale = 1;
    switch (mode) {
    case ContentMode::fit: scale = std::min(widthScale, heightScale); break;
    case ContentMode::fill: scale = std::max(widthScale, heightScale); break;
    case ContentMode::actualSize: scale = 1; break;
    case ContentMode::fitWithoutEnlarging: scale = std::min({widthScale, heightScale, 1.0}); break;
    }
    const QSizeF shown = imageSize * scale;
    return QRectF(bounds.center().x() - shown.width() / 2, bounds.center().y() - shown.height() / 2, shown.width(),
                  shown.height());
}

QTransform zoomThenPanTransform(double zoomLevel, const QSizeF& offset, const QPointF& centre)
{
    // Qt applies the last call to a point first, so the offset is added before scaling: at zoom 2
    // an offset of 10 moves the picture 20.
    QTransform transform;
    transform.translate(centre.x(), centre.y());
    transform.scale(zoomLevel, zoomLevel);
    transform.translate(offset.width(), offset.height());
    transform.translate(-centre.x(), -centre.y());
    return transform;
}

QTransform zoomThenMoveTransform(double zoomLevel, const QSizeF& offset, const QPointF& centre)
{
    QTransform transform;
    // Added outside the scale, so an offset of 10 moves the picture 10 at any zoom.
    transform.translate(centre.x() + offset.width(), centre.y() + offset.height());
    transform.scale(zoomLevel, zoomLevel);
    transform.translate(-centre.x(), -centre.y());
    return transform;
}

} // namespace engine
