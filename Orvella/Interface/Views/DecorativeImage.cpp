/*
 * Keeps a decorative picture away from screen readers by giving it an accessible interface with no
 * role, an invisible state and no text. A factory shared by the whole program recognises the
 * widget by its class name.
 */
#include "Orvella/Interface/Views/DecorativeImage.h"

#include <QAccessibleWidget>

namespace orvella {

namespace {

class HiddenFromReaders final : public QAccessibleWidget {
public:
    explicit HiddenFromReaders(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        state.focusable = false;
        return state;
    }
    QString text(QAccessible::Text) const override { return {}; }
};

QAccessibleInterface* hiddenFromReaders(const QString& className, QObject* object)
{
    if (className == QLatin1String("orvella::DecorativeImage") && object && object->isWidgetType())
        return new HiddenFromReaders(static_cast<QWidget*>(object));
    // Null lets Qt look elsewhere for objects of other classes.
    return nullptr;
}

} // namespace

DecorativeImage::DecorativeImage(QWidget* parent) : QLabel(parent)
{
    // The static's initialiser runs for the first picture only.
    static const bool installed = [] {
        QAccessible::installFactory(hiddenFromReaders);
        return true;
    }();
    (void)installed;
    setFocusPolicy(Qt::NoFocus);
}

} // namespace orvella
