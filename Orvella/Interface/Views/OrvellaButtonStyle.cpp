/*
 * Sizes and paints push buttons in the program's own look, leaving all other controls to Qt's
 * Fusion style. Applying the look hands a button one of two shared style objects and a matching
 * font; Qt then calls the style to measure the button and to paint it. Both steps take the font
 * from the same helper, so the measured and the painted text agree. Dimming while disabled works
 * apart from the style, through a graphics effect that watches the button.
 */
#include "Orvella/Interface/Views/OrvellaButtonStyle.h"

#include "Orvella/Interface/Theme.h"
#include "Orvella/Interface/Views/FocusRing.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPushButton>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOptionButton>

namespace orvella {

namespace {
constexpr double cornerRadius = 4;
constexpr double pressedOpacity = 0.75;

QFont labelFont(bool prominent)
{
    return Theme::systemFont(12.5, prominent ? QFont::DemiBold : QFont::Normal);
}

// Follows the button's enabled state, including a change that comes from a parent.
class DisabledDimming final : public QGraphicsOpacityEffect {
public:
    explicit DisabledDimming(QAbstractButton& button) : m_button(button)
    {
        button.installEventFilter(this);
        // Sets the opacity at once, because a button that is already disabled sends no change
        // event to react to.
        follow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_button && event->type() == QEvent::EnabledChange)
            follow();
        // Returning false passes the event on, so the button still handles its own state change.
        return false;
    }

private:
    void follow() { setOpacity(m_button.isEnabled() ? 1.0 : OrvellaButtonStyle::disabledOpacity); }

    QAbstractButton& m_button;
};
} // namespace

OrvellaButtonStyle::OrvellaButtonStyle(bool prominent)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), m_prominent(prominent)
{
}

QMargins OrvellaButtonStyle::padding() const
{
    return m_prominent ? QMargins(34, 11, 34, 11) : QMargins(14, 6, 14, 6);
}

void OrvellaButtonStyle::apply(QAbstractButton& button, bool prominent)
{
    // setStyle does not take ownership, so one object can serve any number of buttons. Both are
    // made on the first call.
    static auto* prominentStyle = new OrvellaButtonStyle(true);
    static auto* plainStyle = new OrvellaButtonStyle(false);
    button.setStyle(prominent ? prominentStyle : plainStyle);
    button.setFont(labelFont(prominent));
    button.setCursor(Qt::PointingHandCursor);
    // The new style measures differently, so the layout has to ask for the size again.
    button.updateGeometry();
}

QPushButton* OrvellaButtonStyle::makeButton(const QString& title, bool prominent, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    apply(*button, prominent);
    return button;
}

void OrvellaButtonStyle::dimWhileDisabled(QAbstractButton& button)
{
    // The widget owns its effect and deletes it with itself.
    button.setGraphicsEffect(new DisabledDimming(button));
}

QSize OrvellaButtonStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentSize,
                                           const QWidget* widget) const
{
    if (type != CT_PushButton)
        return QProxyStyle::sizeFromContents(type, option, contentSize, widget);
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    const QFontMetrics metrics(labelFont(m_prominent));
    // TextShowMnemonic keeps the "&" of a shortcut out of the width. A prominent text of 60 × 16
    // gives 60 + 34 + 34 = 128 by 16 + 11 + 11 = 38.
    const QSize text = button ? metrics.size(Qt::TextShowMnemonic, button->text) : contentSize;
    const QMargins margins = padding();
    return {text.width() + margins.left() + margins.right(), text.height() + margins.top() + margins.bottom()};
}

void OrvellaButtonStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != CE_PushButton || !button) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(option->rect);
    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
    QColor fill = m_prominent ? option->palette.color(QPalette::Highlight) : Theme::surface();
    if (option->state & State_Sunken)
        fill.setAlphaF(float(pressedOpacity));
    painter->fillPath(shape, fill);
    if (!m_prominent) {
        // Stroked inside the edge, so the border never changes the button's size.
        QPainterPath inner;
        // A 1 wide pen covers half a unit on each side of its path, so an inset of 0.5 puts its
        // outer edge on the button's edge. The radius shrinks from 4 to 3.5 to keep both curves
        // parallel.
        inner.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
        QPen pen(Theme::hairline(), 1);
        pen.setMiterLimit(10);
        painter->strokePath(inner, pen);
    }
    painter->setFont(labelFont(m_prominent));
    painter->setPen(m_prominent ? Theme::onAccent() : Theme::textPrimary());
    painter->drawText(option->rect, Qt::AlignCenter | Qt::TextShowMnemonic, button->text);
    // The ring needs both flags, so focus gained by a mouse click alone does not bring it up.
    if ((option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange))
        drawFocusRing(*painter, bounds, cornerRadius, option->palette.color(QPalette::Highlight));
    painter->restore();
}

} // namespace orvella
