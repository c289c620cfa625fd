/*
 * Paints the overlay's small widgets by hand and makes its text labels. Sizes, colours and
 * opacities are given at construction and the paint handlers only read them, so a widget's look
 * does not follow its button state.
 */
#include "DisplayEngine/OverlayControls/OverlayWidgets.h"

#include "DisplayEngine/Screen/ScreenSymbols.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace engine::overlay {

QColor white(double opacity)
{
    QColor colour = Qt::white;
    colour.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return colour;
}

QLabel* plainLabel(const QString& text, double points, const QColor& colour, QWidget* parent, bool medium)
{
    auto* label = new QLabel(parent);
    // Keeps text that looks like markup from being shown as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QFont font = label->font();
    font.setPointSizeF(points);
    if (medium)
        font.setWeight(QFont::Medium);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void Panel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, static_cast<float>(m_opacity)));
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

ScopeButton::ScopeButton(const QString& symbol, QColor background, double points, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(ScreenSymbols::pixmap(symbol, points, Qt::white))
    , m_background(background)
    , m_points(points)
{
    // The size is fixed whatever the symbol's size; without focus, a click leaves the keyboard
    // with the widget that had it.
    setFixedSize(32, 28);
    setFocusPolicy(Qt::NoFocus);
}

void ScopeButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), m_background);
    // Centres a square of m_points: at 14 points in 32 by 28 it starts at (9, 7).
    const QRectF target((width() - m_points) / 2, (height() - m_points) / 2, m_points, m_points);
    painter.drawPixmap(target, m_symbol, QRectF(m_symbol.rect()));
}

void ScopeRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(white(0.3), 1));
    painter.setBrush(Qt::NoBrush);
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the whole line inside the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

void ScopeRow::resizeEvent(QResizeEvent*)
{
    // The mask clips the child buttons to the rounded corners as well. It is tied to the current
    // size and has to be made again on each resize.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

} // namespace engine::overlay
