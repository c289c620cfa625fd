#include "DisplayEngine/MediaViews/ProgressSpinner.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace engine {

namespace {

// The square the ring is drawn in, centred in `area`; none where the ring would be too small.
QRectF markSquare(const QRectF& area)
{
    const double side = std::min({area.width(), area.height(), 32.0});
    if (side <= 4)
        return {};
    return {area.center().x() - side / 2, area.center().y() - side / 2, side, side};
}

} // namespace

void ProgressSpinner::paint(QPainter& painter, const QRectF& area)
{
    m_area = area;
    paintProgressMark(painter, area, angle());
    if (!isTurning()) {
        // One turn a second; steps counted rather than read from a clock, so a change of the
        // system time cannot make it jump.
        m_frames = m_scheduler.schedule(platform::Seconds(1.0 / stepsPerTurn), platform::Repeat::repeating,
                                        [this] { step(); });
    }
}

void ProgressSpinner::step()
{
    if (!m_view.isVisible()) {
        // Stopped rather than destroyed: this runs inside the timer's own callback.
        m_frames->cancel();
        return;
    }
    m_step = (m_step + 1) % stepsPerTurn;
    m_view.update(progressMarkBounds(m_area));
}

void paintProgressMark(QPainter& painter, const QRectF& area, double angle)
{
    const QRectF ring = markSquare(area);
    if (ring.isEmpty())
        return;
    const double side = ring.width();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 150), std::max(2.0, side / 10), Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles anticlockwise in sixteenths of a degree.
    painter.drawArc(ring.adjusted(2, 2, -2, -2), int((90 - angle) * 16), -270 * 16);
    painter.restore();
}

QRect progressMarkBounds(const QRectF& area)
{
    const QRectF ring = markSquare(area);
    // The stroke stays inside the square; smoothing may touch the pixel beyond each edge.
    return ring.isEmpty() ? QRect() : ring.toAlignedRect().adjusted(-1, -1, 1, 1);
}

} // namespace engine
