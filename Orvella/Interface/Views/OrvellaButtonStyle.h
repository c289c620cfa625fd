#pragma once

#include <QProxyStyle>

class QAbstractButton;
class QPushButton;

namespace orvella {

// The program's one button look: prominent (accent fill, the call to action) or plain.
// Pressing dims only the fill; the style draws a disabled button the same, so a button that
// must not look pressable is dimmed by its caller (`dimWhileDisabled`).
class OrvellaButtonStyle final : public QProxyStyle {
public:
    explicit OrvellaButtonStyle(bool prominent);

    bool prominent() const { return m_prominent; }
    QMargins padding() const;

    // Gives the button this look; the two styles are shared and live as long as the program.
    static void apply(QAbstractButton& button, bool prominent);
    // A new push button with this look.
    static QPushButton* makeButton(const QString& title, bool prominent, QWidget* parent);
    // From now on the whole button is drawn at `disabledOpacity` while it (or a parent) is
    // disabled, and at full opacity otherwise.
    static void dimWhileDisabled(QAbstractButton& button);
    static constexpr double disabledOpacity = 0.35;

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentSize,
                           const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;

private:
    bool m_prominent;
};

} // namespace orvella
