#pragma once

#include "Player/PlayerControlsModel.h"
#include "Player/Views/ControlsPanel.h"

#include "Platform/Scheduler.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <memory>
#include <optional>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace player {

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

    // Its rest timer and the pointer's moments are on `scheduler`; the pointer is followed
    // through what `events`, the application, hears. Both outlive it.
    PlayerControlsController(PlayerControlsModel& model, platform::Scheduler& scheduler, QObject& events);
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
    platform::Scheduler& m_scheduler;
    ControlsVisibility m_visibility;
    QPointer<ControlsPanel> m_panel;
    std::unique_ptr<platform::Timer> m_restTimer;
    QPointer<QPropertyAnimation> m_fade;
    QPointer<QGraphicsOpacityEffect> m_opacity;
    std::optional<QPointF> m_lastPointer;
    bool m_shown = false;
    QObject& m_events;
    bool m_tracking = false;
    bool m_pointerHidden = false;
};

} // namespace player
