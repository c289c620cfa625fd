/*
 * Draws a label with a sliding switch at its right and reports clicks without changing its own
 * state. sizeHint and trackRect share the same constants, so the text, the gap and the track fill
 * the hinted width exactly.
 */
#include "Orvella/Interface/Views/ToggleSwitch.h"

#include "Orvella/Interface/Theme.h"
#include "Orvella/Interface/Views/FocusRing.h"

#include <QPainter>

namespace orvella {

ToggleSwitch::ToggleSwitch(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    setCheckable(true);
    setFont(Theme::bodyFont());
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const
{
    const QFontMetrics metrics(font());
    // A text 100 wide gives 100 + 10 + 32 + 3 = 145. trackRect then starts the track at 110, and
    // the text gets the 100 left of the gap.
    const int textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text()) + labelGap;
    return {textWidth + trackSize.width() + ringRoom, std::max(trackSize.height() + 2 * ringRoom, metrics.height() + 2)};
}

QRect ToggleSwitch::trackRect() const
{
    return {QPoint(width() - ringRoom - trackSize.width(), (height() - trackSize.height()) / 2), trackSize};
}

// Replaces the base class's version, which would flip the checked state on each click.
void ToggleSwitch::nextCheckState()
{
    // The model answers; the switch shows what it says, not what was clicked.
    emit switched(!isChecked());
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.5);
    painter.setFont(font());
    painter.setPen(Theme::textPrimary());
    const QRect track = trackRect();
    painter.drawText(QRect(0, 0, track.left() - labelGap, height()), Qt::AlignLeading | Qt::AlignVCenter, text());

    const double radius = track.height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? Theme::accent(*this) : Theme::hairline());
    painter.drawRoundedRect(QRectF(track), radius, radius);
    const double knob = track.height() - 4;
    // QRect::right() is one less than the true edge, hence the + 1. With the track from 110 to 142
    // the knob is 14 wide and starts at 126 when on and 112 when off, 2 from either end.
    const double x = isChecked() ? track.right() + 1 - 2 - knob : track.left() + 2;
    painter.setBrush(Theme::textPrimary());
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (showsFocus(*this)) {
        const QRectF ring = QRectF(track).adjusted(-ringRoom, -ringRoom, ringRoom, ringRoom);
        drawFocusRing(painter, ring, ring.height() / 2, Theme::accent(*this));
    }
}

} // namespace orvella
