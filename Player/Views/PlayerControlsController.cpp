/*
 * Turns the application's mouse moves into a strip that fades in and out, with the mouse cursor
 * hidden along with it. A new position is stamped in m_visibility, the strip is placed if it is
 * not showing, and evaluate() asks m_visibility whether it should show; a one-shot timer asks
 * again after the rest period. Fades start in setShown(), whose end step hides strip and cursor.
 * The strip belongs to its host window, so the QPointer to it may turn null between calls.
 */
#include "Player/Views/PlayerControlsController.h"

#include <QApplication>
#include <QCursor>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPropertyAnimation>

namespace player {

PlayerControlsController::PlayerControlsController(PlayerControlsModel& model, platform::Scheduler& scheduler,
                                                   QObject& events)
    : m_model(model), m_scheduler(scheduler), m_events(events)
{
}

// The strip is owned by its window and the blank cursor is application state, so neither would go
// away with the controller on its own.
PlayerControlsController::~PlayerControlsController() { tearDown(); }

void PlayerControlsController::startPointerTracking()
{
    if (m_tracking)
        return;
    m_tracking = true;
    // The pointer as it is now does not count as a movement.
    m_lastPointer = QCursor::pos();
    m_events.installEventFilter(this);
}

void PlayerControlsController::tearDown()
{
    if (m_tracking)
        m_events.removeEventFilter(this);
    m_tracking = false;
    m_restTimer.reset();
    if (auto* fading = m_fade.data())
        fading->stop();
    // This takes the opacity effect and the fade along and nulls the QPointers, so a second call
    // finds nothing to delete.
    delete m_panel.data();
    m_visibility = {};
    m_shown = false;
    showPointer();
}

void PlayerControlsController::reset()
{
    m_visibility = {};
    m_restTimer.reset();
    setShown(false, false);
}

bool PlayerControlsController::eventFilter(QObject* watched, QEvent* event)
{
    // Each movement reaches the window first; the widget-level copy of it is the same move.
    if (event->type() == QEvent::MouseMove && watched->isWindowType())
        pointerMoved(static_cast<QMouseEvent*>(event)->globalPosition());
    return QObject::eventFilter(watched, event);
}

void PlayerControlsController::pointerMoved(QPointF globalPosition)
{
    // A repeated position neither wakes the strip nor restarts the rest timer.
    if (m_lastPointer && *m_lastPointer == globalPosition)
        return;
    m_lastPointer = globalPosition;
    m_visibility.lastMovement = m_scheduler.clock().now();
    showPointer();
    if (!m_shown)
        place(globalPosition);
    m_visibility.pointerOnStrip = false;
    evaluate();
    // Worked out after evaluate(), which may only now have shown the strip; the timer's evaluate()
    // reads it later.
    m_visibility.pointerOnStrip = m_shown && m_panel && panelGeometry().contains(globalPosition.toPoint());
    QPointer<PlayerControlsController> self(this);
    m_restTimer = m_scheduler.schedule(
        platform::Seconds(ControlsVisibility::restSeconds), platform::Repeat::once, [self] {
            if (auto* controller = self.data())
                controller->evaluate();
        });
}

QRect PlayerControlsController::panelGeometry() const
{
    const ControlsPanel* panel = m_panel.data();
    if (!panel)
        return {};
    return QRect(panel->mapToGlobal(QPoint(0, 0)), panel->size());
}

void PlayerControlsController::place(QPointF globalPosition)
{
    // The player's window under the pointer; the strip lies inside it, along its bottom.
    QWidget* under = QApplication::widgetAt(globalPosition.toPoint());
    QWidget* host = under ? under->window() : nullptr;
    if (!host || host->isHidden())
        return;
    ControlsPanel* panel = m_panel.data();
    if (!panel) {
        panel = new ControlsPanel(m_model, host);
        m_panel = panel;
        auto* opacity = new QGraphicsOpacityEffect(panel);
        opacity->setOpacity(0);
        panel->setGraphicsEffect(opacity);
        m_opacity = opacity;
    } else if (panel->parentWidget() != host) {
        // Changing the parent hides a widget; setShown() makes it visible again.
        panel->setParent(host);
    }
    panel->adjustSize();
    const QSize size = panel->sizeHint();
    const QRect area = host->rect();
    // QRect's centre and bottom count the last pixel inside, hence the + 1. In a 1920 x 1080
    // window a 600 x 100 strip lands at x = 959 + 1 - 300 = 660, y = 1079 + 1 - 48 - 100 = 932.
    panel->setGeometry(QRect(QPoint(area.center().x() + 1 - size.width() / 2, area.bottom() + 1 - bottomGap - size.height()),
                             size));
}

void PlayerControlsController::evaluate()
{
    const bool wanted = m_visibility.wantsShown(m_scheduler.clock().now());
    // Acting only on a change keeps a stream of movements from restarting a running fade.
    if (wanted != m_shown)
        setShown(wanted, true);
}

void PlayerControlsController::setShown(bool shown, bool animated)
{
    m_shown = shown;
    ControlsPanel* panel = m_panel.data();
    if (!panel)
        return;
    if (auto* fading = m_fade.data())
        fading->stop();
    if (shown) {
        panel->adjustSize();
        panel->show();
        panel->raise();
    }
    const double target = shown ? 1 : 0;
    const double seconds = animated ? (shown ? fadeInSeconds : fadeOutSeconds) : 0;
    QPointer<PlayerControlsController> self(this);
    auto finished = [self] {
        auto* controller = self.data();
        ControlsPanel* strip = controller ? controller->m_panel.data() : nullptr;
        if (strip && !controller->m_shown) {
            strip->hide();
            controller->hidePointer();
        }
    };
    QGraphicsOpacityEffect* opacity = m_opacity.data();
    if (seconds <= 0 || !opacity) {
        if (opacity)
            opacity->setOpacity(target);
        finished();
        return;
    }
    auto* fade = new QPropertyAnimation(opacity, "opacity", panel);
    fade->setDuration(static_cast<int>(seconds * 1000));
    // With no start value the fade begins at the present opacity: a strip caught at 0.4 while
    // fading out climbs from there to 1 in 200 ms.
    fade->setEndValue(target);
    connect(fade, &QPropertyAnimation::finished, this, finished);
    m_fade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void PlayerControlsController::hidePointer()
{
    // Override cursors stack, so the flag pairs one push with one restore.
    if (m_pointerHidden)
        return;
    m_pointerHidden = true;
    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
}

void PlayerControlsController::showPointer()
{
    if (!m_pointerHidden)
        return;
    m_pointerHidden = false;
    QGuiApplication::restoreOverrideCursor();
}

} // namespace player
