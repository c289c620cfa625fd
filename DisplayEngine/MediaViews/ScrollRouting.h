#pragma once

#include <QPointF>

#include <functional>

class QWheelEvent;

namespace engine {

using ScrollCallback = std::function<void(double deltaX, double deltaY)>;
using ZoomCallback = std::function<void(double zoomStep)>;

// What a view does with the scroll wheel: Alt + wheel gives zoom steps when scroll-to-zoom is
// on; plain scrolling goes to the scroll callback.
struct ScrollHandling {
    ScrollCallback onScroll;
    ZoomCallback onZoom;
    bool scrollToZoomEnabled = true;
    double scrollZoomSensitivity = 0.01;
};

enum class ScrollRule {
    // Without a scroll callback the event travels on to the parent.
    passOnWithoutHandler,
    // A container: while disabled the event travels on; while enabled it is consumed.
    containerEnabled,
    containerDisabled,
};

enum class ScrollOutcome { consumed, passedOn };

ScrollOutcome routeScroll(const ScrollHandling& handling, ScrollRule rule, QPointF delta, bool zoomModifierHeld);

// The wheel's movement in points: precise (touchpad) deltas as they are, wheel notches as
// ten points each. Positive y scrolls up.
QPointF scrollingDelta(const QWheelEvent& event);
bool isZoomModifierHeld(const QWheelEvent& event);

} // namespace engine
