/*
 * Paints the rounded panel and builds two plain widgets, a scroll area and a divider, in the
 * theme's colours. Both builders change only the Window colour in a copy of the widget's palette
 * and set it back, and both turn on auto-fill, without which that colour would not be painted.
 */
#include "Orvella/Interface/Views/SurfacePanel.h"

#include "Orvella/Interface/Theme.h"

#include <QPainter>
#include <QScrollArea>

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

QScrollArea* verticalScrollArea(QWidget* parent, QWidget*& content)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the area's width; otherwise it would keep its own size when the area
    // is resized.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content = new QWidget(scroll);
    content->setAutoFillBackground(true);
    content->setBackgroundRole(QPalette::Window);
    QPalette colours = content->palette();
    colours.setColor(QPalette::Window, Theme::background());
    content->setPalette(colours);
    scroll->setWidget(content);
    return scroll;
}

QWidget* hairlineDivider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    line->setAutoFillBackground(true);
    QPalette colours = line->palette();
    colours.setColor(QPalette::Window, Theme::hairline());
    line->setPalette(colours);
    return line;
}

} // namespace orvella
