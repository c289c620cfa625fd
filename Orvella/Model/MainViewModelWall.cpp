#include "Orvella/Model/MainViewModel.h"

#include "Orvella/Model/EngineBranding.h"
#include "Orvella/Model/PlaybackSessionResume.h"

#include <QPointer>

namespace orvella {

namespace {
platform::TimePoint now() { return platform::Scheduler::current().clock().now(); }
} // namespace

engine::BrandOverlaySettings MainViewModel::engineOverlay() const
{
    return orvella::engineOverlay(m_branding, storageFolder());
}

void MainViewModel::startWall()
{
    const EnginePlan plan(m_config);
    m_playback->start(plan, m_media.items(), engineOverlay());
    PlaybackSession session;
    session.startedUtc = now();
    session.heartbeatUtc = now();
    session.presetId = plan.presetId;
    session.folders = m_config.folders;
    // Recorded even when only the holding screens came up: the service is still on.
    m_config.session = std::move(session);
    saveConfig();
    scheduleTimer(TimerSlot::heartbeat, heartbeatSeconds);
    refreshStatus();
}

void MainViewModel::stopWall()
{
    m_playback->stop();
    recordSessionStopped();
    refreshStatus();
}

void MainViewModel::recordSessionStopped()
{
    m_heartbeat.reset();
    if (!m_config.session || m_config.session->stoppedUtc)
        return;
    m_config.session->stoppedUtc = now();
    saveConfig();
    emit changed();
}

void MainViewModel::scheduleTimer(TimerSlot slot, double interval)
{
    auto& field = slot == TimerSlot::heartbeat ? m_heartbeat : m_reconcileTimer;
    field.reset();
    QPointer<MainViewModel> self(this);
    field = platform::Scheduler::current().schedule(platform::Seconds(interval), platform::Repeat::repeating,
                                                    [self, slot] {
                                                        if (!self)
                                                            return;
                                                        if (slot == TimerSlot::heartbeat)
                                                            self->heartbeatTick();
                                                        else
                                                            self->reconcileTick();
                                                    });
}

void MainViewModel::reconcileTick()
{
    m_playback->refresh();
    if (m_playback->state() == WallState::stopped)
        recordSessionStopped();
    refreshStatus();
}

void MainViewModel::heartbeatTick()
{
    if (!isWallUp() || !m_config.session || m_config.session->stoppedUtc)
        return;
    m_config.session->heartbeatUtc = now();
    saveConfig();
    emit changed();
}

void MainViewModel::restoreOnLaunch(platform::TimePoint launchTime, std::function<void()> finished)
{
    const auto decision = PlaybackSessionResume::decide(
        m_config.session, launchTime, [this](const FolderReference& folder) { return m_folderAccess.resolve(folder).has_value(); });
    // The scan reads the folders chosen now, not the session's copy.
    rescan([this, decision, finished = std::move(finished)] {
        switch (decision) {
        case ResumeDecision::resume:
            startWall();
            break;
        case ResumeDecision::hold:
            // The old session stays open and keeps beating, so a later launch tries again.
            m_playback->showHolding();
            scheduleTimer(TimerSlot::heartbeat, heartbeatSeconds);
            refreshStatus();
            break;
        case ResumeDecision::none:
            break;
        }
        scheduleTimer(TimerSlot::reconcile, reconcileSeconds);
        if (finished)
            finished();
    });
}

void MainViewModel::systemWillPowerOff() { m_systemIsPoweringOff = true; }

// Without this, a cancelled shutdown followed by an ordinary quit would leave the session
// open, and the next launch would bring the wall back up unasked.
void MainViewModel::systemPowerOffCancelled() { m_systemIsPoweringOff = false; }

void MainViewModel::systemWillEndProgram() { m_systemEndsProgram = true; }

void MainViewModel::appWillTerminate()
{
    if (!m_systemIsPoweringOff && !m_systemEndsProgram)
        stopWall();
    // A walk through a large library would otherwise hold up the exit.
    m_scanStop.request_stop();
    m_folderAccess.endAll();
}

} // namespace orvella
