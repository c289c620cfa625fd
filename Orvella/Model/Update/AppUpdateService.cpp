/*
 * Decides when update checks run and passes each answer to the callers waiting for it. Timer ticks
 * go through backgroundCheckTick and the user's requests through checkNow; the updater answers
 * both through the updaterDid callbacks, which hand the outcome to resumePendingCheck. Both paths
 * set m_lastChecked, so a check the user asked for also puts off the next background one.
 */
#include "Orvella/Model/Update/AppUpdateService.h"

#include "Orvella/Model/Update/UpdateInstaller.h"
#include "Platform/Log.h"

#include <filesystem>

#ifndef ORVELLA_VERSION
#define ORVELLA_VERSION "0.0.0"
#endif

namespace orvella {

std::string AppVersionInfo::display() const
{
    if (!shortVersion)
        return "unknown";
    if (!build)
        return *shortVersion;
    return *shortVersion + " (" + *build + ")";
}

AppVersionInfo AppVersionInfo::ofThisProgram()
{
    return {ORVELLA_VERSION, std::nullopt};
}

AppUpdateService::AppUpdateService(platform::Scheduler& scheduler, ConfigStoring& configStore,
                                   std::function<bool()> isWallUp, AppVersionInfo version, UpdaterFactory makeUpdater)
    : m_scheduler(scheduler), m_isWallUp(std::move(isWallUp)), m_version(std::move(version))
{
    // Both go to the store every time: the main view model saves the same file.
    m_rowController = std::make_unique<UpdateRowController>(
        [&configStore] { return configStore.load().dismissedUpdateVersion; },
        [&configStore](const std::optional<std::string>& dismissed) {
            ShellConfig config = configStore.load();
            config.dismissedUpdateVersion = dismissed;
            configStore.save(config);
        });
    // The order matters: the driver refers to the row controller and the updater to the driver.
    // The members are declared in this same order, so the updater is destroyed before what it
    // refers to.
    m_userDriver = std::make_unique<AppUpdateUserDriver>(*m_rowController);
    m_updater = makeUpdater(*m_userDriver, *this);
    std::string error;
    if (!m_updater->start(error))
        platform::Logger("update").error("Orvella: update feed updater failed to start: " + error);
    m_updater->setAutomaticallyChecksForUpdates(false);
    scheduleChecks();
}

AppUpdateService::~AppUpdateService() = default;

AppUpdateService::UpdaterFactory AppUpdateService::liveUpdater(const AppVersionInfo& version,
                                                               const platform::KeyValueStore& preferences,
                                                               const platform::StorageLocations& locations)
{
    // The version is copied into the factory, but the feed settings are loaded only when the
    // factory runs, in the service's constructor.
    return [version, &preferences, &locations](UpdaterUserDriver& driver, UpdaterDelegate& delegate) {
        return std::make_unique<FeedUpdater>(UpdateFeedSettings::load(preferences), version.shortVersion.value_or(""),
                                             std::make_shared<NetworkUpdateTransport>(), FolderUpdateInstaller::live(),
                                             UpdateDownload::defaultParent(locations), driver, delegate);
    };
}

void AppUpdateService::scheduleChecks()
{
    m_timer = m_scheduler.schedule(platform::Seconds(firstCheckSeconds), platform::Repeat::once, [this] {
        backgroundCheckTick();
        // Comes last because it replaces m_timer, which destroys the timer whose callback is
        // running.
        scheduleHourlyChecks();
    });
}

void AppUpdateService::scheduleHourlyChecks()
{
    m_timer = m_scheduler.schedule(platform::Seconds(hourlySeconds), platform::Repeat::repeating,
                                   [this] { backgroundCheckTick(); });
}

// An hourly tick checks again once the full interval has passed: 24 ticks of 3,600 seconds make
// 86,400, which is no longer below the minimum.
void AppUpdateService::backgroundCheckTick()
{
    const platform::TimePoint now = m_scheduler.clock().now();
    // A clock set back before the last check also waits.
    if (m_lastChecked && platform::Seconds(now - *m_lastChecked).count() < minimumCheckInterval)
        return;
    // Tested before m_lastChecked is set, so a tick during a show does not use up the day's check
    // and the next hourly tick tries again.
    if (m_isWallUp && m_isWallUp())
        return;
    // Counts the attempt, not its result: a background check that fails also waits out the
    // interval.
    m_lastChecked = now;
    m_updater->checkForUpdatesInBackground();
}

void AppUpdateService::checkNow(std::function<void(UpdateCheckOutcome)> done)
{
    m_userDriver->currentCheckIsUserInitiated = true;
    m_lastChecked = m_scheduler.clock().now();
    m_pendingChecks.push_back(std::move(done));
    if (m_pendingChecks.size() > 1)
        return; // answered together with the check already under way
    // The time-out is set before the check starts because FeedUpdater::check can answer at once
    // while an installation is running. Set afterwards, it would outlive its check and could cut a
    // later one short.
    m_checkTimeout = m_scheduler.schedule(
        platform::Seconds(checkTimeoutSeconds), platform::Repeat::once,
        [this] { resumePendingCheck({UpdateCheckOutcome::Kind::couldNotReach, {}}); });
    m_updater->checkForUpdates();
}

void AppUpdateService::resumePendingCheck(const UpdateCheckOutcome& outcome)
{
    if (m_pendingChecks.empty())
        return;
    m_checkTimeout.reset();
    // The list is emptied before the waiters run, so one that calls checkNow again starts a new
    // check instead of joining a list that has already been answered. A late answer then finds
    // nobody waiting and is dropped.
    const auto waiters = std::exchange(m_pendingChecks, {});
    for (const auto& waiter : waiters)
        waiter(outcome);
}

void AppUpdateService::updaterDidNotFindUpdate()
{
    resumePendingCheck({UpdateCheckOutcome::Kind::upToDate, currentVersion()});
}

void AppUpdateService::updaterDidFindValidUpdate(const UpdateItem& item)
{
    resumePendingCheck({UpdateCheckOutcome::Kind::updateAvailable, item.displayVersion});
}

void AppUpdateService::updaterDidAbort(const UpdaterError& error)
{
    switch (error.kind) {
    // FeedUpdater reports this case through updaterDidNotFindUpdate, which gives the waiters their
    // answer.
    case UpdaterError::Kind::noUpdateFound:
        return;
    case UpdaterError::Kind::unreachable:
        resumePendingCheck({UpdateCheckOutcome::Kind::couldNotReach, {}});
        return;
    case UpdaterError::Kind::unreadable:
    case UpdaterError::Kind::installFailed:
        break;
    }
    resumePendingCheck({UpdateCheckOutcome::Kind::unreadableResponse, {}});
}

} // namespace orvella
