/*
 * Hides the mouse pointer after a spell without mouse activity and shows it again at the next. An
 * event filter on the watched object passes activity on to handleActivity, which shows the pointer
 * and restarts a one-shot timer; when that timer fires, hideCursor runs. m_isHidden and
 * m_isMonitoring keep each change from being made twice. In kiosk mode activity is ignored.
 */
#include "DisplayEngine/Screen/SlideshowCursorController.h"


#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>

namespace engine {

namespace {
// Key presses are left out: typing neither brings the pointer back nor delays its hiding.
bool isActivity(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

// Qt stacks override cursors, so every hide needs exactly one restore; the m_isHidden checks in
// hideCursor and showCursor keep them in pairs.
SlideshowCursorController::PointerVisibility applicationPointer()
{
    return {[] { QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor)); },
            [] { QGuiApplication::restoreOverrideCursor(); }};
}
} // namespace

SlideshowCursorController::SlideshowCursorController(platform::Scheduler& scheduler, bool kiosk, QObject* events,
                                                     double idleDelay, PointerVisibility pointer, QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_kiosk(kiosk), m_events(events), m_idleDelay(idleDelay),
      m_pointer(pointer.hide ? std::move(pointer) : applicationPointer())
{
}

SlideshowCursorController::~SlideshowCursorController() { stop(); }

void SlideshowCursorController::start()
{
    if (m_isMonitoring || !m_events)
        return;
    m_events->installEventFilter(this);
    m_isMonitoring = true;
}

bool SlideshowCursorController::eventFilter(QObject* watched, QEvent* event)
{
    // Windows and widgets each see one event; reacting once per event is enough, and the hop
    // to a later turn keeps the event itself untouched.
    if (isActivity(event->type()) && watched && watched->isWindowType()) {
        QMetaObject::invokeMethod(this, &SlideshowCursorController::handleActivity, Qt::QueuedConnection);
    }
    return false;
}

void SlideshowCursorController::restartIdleTimer()
{
    // Dropping the earlier timer counts the delay from the latest activity.
    m_idleTimer.reset();
    m_idleTimer = m_scheduler.schedule(platform::Seconds(m_idleDelay), platform::Repeat::once, [this] { hideCursor(); });
}

void SlideshowCursorController::hideCursor()
{
    if (m_isHidden)
        return;
    m_isHidden = true;
    m_pointer.hide();
}

void SlideshowCursorController::showCursor()
{
    if (!m_isHidden)
        return;
    m_isHidden = false;
    m_pointer.show();
}

void SlideshowCursorController::handleActivity()
{
    if (m_kiosk)
        return;
    start();
    showCursor();
    restartIdleTimer();
}

void SlideshowCursorController::removeMonitor()
{
    if (!m_isMonitoring)
        return;
    if (m_events)
        m_events->removeEventFilter(this);
    m_isMonitoring = false;
}

void SlideshowCursorController::stop()
{
    // The timer goes first, so it cannot hide the pointer again once showCursor has brought it
    // back.
    m_idleTimer.reset();
    removeMonitor();
    showCursor();
}

} // namespace engine
