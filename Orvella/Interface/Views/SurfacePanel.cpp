#include "Orvella/Interface/Views/SurfacePanel.h"

#include "Orvella/Interface/Theme.h"

#include <QPainter>

namespace orvella {

SurfacePanel::SurfacePanel(QWidget* parent) : QWidget(parent) {}

void SurfacePanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::surface());
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

} // namespace orvella
