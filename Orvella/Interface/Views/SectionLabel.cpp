/*
 * Shows a heading in muted, widely spaced capitals; only the text given at construction is
 * upper-cased.
 */
#include "Orvella/Interface/Views/SectionLabel.h"

#include "Orvella/Interface/Theme.h"

namespace orvella {

SectionLabel::SectionLabel(const QString& text, QWidget* parent) : QLabel(text.toUpper(), parent)
{
    // Angle brackets in a heading appear as written instead of being read as rich text.
    setTextFormat(Qt::PlainText);
    QFont font = Theme::labelFont();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    setFont(font);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, Theme::textMuted());
    setPalette(colours);
    setContentsMargins(0, 0, 0, 0);
    setMargin(0);
}

} // namespace orvella
