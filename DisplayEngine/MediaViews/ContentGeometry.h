#pragma once

#include "DisplayEngine/Core/SlideshowVocabulary.h"

#include <QRectF>
#include <QSizeF>
#include <QTransform>

namespace engine {

// How a picture is sized into a view.
enum class ContentMode { fit, fill, actualSize, fitWithoutEnlarging };

// The slideshow settings' scaling mode as a content mode.
ContentMode contentModeFor(ImageScalingMode scaling);

// The rectangle a picture of imageSize occupies in bounds, centred; it may reach beyond the
// bounds (fill, actual size). Empty when either size has a zero side.
QRectF contentRect(ContentMode mode, const QRectF& bounds, const QSizeF& imageSize);

// Zoom about the centre, then the pan in the zoomed space: the visible displacement is the
// offset times the zoom (animated images).
QTransform zoomThenPanTransform(double zoomLevel, const QSizeF& offset, const QPointF& centre);
// Zoom about the centre, then the pan in view points, whatever the zoom (still photos).
QTransform zoomThenMoveTransform(double zoomLevel, const QSizeF& offset, const QPointF& centre);

} // namespace engine
