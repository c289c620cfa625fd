#pragma once

#include "DisplayEngine/Core/BrandOverlaySettings.h"
#include "DisplayEngine/Core/ImageItem.h"
#include "DisplayEngine/Core/ImageItemIds.h"
#include "Orvella/Model/AutoStart.h"
#include "Orvella/Model/Branding/BrandProfile.h"
#include "Orvella/Model/Branding/BrandingModel.h"
#include "Orvella/Model/Branding/BrandingStore.h"
#include "Orvella/Model/ConfigDocument.h"
#include "Orvella/Model/ConfigStore.h"
#include "Orvella/Model/Export/ExportBundleViewModel.h"
#include "Orvella/Model/Library/FolderAccessScope.h"
#include "Orvella/Model/Library/LibraryModel.h"
#include "Orvella/Model/Library/LibraryScanner.h"
#include "Orvella/Model/Library/FolderChooser.h"
#include "Orvella/Model/Wall/PlaybackController.h"
#include "Orvella/Model/Update/UpdateRowController.h"
#include "Orvella/Model/Wall/WallSession.h"
#include "Platform/Scheduler.h"
#include "Platform/Tasks.h"

#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {
class ShutdownMonitor;
}

namespace orvella {

class UpdateChecking;

// The model behind the control window and its sheets: the user's configuration, the choices
// and lines of its own, and the hand-off to an export, in front of the library (the photos
// found in the chosen folders), the wall session and the branding it is made of. One per
// process; main thread only. Views observe `changed()` (every field below but the thumbnails)
// and `thumbnailsChanged()`, and make one call per control.
class MainViewModel final : public QObject {
    Q_OBJECT
public:
    struct Services {
        std::shared_ptr<ConfigStoring> store;
        // Absent: kept in memory only (the start-up hands "branding.json" in the storage folder).
        std::shared_ptr<BrandingStoring> brandingStore;
        // Required: the composition root makes it over the one slideshow manager.
        std::shared_ptr<PlaybackController> playback;
        std::shared_ptr<AutoStarting> autoStart;
        // Where the program runs from, and its short version.
        std::function<std::string()> bundlePathProvider;
        std::function<std::string()> appVersionProvider;
        // Required: where the folders are scanned and the previews decoded.
        std::shared_ptr<platform::TaskQueue> tasks;
        // Absent: every chooser answers as if cancelled (set the real one with setFolderChooser).
        std::shared_ptr<FolderChooser> folderChooser;
        // Absent: logind's notice on the system bus.
        std::shared_ptr<platform::ShutdownMonitor> shutdownMonitor;
        // The update service and its banner's controller; both outlive the model. Without a
        // row the model keeps an inert one of its own.
        UpdateChecking* updates = nullptr;
        UpdateRowController* updateRow = nullptr;
        // Required: the engine's cache of decoded logos, told when the logo changes.
        engine::BrandOverlayImageCache* logoImages = nullptr;
        // Required: the wall session's clock and timers; outlives the model.
        platform::Scheduler* scheduler = nullptr;
        // Required: the active shell, whose headline the folder chooser shows and whose name an
        // export carries; outlives the model.
        const BrandProfile* brand = nullptr;
        // The application whose screens the screens line counts and whose quitting ends the
        // session; none: no screen counted, no quitting heard. Outlives the model.
        QGuiApplication* application = nullptr;
        // Where the library's items draw their ids: the start-up's; none given, the model's own.
        std::shared_ptr<engine::ImageItemIds> itemIds = std::make_shared<engine::ImageItemIds>();
    };

    // The long side at which preview thumbnails are decoded: enough for the strip and the
    // style cards on a high-density screen, never the original photo.
    static constexpr int previewLongEdge = LibraryModel::previewLongEdge;
    static constexpr std::size_t maxPreviewCount = LibraryModel::maxPreviewCount;
    static constexpr double heartbeatSeconds = WallSession::heartbeatSeconds;
    static constexpr double reconcileSeconds = WallSession::reconcileSeconds;

    explicit MainViewModel(Services services, QObject* parent = nullptr);
    ~MainViewModel() override;

    // Published state.
    const ShellConfig& config() const { return m_config.config(); }
    const std::string& photosHeadline() const { return m_library.photosHeadline(); }
    const std::string& photosCount() const { return m_library.photosCount(); }
    const std::string& photosPath() const { return m_library.photosPath(); }
    const std::string& photosMore() const { return m_library.photosMore(); }
    const QList<QImage>& thumbnails() const { return m_library.thumbnails(); }
    const std::string& folderNotice() const { return m_library.folderNotice(); }
    // Set at start-up when a settings file was found damaged: restored from its last good copy
    // or not read in full. Shown for the life of the process; the next start reads the file the
    // damage was mended in.
    const std::string& settingsNotice() const { return m_settingsNotice; }
    bool isScanning() const { return m_library.isScanning(); }
    const std::string& scanStatus() const { return m_library.scanStatus(); }
    bool hasFolders() const { return m_library.hasFolders(); }
    bool canStart() const { return m_wall.canStart(); }
    const std::string& startHint() const { return m_wall.startHint(); }
    const std::string& screensLine() const { return m_screensLine; }
    const std::string& wallStatus() const { return m_wall.wallStatus(); }
    const std::string& selectedPresetId() const { return m_selectedPresetId; }
    bool useEveryScreen() const { return m_useEveryScreen; }
    bool includeVideos() const { return m_includeVideos; }
    bool startWithLogin() const { return m_startWithLogin; }
    bool isShowingSettings() const { return m_isShowingSettings; }
    const CustomerBranding& branding() const { return m_branding.branding(); }
    const std::optional<QImage>& logoImage() const { return m_branding.logoImage(); }
    const std::string& logoLine() const { return m_branding.logoLine(); }
    // Present while an export sheet is open: what it exports, as it stood when it opened.
    const std::optional<ExportSnapshot>& exportSnapshot() const { return m_exportSnapshot; }

    // Not published: the items of the last completed scan, in scan order.
    // The engine's items of the last scan, made when first asked for (starting or exporting).
    const std::vector<engine::ImageItem>& media() const { return m_library.media().items(); }
    PlaybackController& playback() { return *m_playback; }
    // For the settings sheet's "Check now"; absent without an update service.
    UpdateChecking* updates() const { return m_updates; }
    UpdateRowController& updateRow() { return *m_updateRow; }
    FolderAccessScope& folderAccess() { return m_library.folderAccess(); }
    // The folder holding "branding.json" and the logo; absent without a file-backed store.
    std::optional<std::filesystem::path> storageFolder() const { return m_branding.storageFolder(); }
    void setFolderChooser(std::shared_ptr<FolderChooser> chooser);

    // The user's choices: each is saved at once. Turning videos on or off rescans.
    void setSelectedPresetId(const std::string& id);
    void setUseEveryScreen(bool value);
    void setIncludeVideos(bool value);
    void setShowingSettings(bool value);
    // The settings sheet writes the whole configuration back with one choice changed. Only the
    // choices no other call owns are taken (order, transition, photo length, duplicate
    // avoidance): folders, style, switches, login item, window and session record stay the
    // model's. A wall already up keeps what it started with.
    void setConfig(const ShellConfig& config);

    // Library.
    void refreshStatus();
    void refreshScreensLine();
    // Scans the chosen folders, then loads the previews; `finished` runs when both are done
    // or a newer scan took over. Only the latest scan ever publishes.
    void rescan(std::function<void()> finished = {});
    // Lets the user pick a folder: replacing the list, or added to it.
    void chooseFolders(bool adding);
    void useFolder(const std::filesystem::path& folder, bool adding);
    void bookmarkRefreshed(const FolderReference& folder, const std::string& bookmark);
    // Rescans when a chosen folder could be read at the last scan and no longer can (deleted,
    // unplugged), or the other way round; cheap otherwise. The window asks each time it
    // comes back to the front.
    void recheckFolders();

    // Wall and session record.
    bool isWallUp() const { return m_wall.isWallUp(); }
    void startWall();
    // Stop button, Escape and quit: wall down, session stamped, status refreshed.
    void stopWall();
    void recordSessionStopped();
    // Rescans, then resumes, holds or does nothing by the session then stored; `finished`
    // runs after that. The reconcile timer runs from then on.
    void restoreOnLaunch(platform::TimePoint now, std::function<void()> finished = {});
    engine::BrandOverlaySettings engineOverlay() const;
    void reconcileTick();
    void heartbeatTick();
    void systemWillPowerOff();
    void systemPowerOffCancelled();
    // The system, not the user, ends the program (a logout, a termination signal, the display
    // gone): like a power-off, the quit that follows keeps the session open.
    void systemWillEndProgram();
    // At quit: the wall comes down and the session is stamped, unless the system ends the program.
    void appWillTerminate();
    bool systemIsPoweringOff() const { return m_systemIsPoweringOff; }

    // Branding, logo and login item.
    void loadLogo();
    void syncBrandingToPlayback();
    // The brand section writes an edit, then saves it.
    void setBranding(CustomerBranding branding);
    void saveBranding();
    void chooseLogo();
    void useLogo(const std::filesystem::path& file);
    void removeLogo();
    bool showsBrandingOnControlWindow() const;
    static std::string displayNameHint(const std::string& name);
    void setStartWithLogin(bool wanted);
    std::optional<std::string> autoStartHint() const;
    static bool isRemovableOrTemporaryLocation(const std::string& path);

    // Export hand-off: one sheet at a time, never while the wall is up. On `exportRequested`
    // the interface builds the export model from `exportSnapshot()` and opens the sheet; it
    // calls `endExport()` when the sheet closes by any means.
    bool canBeginExport() const;
    void beginExport();
    void endExport();

signals:
    void changed();
    void thumbnailsChanged();
    void exportRequested();

private:
    void saveConfig();

    std::shared_ptr<ConfigStoring> m_store;
    std::shared_ptr<BrandingStoring> m_brandingStore;
    std::shared_ptr<PlaybackController> m_playback;
    std::shared_ptr<AutoStarting> m_autoStart;
    std::function<std::string()> m_bundlePathProvider;
    std::function<std::string()> m_appVersionProvider;
    std::shared_ptr<platform::TaskQueue> m_tasks;
    const BrandProfile& m_brand;
    QGuiApplication* m_application = nullptr;
    std::shared_ptr<FolderChooser> m_folderChooser;
    std::shared_ptr<platform::ShutdownMonitor> m_shutdownMonitor;
    UpdateChecking* m_updates = nullptr;
    std::unique_ptr<UpdateRowController> m_ownUpdateRow;
    UpdateRowController* m_updateRow = nullptr;

    // Made in this order: the configuration is read before the branding, and the wall reads both.
    ConfigDocument m_config;
    LibraryModel m_library;
    BrandingModel m_branding;
    WallSession m_wall;

    std::string m_screensLine;
    std::string m_settingsNotice;
    std::string m_selectedPresetId;
    bool m_useEveryScreen = true;
    bool m_includeVideos = true;
    bool m_startWithLogin = false;
    bool m_isShowingSettings = false;
    bool m_systemIsPoweringOff = false;
    bool m_systemEndsProgram = false;
    std::optional<ExportSnapshot> m_exportSnapshot;
};

} // namespace orvella
