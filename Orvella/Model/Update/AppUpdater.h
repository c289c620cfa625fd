#pragma once

#include "Orvella/Model/Update/UpdateDownload.h"
#include "Orvella/Model/Update/UpdateFeed.h"
#include "Orvella/Model/Update/UpdateInstaller.h"
#include "Orvella/Model/Update/UpdateRowController.h"
#include "Orvella/Model/Update/UpdateTransport.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvella {

struct UpdaterError {
    enum class Kind {
        noUpdateFound,  // also told through the delegate's no-update callback
        unreachable,    // the feed or the archive could not be fetched
        unreadable,     // the feed is not a valid, correctly signed release
        installFailed,  // the archive failed its checks or could not be put in place
    };
    Kind kind = Kind::unreadable;
    std::string message;
};

// What the updater tells the program's user interface, step by step. Main thread.
class UpdaterUserDriver {
public:
    using Reply = UpdateRowController::Reply;
    virtual ~UpdaterUserDriver() = default;
    virtual void showUpdateFound(const UpdateItem& item, Reply reply) = 0;
    virtual void showUpdateNotFound() = 0;
    virtual void showUpdaterError(const UpdaterError& error) = 0;
    virtual void showDownloadInitiated() = 0;
    virtual void showDownloadDidReceiveExpectedContentLength(std::uint64_t length) = 0;
    virtual void showDownloadDidReceiveData(std::uint64_t length) = 0;
    virtual void showDownloadDidStartExtractingUpdate() = 0;
    virtual void showReadyToInstallAndRelaunch(Reply reply) = 0;
    virtual void showInstallingUpdate() = 0;
    virtual void dismissUpdateInstallation() = 0;
};

// How one check ended. Main thread.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    virtual void updaterDidNotFindUpdate() = 0;
    virtual void updaterDidFindValidUpdate(const UpdateItem& item) = 0;
    virtual void updaterDidAbort(const UpdaterError& error) = 0;
};

// The updater the service drives.
class Updater {
public:
    virtual ~Updater() = default;
    // False with a reason when the updater cannot work (it still answers every check).
    virtual bool start(std::string& error) = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual void checkForUpdates() = 0;
    virtual void checkForUpdatesInBackground() = 0;
};

// Our own updater: a signed JSON feed, an archive downloaded into a private folder made under
// `downloadParent` and verified (size, SHA-256, signature) before anything is unpacked, no
// downgrade, and an installer that replaces a folder copy only.
class FeedUpdater final : public Updater {
public:
    FeedUpdater(UpdateFeedSettings settings, std::string currentVersion, std::shared_ptr<UpdateTransport> transport,
                std::shared_ptr<UpdateInstalling> installer, std::filesystem::path downloadParent,
                UpdaterUserDriver& driver, UpdaterDelegate& delegate);
    ~FeedUpdater() override;

    bool start(std::string& error) override;
    void setAutomaticallyChecksForUpdates(bool on) override { m_automatic = on; }
    void checkForUpdates() override { check(); }
    void checkForUpdatesInBackground() override { check(); }

    // Tests: the quit request after a successful installation.
    void setQuit(std::function<void()> quit) { m_quit = std::move(quit); }

private:
    void check();
    void received(const UpdateTransport::Response& response);
    void answer(UpdateItem item, UpdateChoice choice);
    void downloaded(const UpdateItem& item, const UpdateTransport::Response& response);
    void installAnswer(UpdateChoice choice);
    void failInstallation(const std::string& message);

    UpdateFeedSettings m_settings;
    std::string m_currentVersion;
    std::shared_ptr<UpdateTransport> m_transport;
    std::shared_ptr<UpdateInstalling> m_installer;
    std::filesystem::path m_downloadParent; // where the private download folder is made
    std::unique_ptr<UpdateDownload> m_download;
    UpdaterUserDriver& m_driver;
    UpdaterDelegate& m_delegate;
    std::function<void()> m_quit;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_automatic = false;
    bool m_checking = false;
    bool m_installing = false;
};

} // namespace orvella
