/*
 * Decides whether a wheel event is used by a view or travels on to its parent, and converts wheel
 * movement to points for that decision.
 */
#include "DisplayEngine/MediaViews/ScrollRouting.h"

#include <QWheelEvent>

namespace engine {

ScrollOutcome routeScroll(const ScrollHandling& handling, ScrollRule rule, QPointF delta, bool zoomModifierHeld)
{
    // Tested before the rule, so zooming works in a disabled container too. With sensitivity 0.01,
    // one notch up (10 points) gives a step of -0.1.
    if (handling.scrollToZoomEnabled && zoomModifierHeld) {
        // Swallowed even without a zoom callback, so Alt + wheel never scrolls.
        if (handling.onZoom)
            handling.onZoom(-delta.y() * handling.scrollZoomSensitivity);
        return ScrollOutcome::consumed;
    }
    if (rule == ScrollRule::containerDisabled)
        return ScrollOutcome::passedOn;
    if (!handling.onScroll)
        return rule == ScrollRule::passOnWithoutHandler ? ScrollOutcome::passedOn : ScrollOutcome::consumed;
    handling.onScroll(delta.x(), delta.y());
    return ScrollOutcome::consumed;
}

QPointF scrollingDelta(const QWheelEvent& event)
{
    if (!event.pixelDelta().isNull())
        return QPointF(event.pixelDelta());
    constexpr double pointsPerNotch = 10;
    // Qt reports 120 per notch, so a half notch of 60 becomes 5 points.
    return QPointF(event.angleDelta()) / 120.0 * pointsPerNotch;
}

bool isZoomModifierHeld(const QWheelEvent& event)
{
    return event.modifiers().testFlag(Qt::AltModifier);
}

} // namespace engine
