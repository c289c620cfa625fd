/*
 * Paints a keyboard focus ring over a widget. showFocusRingOn attaches a filter object to the
 * control; when a paint event arrives, the filter asks showsFocus, lets the control paint itself
 * and then passes a painter to drawFocusRing. Painting code that needs no filter can call
 * drawFocusRing directly.
 */
#include "Orvella/Interface/Views/FocusRing.h"

#include "Orvella/Interface/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace orvella {

namespace {
constexpr double ringWidth = 2;
constexpr double groundWidth = 1;

// Lets the control paint itself, then draws the ring over it within the same paint.
class RingOverControl final : public QObject {
public:
    // The control is also the parent, so the filter lives exactly as long as the control needs it
    // and showFocusRingOn keeps no pointer to it.
    RingOverControl(QWidget& control, double radius) : QObject(&control), m_radius(radius)
    {
        control.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* control = qobject_cast<QWidget*>(watched);
        if (event->type() != QEvent::Paint || !control || !showsFocus(*control))
            return false;
        // Straight to the control, past the filters: this one is not asked again.
        watched->event(event);
        QPainter painter(control);
        drawFocusRing(painter, QRectF(control->rect()), m_radius, Theme::accent(*control));
        return true;
    }

private:
    double m_radius;
};
} // namespace

bool showsFocus(const QWidget& widget)
{
    return widget.hasFocus() && widget.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void drawFocusRing(QPainter& painter, const QRectF& bounds, double radius, const QColor& accent)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const auto stroke = [&painter, &bounds, radius](double inset, double width, const QColor& colour) {
        // A pen is centred on its path, so the path sits half a width further in. With radius 8
        // the accent path is inset 1 with corner radius 7, and the ground path 2.5 with radius
        // 5.5.
        const double half = inset + width / 2;
        QPainterPath path;
        path.addRoundedRect(bounds.adjusted(half, half, -half, -half), std::max(0.0, radius - half),
                            std::max(0.0, radius - half));
        painter.strokePath(path, QPen(colour, width));
    };
    stroke(0, ringWidth, accent);
    stroke(ringWidth, groundWidth, Theme::background());
    painter.restore();
}

void showFocusRingOn(QWidget& control, double radius)
{
    new RingOverControl(control, radius);
}

} // namespace orvella
