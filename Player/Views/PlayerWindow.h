#pragma once

#include "Player/PlayerStage.h"

#include "DisplayEngine/Bundle/BundleBranding.h"
#include "Platform/FullScreenWindowGroup.h"
#include "Platform/Tasks.h"
#include "Platform/WindowHints.h"

#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

namespace platform {
class WindowsShownInTurn;
}

namespace player {

class PlayerHoldingView;

// What the player's windows use besides their content, handed down by the player's start-up;
// each outlives the windows.
struct PlayerWindowServices {
    // What the windows ask of the window manager.
    platform::WindowHints& hints;
    // The full-screen windows shown at once, whose first keeps the keyboard.
    platform::FullScreenWindowGroup& group;
    // Where a picture of another size than its window's is scaled.
    platform::ThreadTaskQueue& scaling;
};

// A borderless window over a whole screen, above everything, that may take the keyboard but
// drops every key press: the player reads its keys before any window sees them.
class KeyInterceptingWindow : public QWidget {
    Q_OBJECT

public:
    explicit KeyInterceptingWindow(PlayerWindowServices services, QWidget* parent = nullptr);
    ~KeyInterceptingWindow() override;
    // Frameless, above other windows on every workspace, black and covering the screen; shown
    // without taking the focus.
    void placeOnScreen(QScreen* screen);

protected:
    QPointer<QScreen> m_screen;

    bool event(QEvent* event) override;

    PlayerWindowServices m_services;
};

// The classic style's window on one screen: a photo or video frame shown whole, as large as
// it fits, centred on black. A picture of another size than the window's is scaled on a worker;
// the window shows what it showed until that is ready. Given `inTurn`, a hidden window comes up
// when its turn comes there, beside the show's other windows.
class PlayerWindow final : public KeyInterceptingWindow, public PlayerSurface {
    Q_OBJECT

public:
    explicit PlayerWindow(PlayerWindowServices services, std::shared_ptr<platform::WindowsShownInTurn> inTurn = nullptr,
                          QWidget* parent = nullptr);
    ~PlayerWindow() override;
    // Covers the screen, in front; the first also takes the keyboard. In turn: when its turn comes
    // (bringing it back from behind the walls always waits for its turn).
    void comeUpOn(QScreen* screen, bool first, bool inTurn);
    void showImage(const QImage& image) override;
    void showHolding() override;
    bool isShown() const override;
    void putAway() override;
    void bringBack(bool first) override;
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
    // Makes the picture to draw for the image and the window's size now.
    void prepare();
    void comeUp(bool first, bool inTurn);

    std::shared_ptr<platform::WindowsShownInTurn> m_inTurn;

    QImage m_image;
    QImage m_ready; // what paints draw: a picture at the window's pixels
    QRect m_readyRect;
    std::uint64_t m_asked = 0;
    std::uint64_t m_readySerial = 0;
    platform::TaskRequest m_scaling;
    std::optional<engine::OpenedBundleBranding> m_holdingBranding;
    QImage m_holdingLogo;
    PlayerHoldingView* m_holding = nullptr; // a child, made at the first hold
};

} // namespace player
