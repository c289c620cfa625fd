#pragma once

#include <QLabel>

namespace orvella {

// Every label of the program shows plain text: folder names, branding and release notes are
// outside text and must never be read as markup.
QLabel* themedLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent);
// The same, wrapping onto as many lines as it needs.
QLabel* wrappingLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent);
void setTextColour(QWidget& widget, const QColor& colour);
void setGround(QWidget& widget, const QColor& colour);

// One line, shortened with an ellipsis where the text does not fit; text() stays whole.
class ElidedLabel final : public QLabel {
    Q_OBJECT
public:
    ElidedLabel(const QString& text, Qt::TextElideMode mode, const QFont& font, const QColor& colour,
                QWidget* parent = nullptr);

    QString shownText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode m_mode;
};

} // namespace orvella
