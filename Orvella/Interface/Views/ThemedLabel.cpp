#include "Orvella/Interface/Views/ThemedLabel.h"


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

} // namespace orvella
