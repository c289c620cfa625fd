#pragma once

#include <QLabel>

namespace orvella {

// Every label of the program shows plain text: folder names, branding and release notes are
// outside text and must never be read as markup.
QLabel* themedLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent);
// The same, wrapping onto as many lines as it needs.
QLabel* wrappingLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent);
void setTextColour(QWidget& widget, const QColor& colour);
// The text of every label the root shows now, in no particular order.
QStringList visibleTexts(const QWidget& root);
void setGround(QWidget& widget, const QColor& colour);

} // namespace orvella
