#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace orvella {

// The one dark, warm palette and type scale every window draws with. Only the accent varies
// between shells: each window is given its shell's, and its palette carries it to the widgets
// inside as the highlight. Sizes are logical pixels.
namespace Theme {
QColor background();
QColor surface();
QColor surfaceRaised();
QColor textPrimary();
QColor textSecondary();
QColor textMuted();
QColor hairline();
QColor onAccent();
// The accent as the palette of `widget` carries it.
QColor accent(const QWidget& widget);

QFont displayFont();
QFont titleFont();
QFont cardTitleFont();
QFont bodyFont();
QFont captionFont();
QFont labelFont();

// The dark appearance of the system controls (fields, sliders, scroll bars, dialogs) that
// the control window and its sheets ask for.
QPalette darkPalette(QColor accent);

enum class Design { standard, serif };
// The system font at a size in logical pixels (fractions kept).
QFont systemFont(double size, QFont::Weight weight = QFont::Normal, Design design = Design::standard);
} // namespace Theme

} // namespace orvella
