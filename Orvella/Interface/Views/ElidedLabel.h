#pragma once

#include <QLabel>

namespace orvella {

// At most a number of lines (one unless told), shortened with an ellipsis where the text
// does not fit; text() stays whole.
class ElidedLabel final : public QLabel {
    Q_OBJECT
public:
    ElidedLabel(const QString& text, Qt::TextElideMode mode, const QFont& font, const QColor& colour,
                QWidget* parent = nullptr);

    void setMaximumLines(int lines);
    // The lines drawn at the current width.
    QStringList shownLines() const;
    QString shownText() const { return shownLines().join(QLatin1Char('\n')); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maximumLines > 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList linesFor(int width) const;

    Qt::TextElideMode m_mode;
    int m_maximumLines = 1;
};

} // namespace orvella
