/*
 * Draws text cut to the label's width, on one line or several, and marks the cut with an ellipsis.
 * The height reported for a width and the painting both rely on the same routine for splitting the
 * text, so they agree on the number of lines. Nothing is cached: the split is worked out again
 * from the current text and font.
 */
#include "Orvella/Interface/Views/ElidedLabel.h"

#include "Orvella/Interface/Views/ThemedLabel.h"

#include <QPainter>
#include <QTextLayout>

namespace orvella {

ElidedLabel::ElidedLabel(const QString& text, Qt::TextElideMode mode, const QFont& font, const QColor& colour,
                         QWidget* parent)
    : QLabel(parent), m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    setTextColour(*this, colour);
    // Ignored lets a layout make the label narrower than its text, without which nothing would
    // ever need shortening.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setMaximumLines(int lines)
{
    // Zero or a negative number counts as one line.
    m_maximumLines = std::max(1, lines);
    setSizePolicy(QSizePolicy::Ignored, m_maximumLines > 1 ? QSizePolicy::Minimum : QSizePolicy::Preferred);
    // Room for every line allowed, so none is ever clipped.
    const QFontMetrics metrics(font());
    setMinimumHeight(std::max(metrics.lineSpacing(), metrics.height()) * m_maximumLines);
    updateGeometry();
}

QStringList ElidedLabel::linesFor(int width) const
{
    const QFontMetrics metrics(font());
    // The elide mode given at construction applies to one-line labels only; wrapped text is cut at
    // its end.
    if (m_maximumLines == 1)
        return {metrics.elidedText(text(), m_mode, width)};
    QStringList lines;
    QTextLayout layout(text(), font());
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With three lines allowed, this holds once two are stored, so the third is the last.
        if (int(lines.size()) == m_maximumLines - 1) {
            // The last line allowed takes the rest, shortened at its end.
            lines << metrics.elidedText(text().mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        lines << text().mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QStringList ElidedLabel::shownLines() const { return linesFor(contentsRect().width()); }

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()), metrics.height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, QFontMetrics(font()).height()};
}

int ElidedLabel::heightForWidth(int width) const
{
    const QFontMetrics metrics(font());
    // At least one line is counted, even if the split yields none.
    return std::max(metrics.lineSpacing(), metrics.height()) * int(std::max<qsizetype>(1, linesFor(width).size()));
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect area = contentsRect();
    const QFontMetrics metrics(font());
    const int lineSpacing = std::max(metrics.lineSpacing(), metrics.height());
    const QStringList lines = shownLines();
    // A one-line label follows its own alignment; one allowed several lines draws from the top,
    // even when its text fills only one.
    if (lines.size() == 1 && m_maximumLines == 1) {
        painter.drawText(area, int(alignment() | Qt::TextSingleLine), lines.front());
        return;
    }
    for (qsizetype index = 0; index < lines.size(); ++index)
        painter.drawText(QRect(area.left(), area.top() + int(index) * lineSpacing, area.width(), lineSpacing),
                         int(Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine), lines[index]);
}

} // namespace orvella
