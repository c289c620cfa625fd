/*
 * Supplies the fixed colours and fonts of the interface and builds a Qt palette from them. The
 * accent is the one colour passed in: darkPalette() stores it as the highlight role, and accent()
 * reads it back from a widget's palette. The named fonts all go through systemFont(), which
 * converts logical pixels to Qt points.
 */
#include "Orvella/Interface/Theme.h"

#include <QFontDatabase>
#include <QWidget>

namespace orvella::Theme {

// The three grounds grow lighter from background to surface to surfaceRaised, while the three text
// colours grow dimmer from primary to muted.
QColor background() { return QColor::fromRgb(20, 18, 16); }
QColor surface() { return QColor::fromRgb(29, 26, 23); }
QColor surfaceRaised() { return QColor::fromRgb(38, 33, 27); }
QColor textPrimary() { return QColor::fromRgb(236, 230, 220); }
QColor textSecondary() { return QColor::fromRgb(154, 146, 135); }
QColor textMuted() { return QColor::fromRgb(106, 99, 90); }
QColor hairline() { return QColor::fromRgb(47, 42, 36); }
// Near black, because darkPalette() uses it for text lying on the accent.
QColor onAccent() { return QColor::fromRgb(23, 18, 9); }
QColor accent(const QWidget& widget) { return widget.palette().color(QPalette::Highlight); }

QPalette darkPalette(QColor accent)
{
    QPalette palette;
    // Inactive gets the same colours as Active, so a window keeps its look when it loses focus.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, background());
        palette.setColor(group, QPalette::WindowText, textPrimary());
        palette.setColor(group, QPalette::Base, surface());
        palette.setColor(group, QPalette::AlternateBase, surfaceRaised());
        palette.setColor(group, QPalette::Text, textPrimary());
        palette.setColor(group, QPalette::PlaceholderText, textMuted());
        palette.setColor(group, QPalette::Button, surface());
        palette.setColor(group, QPalette::ButtonText, textPrimary());
        palette.setColor(group, QPalette::Highlight, accent);
        palette.setColor(group, QPalette::HighlightedText, onAccent());
        palette.setColor(group, QPalette::ToolTipBase, surfaceRaised());
        palette.setColor(group, QPalette::ToolTipText, textPrimary());
        // The bevel roles share one colour, so styles that shade edges with them draw a flat line
        // rather than a raised one.
        palette.setColor(group, QPalette::Light, hairline());
        palette.setColor(group, QPalette::Midlight, hairline());
        palette.setColor(group, QPalette::Mid, hairline());
        palette.setColor(group, QPalette::Dark, background());
        palette.setColor(group, QPalette::Shadow, QColor(Qt::black));
    }
    // Must follow the loop, which has just given the disabled group the primary text colour.
    palette.setColor(QPalette::Disabled, QPalette::Text, textMuted());
    palette.setColor(QPalette::Disabled, QPalette::WindowText, textMuted());
    return palette;
}

QFont systemFont(double size, QFont::Weight weight, Design design)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // The standard design keeps the system's own family; the style hint guides Qt's choice if the
    // named family has no match.
    if (design == Design::serif) {
        font.setFamilies({QStringLiteral("serif")});
        font.setStyleHint(QFont::Serif);
    }
    // A point here is a logical pixel; Qt's points follow the 96 dpi logical resolution.
    font.setPointSizeF(size * 72.0 / 96.0);
    font.setWeight(weight);
    return font;
}

// Display and title sizes are serif, the rest keep the system family. 34 logical pixels become 34
// * 72 / 96 = 25.5 points, and the body's 12.5 become 9.375.
QFont displayFont() { return systemFont(34, QFont::Normal, Design::serif); }
QFont titleFont() { return systemFont(17, QFont::Normal, Design::serif); }
QFont cardTitleFont() { return systemFont(15, QFont::Medium); }
QFont bodyFont() { return systemFont(12.5); }
QFont captionFont() { return systemFont(11.5); }
QFont labelFont() { return systemFont(10.5, QFont::DemiBold); }

} // namespace orvella::Theme
