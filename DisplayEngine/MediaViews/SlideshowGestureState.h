#pragma once

#include "Platform/MonotonicClock.h"

#include <QPointF>
#include <QSizeF>

namespace engine {

// View-local gesture state of a slideshow view, shared with the item views it creates (they
// hold it by shared pointer, so every layer reads and writes the same values).
struct SlideshowGestureState {
    bool isZooming = false;
    bool isDragging = false;
    // An extra offset of the photo, added by the item views to the view model's zoom offset.
    QSizeF imageOffset{0, 0};
    QSizeF lastDragValue{0, 0};
    double lastZoomLevel = 1.0;
    platform::MonotonicTime zoomEndTime = platform::MonotonicTime::min();
    bool hasNavigated = false;
    platform::MonotonicTime lastTapTime = platform::MonotonicTime::min();
    QPointF lastTapLocation{0, 0};
};

} // namespace engine
