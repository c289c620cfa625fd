/*
 * Gives a parent widget rounded corners by painting over its children rather than clipping them.
 * An event filter on the parent keeps the frame's size and stacking in step with it. The parent
 * must not be null, as the constructor uses it straight away.
 */
#include "Orvella/Interface/Views/RoundedFrame.h"

#include "Orvella/Interface/Theme.h"
#include "Orvella/Interface/Views/FocusRing.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace orvella {

RoundedFrame::RoundedFrame(double radius, const QColor& ground, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_ground(ground)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    raise();
}

void RoundedFrame::setBorder(const QColor& colour, double width)
{
    m_borderColour = colour;
    m_borderWidth = width;
    update();
}

bool RoundedFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent()) {
        // A child added later is stacked above its siblings, so the frame has to raise itself
        // again.
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        else if (event->type() == QEvent::ChildAdded)
            raise();
    }
    return QWidget::eventFilter(watched, event);
}

void RoundedFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath outside;
    outside.addRect(bounds);
    QPainterPath shape;
    shape.addRoundedRect(bounds, m_radius, m_radius);
    painter.fillPath(outside.subtracted(shape), m_ground);
    if (m_borderColour.isValid() && m_borderWidth > 0) {
        // Half the width goes to each side of the path: a 1.5 border on radius 6 is inset by 0.75
        // and drawn with radius 5.25, and so stays within the edge.
        const double half = m_borderWidth / 2;
        QPainterPath border;
        border.addRoundedRect(bounds.adjusted(half, half, -half, -half), m_radius - half, m_radius - half);
        painter.strokePath(border, QPen(m_borderColour, m_borderWidth));
    }
    if (showsFocus(*parentWidget()))
        drawFocusRing(painter, bounds, m_radius, Theme::accent(*this));
}

} // namespace orvella
