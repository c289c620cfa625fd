#pragma once

#include "Platform/Scheduler.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace engine {

// Hides the pointer after 2.5 s without mouse or wheel activity anywhere in the application
// and shows it at the next such activity; keys do not count. Never hides or shows anything
// while the host is in kiosk mode. One per slideshow view; main thread only.
//
// Its hide and show calls always come in pairs and never nest, and it shows the pointer again
// when it is stopped or destroyed, so a closed slideshow never leaves the pointer hidden.
class SlideshowCursorController final : public QObject {
    Q_OBJECT
public:
    static constexpr double defaultIdleDelay = 2.5;

    // The platform's pointer hiding; the default blanks the application's cursor.
    struct PointerVisibility {
        std::function<void()> hide;
        std::function<void()> show;
    };

    // Its idle timer runs on `scheduler`, which outlives it; `kiosk` is the host's answer;
    // `events` is the application whose pointer activity it watches (none: it never starts).
    SlideshowCursorController(platform::Scheduler& scheduler, bool kiosk, QObject* events,
                              double idleDelay = defaultIdleDelay, PointerVisibility pointer = {},
                              QObject* parent = nullptr);
    ~SlideshowCursorController() override;

    double idleDelay() const { return m_idleDelay; }
    bool isHidden() const { return m_isHidden; }
    bool isMonitoring() const { return m_isMonitoring; }
    bool hasIdleTimer() const { return m_idleTimer != nullptr; }

    // Installs the application-wide activity monitor once.
    void start();
    void restartIdleTimer();
    void hideCursor();
    // In kiosk mode nothing; otherwise start, show the pointer when this controller hid it, and
    // restart the idle timer.
    void handleActivity();
    // Shows the pointer again, kiosk or not.
    void showCursor();
    void removeMonitor();
    void stop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    platform::Scheduler& m_scheduler;
    const bool m_kiosk;
    QPointer<QObject> m_events;
    double m_idleDelay;
    PointerVisibility m_pointer;
    std::unique_ptr<platform::Timer> m_idleTimer;
    bool m_isMonitoring = false;
    bool m_isHidden = false;
};

} // namespace engine
