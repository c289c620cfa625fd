#include "Orvella/Interface/Theme.h"

#include "Orvella/Model/BrandProfile.h"

#include <QFontDatabase>

namespace orvella::Theme {

QColor background() { return QColor::fromRgb(20, 18, 16); }
QColor surface() { return QColor::fromRgb(29, 26, 23); }
QColor surfaceRaised() { return QColor::fromRgb(38, 33, 27); }
QColor textPrimary() { return QColor::fromRgb(236, 230, 220); }
QColor textSecondary() { return QColor::fromRgb(154, 146, 135); }
QColor textMuted() { return QColor::fromRgb(106, 99, 90); }
QColor hairline() { return QColor::fromRgb(47, 42, 36); }
QColor onAccent() { return QColor::fromRgb(23, 18, 9); }
QColor accent() { return BrandProfile::current().accent; }

QFont systemFont(double size, QFont::Weight weight, Design design)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (design == Design::serif) {
        font.setFamilies({QStringLiteral("serif")});
        font.setStyleHint(QFont::Serif);
    }
    // A point here is a logical pixel; Qt's points follow the 96 dpi logical resolution.
    font.setPointSizeF(size * 72.0 / 96.0);
    font.setWeight(weight);
    return font;
}

QFont displayFont() { return systemFont(34, QFont::Normal, Design::serif); }
QFont titleFont() { return systemFont(17, QFont::Normal, Design::serif); }
QFont cardTitleFont() { return systemFont(15, QFont::Medium); }
QFont bodyFont() { return systemFont(12.5); }
QFont captionFont() { return systemFont(11.5); }
QFont labelFont() { return systemFont(10.5, QFont::DemiBold); }

} // namespace orvella::Theme
