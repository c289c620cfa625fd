#include "Orvella/Interface/Views/FocusRing.h"

#include "Orvella/Interface/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace orvella {

namespace {
constexpr double ringWidth = 2;
constexpr double groundWidth = 1;
} // namespace

bool showsFocus(const QWidget& widget)
{
    return widget.hasFocus() && widget.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void drawFocusRing(QPainter& painter, const QRectF& bounds, double radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const auto stroke = [&painter, &bounds, radius](double inset, double width, const QColor& colour) {
        const double half = inset + width / 2;
        QPainterPath path;
        path.addRoundedRect(bounds.adjusted(half, half, -half, -half), std::max(0.0, radius - half),
                            std::max(0.0, radius - half));
        painter.strokePath(path, QPen(colour, width));
    };
    stroke(0, ringWidth, Theme::accent());
    stroke(ringWidth, groundWidth, Theme::background());
    painter.restore();
}

} // namespace orvella
