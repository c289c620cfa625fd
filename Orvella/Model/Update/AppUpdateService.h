#pragma once

#include "Orvella/Model/Update/AppUpdateUserDriver.h"
#include "Orvella/Model/Update/AppUpdater.h"
#include "Orvella/Model/ConfigStore.h"
#include "Orvella/Model/Update/UpdateRowController.h"
#include "Platform/Clock.h"
#include "Platform/Scheduler.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class KeyValueStore;
class StorageLocations;
} // namespace platform

namespace orvella {

// The answer to one "Check now".
struct UpdateCheckOutcome {
    enum class Kind { upToDate, updateAvailable, couldNotReach, unreadableResponse };
    Kind kind = Kind::couldNotReach;
    std::string version;  // upToDate: the running version; updateAvailable: the one found

    bool operator==(const UpdateCheckOutcome&) const = default;
};

// What the main view model and the settings sheet use of the update service.
class UpdateChecking {
public:
    virtual ~UpdateChecking() = default;
    virtual std::string currentVersion() const = 0;
    // Answers exactly once, on the main thread, within a time-out.
    virtual void checkNow(std::function<void(UpdateCheckOutcome)> done) = 0;
};

// The program's version: a release number and an optional build number.
struct AppVersionInfo {
    std::optional<std::string> shortVersion;
    std::optional<std::string> build;

    // "2.1.0 (57)", "2.1.0", or "unknown" without a release number.
    std::string display() const;
    static AppVersionInfo ofThisProgram();
};

// Keeps the program up to date: a background check three minutes after launch, then an
// hourly look that checks at most once a day and never while the wall is up, and "Check
// now". One instance for the life of the process. Main thread.
class AppUpdateService final : public UpdateChecking, private UpdaterDelegate {
public:
    using UpdaterFactory = std::function<std::unique_ptr<Updater>(UpdaterUserDriver&, UpdaterDelegate&)>;

    static constexpr double firstCheckSeconds = 180;
    static constexpr double hourlySeconds = 3600;
    static constexpr double minimumCheckInterval = 86'400;
    static constexpr double checkTimeoutSeconds = 60;

    // The checks are timed, and their moments read, on `scheduler`.
    AppUpdateService(platform::Scheduler& scheduler, ConfigStoring& configStore, std::function<bool()> isWallUp,
                     AppVersionInfo version, UpdaterFactory makeUpdater);
    ~AppUpdateService() override;

    // Our feed updater over the network, installing into this copy's own folder, with the feed
    // that `preferences` name and the download's folder in `locations`; both outlive the service.
    static UpdaterFactory liveUpdater(const AppVersionInfo& version, const platform::KeyValueStore& preferences,
                                      const platform::StorageLocations& locations);

    UpdateRowController& rowController() { return *m_rowController; }
    AppUpdateUserDriver& userDriver() { return *m_userDriver; }
    const std::optional<platform::TimePoint>& lastChecked() const { return m_lastChecked; }

    std::string currentVersion() const override { return m_version.display(); }
    void checkNow(std::function<void(UpdateCheckOutcome)> done) override;

    void backgroundCheckTick();

private:
    void scheduleChecks();
    void scheduleHourlyChecks();
    void resumePendingCheck(const UpdateCheckOutcome& outcome);

    void updaterDidNotFindUpdate() override;
    void updaterDidFindValidUpdate(const UpdateItem& item) override;
    void updaterDidAbort(const UpdaterError& error) override;

    std::unique_ptr<UpdateRowController> m_rowController;
    std::unique_ptr<AppUpdateUserDriver> m_userDriver;
    std::unique_ptr<Updater> m_updater;
    platform::Scheduler& m_scheduler;
    std::function<bool()> m_isWallUp;
    AppVersionInfo m_version;
    std::unique_ptr<platform::Timer> m_timer;
    std::unique_ptr<platform::Timer> m_checkTimeout;
    std::optional<platform::TimePoint> m_lastChecked;
    std::vector<std::function<void(UpdateCheckOutcome)>> m_pendingChecks;
};

} // namespace orvella
