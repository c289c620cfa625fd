#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

namespace orvella {

// Whether `widget` shows that it has the keyboard: it has the focus and the keyboard brought
// it there (a click gives the focus too, but then the pointer already says where it is).
bool showsFocus(const QWidget& widget);

// The one mark of keyboard focus: a ring in the accent just inside `bounds` with a line of the
// ground inside it, so that it shows on an accent fill as well as on a dark one.
void drawFocusRing(QPainter& painter, const QRectF& bounds, double radius, const QColor& accent);

// Draws that ring over a control whose own style marks its focus otherwise (a slider, a text
// field), once the control has painted itself, while it shows that it has the keyboard.
void showFocusRingOn(QWidget& control, double radius);

} // namespace orvella
