#include "DisplayEngine/MediaViews/ProgressSpinner.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace engine {

void ProgressSpinner::paint(QPainter& painter, const QRectF& area)
{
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
    m_view.update();
}

void paintProgressMark(QPainter& painter, const QRectF& area, double angle)
{
    const double side = std::min({area.width(), area.height(), 32.0});
    if (side <= 4)
        return;
    const QRectF ring(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 150), std::max(2.0, side / 10), Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles anticlockwise in sixteenths of a degree.
    painter.drawArc(ring.adjusted(2, 2, -2, -2), int((90 - angle) * 16), -270 * 16);
    painter.restore();
}

} // namespace engine
