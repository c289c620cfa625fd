#pragma once

#include "Orvella/Model/ConfigDocument.h"
#include "Orvella/Model/Wall/PlaybackController.h"
#include "Platform/Scheduler.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

namespace orvella {

class BrandingModel;
class LibraryModel;

// The wall and its session record: starting and stopping it, bringing it back after a crash or
// a power-off, the heartbeat that shows the service still ran, and the lines the control
// window shows about it. The record lives in the configuration. Main thread only.
class WallSession final : public QObject {
    Q_OBJECT
public:
    static constexpr double heartbeatSeconds = 60;
    static constexpr double reconcileSeconds = 2;

    // The session's times and its heartbeat and reconcile timers come from `scheduler`; the wall
    // takes the photo times of `brand`'s shell, which outlives the session.
    WallSession(ConfigDocument& config, LibraryModel& library, const BrandingModel& branding,
                PlaybackController& playback, const BrandProfile& brand, platform::Scheduler& scheduler,
                QObject* parent = nullptr);

    bool canStart() const { return m_canStart; }
    const std::string& startHint() const { return m_startHint; }
    const std::string& wallStatus() const { return m_wallStatus; }
    bool isWallUp() const { return m_playback.isWallUp(); }

    // Follows the wall's state and the library's scan.
    void refreshStatus();
    // Starts from the last scan; when a chosen folder went away or came back since, scans
    // again first and starts from what that scan finds.
    void start();
    // Stop button, Escape and quit: wall down, session stamped, status refreshed.
    void stop();
    void recordSessionStopped();
    // Rescans, then resumes, holds or does nothing by the session then stored; `finished`
    // runs after that. The reconcile timer runs from then on.
    void restoreOnLaunch(platform::TimePoint now, std::function<void()> finished = {});
    void reconcileTick();
    void heartbeatTick();

signals:
    void changed();

private:
    enum class TimerSlot { heartbeat, reconcile };
    void raise();
    void scheduleTimer(TimerSlot slot, double interval);
    // Works the status out afresh; answers whether any of it changed.
    bool updateStatus();

    ConfigDocument& m_config;
    LibraryModel& m_library;
    const BrandingModel& m_branding;
    PlaybackController& m_playback;
    const BrandProfile& m_brand;
    platform::Scheduler& m_scheduler;

    bool m_canStart = false;
    std::string m_startHint;
    std::string m_wallStatus;
    std::unique_ptr<platform::Timer> m_heartbeat;
    std::unique_ptr<platform::Timer> m_reconcileTimer;
};

} // namespace orvella
