#include "Orvella/Interface/Views/ThemedLabel.h"

#include <QPainter>
#include <QTextLayout>

namespace orvella {

void setTextColour(QWidget& widget, const QColor& colour)
{
    QPalette colours = widget.palette();
    colours.setColor(QPalette::WindowText, colour);
    colours.setColor(QPalette::Text, colour);
    colours.setColor(QPalette::ButtonText, colour);
    widget.setPalette(colours);
}

void setGround(QWidget& widget, const QColor& colour)
{
    widget.setAutoFillBackground(true);
    // Inside a button a widget would otherwise take the button's ground role.
    widget.setBackgroundRole(QPalette::Window);
    QPalette colours = widget.palette();
    colours.setColor(QPalette::Window, colour);
    widget.setPalette(colours);
}

QStringList visibleTexts(const QWidget& root)
{
    QStringList texts;
    for (const QLabel* label : root.findChildren<const QLabel*>())
        if (label->isVisibleTo(&root) && !label->text().isEmpty())
            texts << label->text();
    return texts;
}

namespace {
void dress(QLabel& label, const QString& text, const QFont& font, const QColor& colour)
{
    label.setTextFormat(Qt::PlainText);
    label.setText(text);
    label.setFont(font);
    setTextColour(label, colour);
}

// A layout asks for the height at its own width, even when the label may not grow that wide;
// answering for the narrower width keeps the lines it really wraps into from being cut off.
class WrappingLabel final : public QLabel {
public:
    using QLabel::QLabel;
    int heightForWidth(int width) const override { return QLabel::heightForWidth(std::min(width, maximumWidth())); }
};
} // namespace

QLabel* themedLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    dress(*label, text, font, colour);
    return label;
}

QLabel* wrappingLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new WrappingLabel(parent);
    dress(*label, text, font, colour);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    // Keeps the height-for-width that word wrap turned on: without it the layout gives the
    // label the height of its narrow size hint, and a gap opens below short sentences.
    QSizePolicy policy = label->sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Minimum);
    label->setSizePolicy(policy);
    return label;
}

ElidedLabel::ElidedLabel(const QString& text, Qt::TextElideMode mode, const QFont& font, const QColor& colour,
                         QWidget* parent)
    : QLabel(parent), m_mode(mode)
{
    dress(*this, text, font, colour);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setMaximumLines(int lines)
{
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
    if (m_maximumLines == 1)
        return {metrics.elidedText(text(), m_mode, width)};
    QStringList lines;
    QTextLayout layout(text(), font());
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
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
    if (lines.size() == 1 && m_maximumLines == 1) {
        painter.drawText(area, int(alignment() | Qt::TextSingleLine), lines.front());
        return;
    }
    for (qsizetype index = 0; index < lines.size(); ++index)
        painter.drawText(QRect(area.left(), area.top() + int(index) * lineSpacing, area.width(), lineSpacing),
                         int(Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine), lines[index]);
}

} // namespace orvella
