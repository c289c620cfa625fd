#pragma once

#include <QProxyStyle>

class QAbstractButton;
class QPushButton;

namespace orvella {

// The program's one button look: prominent (accent fill, the call to action) or plain.
// Pressing dims only the fill; a disabled button looks the same (callers dim it themselves).
class OrvellaButtonStyle final : public QProxyStyle {
public:
    explicit OrvellaButtonStyle(bool prominent);

    bool prominent() const { return m_prominent; }
    QMargins padding() const;

    // Gives the button this look; the two styles are shared and live as long as the program.
    static void apply(QAbstractButton& button, bool prominent);
    // A new push button with this look.
    static QPushButton* makeButton(const QString& title, bool prominent, QWidget* parent);

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentSize,
                           const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;

private:
    bool m_prominent;
};

} // namespace orvella
