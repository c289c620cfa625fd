#pragma once

#include "Platform/Scheduler.h"

#include <QRect>
#include <QRectF>

#include <memory>

class QPainter;
class QWidget;

namespace engine {

// The indeterminate progress mark shown where a picture is still on its way. It turns while
// it is being drawn, so a slow picture never looks like a hung screen; it stops turning when
// a paint no longer draws it or its view is hidden. Each turn repaints the mark alone: a view
// that is not opaque repaints what lies under it too, which for a whole screen is the
// background of every window beneath, sent to the X server again at every step.
class ProgressSpinner {
public:
    static constexpr int stepsPerTurn = 30;

    // It turns on `scheduler`, which outlives it.
    ProgressSpinner(QWidget& view, platform::Scheduler& scheduler) : m_view(view), m_scheduler(scheduler) {}

    // Draws the mark at its current angle and keeps it turning.
    void paint(QPainter& painter, const QRectF& area);
    // The picture is there: no more turning.
    void stop() { m_frames.reset(); }
    bool isTurning() const { return m_frames && m_frames->isActive(); }
    // Degrees turned clockwise from the resting position.
    double angle() const { return 360.0 * m_step / stepsPerTurn; }

private:
    void step();

    QWidget& m_view;
    platform::Scheduler& m_scheduler;
    std::unique_ptr<platform::Timer> m_frames;
    QRectF m_area;
    int m_step = 0;
};

// The mark itself: an open ring turned clockwise by `angle` degrees.
void paintProgressMark(QPainter& painter, const QRectF& area, double angle = 0);
// The pixels that mark may touch in `area`, its smoothed edges included; none where it draws nothing.
QRect progressMarkBounds(const QRectF& area);

} // namespace engine
