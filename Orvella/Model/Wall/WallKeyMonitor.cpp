#include "Orvella/Model/Wall/WallKeyMonitor.h"

#include <QEvent>
#include <QKeyEvent>

namespace orvella {

void WallKeyMonitor::install(Predicate predicate)
{
    if (m_predicate || !predicate)
        return;
    m_predicate = std::move(predicate);
    m_events.installEventFilter(this);
}

bool WallKeyMonitor::eventFilter(QObject* watched, QEvent* event)
{
    // A key press reaches the application once per window it passes; only the window's own
    // delivery is judged, so one press runs the predicate once.
    if (event->type() == QEvent::KeyPress && watched->isWindowType()) {
        if (m_predicate(static_cast<QKeyEvent*>(event)->key())) {
            showControlWindow();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WallKeyMonitor::showControlWindow()
{
    if (m_showControlWindow)
        m_showControlWindow();
}

} // namespace orvella
