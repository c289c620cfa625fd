#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>

namespace orvella {

// The program's own keys while the wall is up: the engine's kiosk windows ignore key presses.
// A key the predicate claims is swallowed and the control window comes back to the front.
// Main thread only; installed once, kept for the life of the process.
class WallKeyMonitor final : public QObject {
    Q_OBJECT
public:
    using Predicate = std::function<bool(int key)>;

    // The window brought forward; picked explicitly, since frameless windows can be active too.
    void setControlWindow(QWindow* window) { m_controlWindow = window; }
    bool isInstalled() const { return static_cast<bool>(m_predicate); }
    // Later calls do nothing.
    void install(Predicate predicate);
    void showControlWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Predicate m_predicate;
    QPointer<QWindow> m_controlWindow;
};

} // namespace orvella
