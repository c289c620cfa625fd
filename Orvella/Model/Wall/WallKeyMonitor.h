#pragma once

#include <QObject>

#include <functional>

namespace orvella {

// The program's own keys while the wall is up: the engine's kiosk windows ignore key presses.
// A key the predicate claims is swallowed and the control window comes back to the front.
// Main thread only; installed once, kept for the life of the process.
class WallKeyMonitor final : public QObject {
    Q_OBJECT
public:
    using Predicate = std::function<bool(int key)>;

    // `events` is the application whose keys it reads once installed, which outlives it.
    explicit WallKeyMonitor(QObject& events) : m_events(events) {}

    // Brings the control window forward. The interface owns that window as a widget, and a
    // widget must be shown through itself: showing only its native window leaves it both
    // visible and hidden, and such a window can never be closed again.
    void setShowControlWindow(std::function<void()> show) { m_showControlWindow = std::move(show); }
    bool isInstalled() const { return static_cast<bool>(m_predicate); }
    // Later calls do nothing.
    void install(Predicate predicate);
    void showControlWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QObject& m_events;
    Predicate m_predicate;
    std::function<void()> m_showControlWindow;
};

} // namespace orvella
