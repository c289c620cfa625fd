#pragma once

#include "Player/PlayerStage.h"

#include "DisplayEngine/Bundle/BundleBranding.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <optional>

class QScreen;

namespace player {

class PlayerHoldingView;

// A borderless window over a whole screen, above everything, that may take the keyboard but
// drops every key press: the player reads its keys before any window sees them.
class KeyInterceptingWindow : public QWidget {
    Q_OBJECT

public:
    explicit KeyInterceptingWindow(QWidget* parent = nullptr);
    // Frameless, above other windows on every workspace, black and covering the screen; shown
    // without taking the focus.
    void placeOnScreen(QScreen* screen);

protected:
    bool event(QEvent* event) override;
};

// The classic style's window on one screen: a photo or video frame shown whole, as large as
// it fits, centred on black.
class PlayerWindow final : public KeyInterceptingWindow, public PlayerSurface {
    Q_OBJECT

public:
    explicit PlayerWindow(QWidget* parent = nullptr);
    void showImage(const QImage& image) override;
    void showHolding() override;
    // What the holding picture shows: the bundle's branding and its logo.
    void setHoldingContent(std::optional<engine::OpenedBundleBranding> branding, QImage logo);
    const QImage& image() const { return m_image; }
    // The holding picture, while it covers the window.
    PlayerHoldingView* holdingView() const;
    // Where the picture lands in the window.
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage m_image;
    QPixmap m_scaled; // the picture at the window's size, made once per picture and size
    std::optional<engine::OpenedBundleBranding> m_holdingBranding;
    QImage m_holdingLogo;
    PlayerHoldingView* m_holding = nullptr; // a child, made at the first hold
};

} // namespace player
