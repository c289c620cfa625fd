#pragma once

#include "Player/PlayerControlsModel.h"

#include "Platform/Scheduler.h"

#include <QAbstractButton>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace player {

// One button of the strip: a drawn symbol over its label; gold when selected.
class ControlButton final : public QAbstractButton {
    Q_OBJECT

public:
    enum class Symbol { pause, play, previous, next, photoWall, memoryTable, classic, exit };
    ControlButton(Symbol symbol, const QString& label, bool selected, QWidget* parent = nullptr);
    Symbol symbol() const { return m_symbol; }
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Symbol m_symbol;
    bool m_selected;
    bool m_hovered = false;
};

// The strip, rebuilt from its model whenever the model changes: an overlay inside the player's
// window under the pointer, so that it shows above that window on every window manager and on
// Wayland, and on every workspace the window is on. It never takes the keyboard: the show's
// window keeps the focus.
class ControlsPanel final : public QWidget {
    Q_OBJECT

public:
    explicit ControlsPanel(PlayerControlsModel& model, QWidget* parent = nullptr);
    std::vector<ControlButton*> buttons() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    PlayerControlsModel& m_model;
};

// Shows the strip at the bottom of the player's window under the pointer when the pointer moves
// over any of the player's windows (their own mouse events, which Wayland delivers too), and
// fades it out once the pointer has rested off the strip for three seconds. The window owns the
// strip while it is in it; a window that goes away takes the strip with it, and the next
// movement makes a new one. Main thread only.
class PlayerControlsController final : public QObject {
    Q_OBJECT

public:
    static constexpr double fadeInSeconds = 0.2;
    static constexpr double fadeOutSeconds = 0.6;
    static constexpr int bottomGap = 48;

    explicit PlayerControlsController(PlayerControlsModel& model);
    ~PlayerControlsController() override;

    // Begins following the pointer; the strip shows at its first movement.
    void startPointerTracking();
    void tearDown();
    void setShown(bool shown, bool animated);
    // After a screen change: forget the pointer's history and hide at once.
    void reset();
    void pointerMoved(QPointF globalPosition);
    void hidePointer();

    bool isShown() const { return m_shown; }
    bool isTracking() const { return m_tracking; }
    ControlsPanel* panel() const { return m_panel.data(); }
    // Where the strip is, in global coordinates.
    QRect panelGeometry() const;
    const ControlsVisibility& visibility() const { return m_visibility; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void evaluate();
    void place(QPointF globalPosition);
    void showPointer();

    PlayerControlsModel& m_model;
    ControlsVisibility m_visibility;
    QPointer<ControlsPanel> m_panel;
    std::unique_ptr<platform::Timer> m_restTimer;
    QPointer<QPropertyAnimation> m_fade;
    QPointer<QGraphicsOpacityEffect> m_opacity;
    std::optional<QPointF> m_lastPointer;
    bool m_shown = false;
    bool m_tracking = false;
    bool m_pointerHidden = false;
};

} // namespace player
