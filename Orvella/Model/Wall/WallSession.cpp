/*
 * Keeps the wall and the session record in the configuration in step, so that an open record tells
 * the next launch to bring the wall back. Raising the wall writes a new record, the heartbeat
 * timer moves its time forward, and stopping stamps it. The reconcile timer polls the controller
 * for a wall that ended by itself and closes the record then. The status lines are cached values
 * worked out from the controller and the library, so they are refreshed after those change.
 */
#include "Orvella/Model/Wall/WallSession.h"

#include "Orvella/Model/Branding/BrandingModel.h"
#include "Orvella/Model/Wall/EnginePlan.h"
#include "Orvella/Model/Library/LibraryModel.h"
#include "Orvella/Model/Wall/PlaybackSessionResume.h"

#include <QPointer>

namespace orvella {

WallSession::WallSession(ConfigDocument& config, LibraryModel& library, const BrandingModel& branding,
                         PlaybackController& playback, const BrandProfile& brand, platform::Scheduler& scheduler,
                         QObject* parent)
    : QObject(parent), m_config(config), m_library(library), m_branding(branding), m_playback(playback),
      m_brand(brand), m_scheduler(scheduler)
{
}

void WallSession::refreshStatus()
{
    // The answer is dropped on purpose here: changed() goes out even when no line differs, unlike
    // in reconcileTick.
    updateStatus();
    emit changed();
}

bool WallSession::updateStatus()
{
    const bool canStartBefore = m_canStart;
    const std::string hintBefore = m_startHint;
    const std::string statusBefore = m_wallStatus;
    const auto state = m_playback.state();
    const bool stopped = state == WallState::stopped;
    const bool scanning = m_library.isScanning();
    const bool empty = m_library.media().empty();
    m_canStart = stopped && !scanning && !empty;
    // Cleared first, so a hint goes away once the wall is up or photos are there. With no folders
    // chosen Start is off and the hint stays empty.
    m_startHint.clear();
    if (stopped && m_library.hasFolders()) {
        if (scanning)
            m_startHint = "Start will be ready once the photos have loaded.";
        else if (empty)
            m_startHint = "There are no photos in this folder yet. Choose another folder.";
    }
    switch (state) {
    case WallState::stopped:
        m_wallStatus.clear();
        break;
    case WallState::playing: {
        const int screens = m_playback.screensInUse();
        m_wallStatus = screens == 1 ? "Showing on 1 screen" : "Showing on " + std::to_string(screens) + " screens";
        break;
    }
    case WallState::holding:
        m_wallStatus = "Nothing to show yet";
        break;
    }
    return m_canStart != canStartBefore || m_startHint != hintBefore || m_wallStatus != statusBefore;
}

void WallSession::start()
{
    // The window may have stayed in front while a stick was pulled or a folder moved: the last
    // scan's photos from it would come up as broken pictures on every screen.
    if (m_library.foldersChangedSinceScan()) {
        m_library.rescan([this] {
            // A scan begun meanwhile (another folder chosen) owns the library now.
            if (!m_library.isScanning() && !isWallUp())
                raise();
        });
        // While the scan runs, this turns Start off and lets the hint say that the photos are
        // loading.
        refreshStatus();
        return;
    }
    raise();
}

void WallSession::raise()
{
    const EnginePlan plan(m_config.config(), m_brand);
    m_playback.start(plan, m_library.media().items(), m_branding.engineOverlay());
    PlaybackSession session;
    session.startedUtc = m_scheduler.clock().now();
    // Beats once at the start, so a crash before the first tick still leaves a recent time for the
    // next launch to judge.
    session.heartbeatUtc = m_scheduler.clock().now();
    session.presetId = plan.presetId;
    // A copy: the next launch checks the bookmarks of these folders, even if others were chosen
    // since.
    session.folders = m_config.config().folders;
    // Recorded even when only the holding screens came up: the service is still on.
    m_config.edit().session = std::move(session);
    m_config.save();
    scheduleTimer(TimerSlot::heartbeat, heartbeatSeconds);
    refreshStatus();
}

void WallSession::stop()
{
    // The wall goes down first, so that the refresh at the end reads the stopped state.
    m_playback.stop();
    recordSessionStopped();
    refreshStatus();
}

// May be called again and again: reconcileTick does so each round while the wall is down, and only
// the call that finds an open record stamps and saves it. A record that a launch judged too old to
// resume is closed this way as well.
void WallSession::recordSessionStopped()
{
    m_heartbeat.reset();
    auto& session = m_config.edit().session;
    if (!session || session->stoppedUtc)
        return;
    session->stoppedUtc = m_scheduler.clock().now();
    m_config.save();
    emit changed();
}

void WallSession::scheduleTimer(TimerSlot slot, double interval)
{
    auto& field = slot == TimerSlot::heartbeat ? m_heartbeat : m_reconcileTimer;
    // The old timer goes before the new one is made, so raising the wall again does not leave two
    // heartbeats running.
    field.reset();
    // Turns null when the session is destroyed, so a late tick returns instead of using a dead
    // object.
    QPointer<WallSession> self(this);
    field = m_scheduler.schedule(platform::Seconds(interval), platform::Repeat::repeating,
                                                    [self, slot] {
                                                        if (!self)
                                                            return;
                                                        if (slot == TimerSlot::heartbeat)
                                                            self->heartbeatTick();
                                                        else
                                                            self->reconcileTick();
                                                    });
}

// Every 2 s: a round that finds nothing new says nothing, so no view is redrawn, nor a field
// being typed in set again.
void WallSession::reconcileTick()
{
    const auto stateBefore = m_playback.state();
    m_playback.refresh();
    if (m_playback.state() == WallState::stopped)
        recordSessionStopped();
    // updateStatus() stands on the left because it must run every round; after the `||` it would
    // be skipped whenever the state changed, and the lines would stay old.
    if (updateStatus() || m_playback.state() != stateBefore)
        emit changed();
}

void WallSession::heartbeatTick()
{
    // A holding wall beats too, since isWallUp() counts it. A stamped record is left alone, so its
    // last beat stays as it was.
    auto& session = m_config.edit().session;
    if (!isWallUp() || !session || session->stoppedUtc)
        return;
    session->heartbeatUtc = m_scheduler.clock().now();
    m_config.save();
    emit changed();
}

void WallSession::restoreOnLaunch(platform::TimePoint launchTime, std::function<void()> finished)
{
    // Decided before the scan and carried into the callback by value, so a long scan does not age
    // the heartbeat: a beat 3 h 59 min before launch still resumes after a ten-minute scan.
    const auto decision = PlaybackSessionResume::decide(
        m_config.config().session, launchTime,
        [this](const FolderReference& folder) { return m_library.folderAccess().resolve(folder).has_value(); });
    // The scan reads the folders chosen now, not the session's copy.
    m_library.rescan([this, decision, finished = std::move(finished)] {
        switch (decision) {
        case ResumeDecision::resume:
            start();
            break;
        case ResumeDecision::hold:
            // The old session stays open and keeps beating, so a later launch tries again.
            m_playback.showHolding();
            scheduleTimer(TimerSlot::heartbeat, heartbeatSeconds);
            refreshStatus();
            break;
        case ResumeDecision::none:
            break;
        }
        // Begun only after the decision is carried out. A round during the scan would find the
        // wall stopped and stamp the open session, and a crash before the wall was back would then
        // lose the resume.
        scheduleTimer(TimerSlot::reconcile, reconcileSeconds);
        if (finished)
            finished();
    });
}

} // namespace orvella
