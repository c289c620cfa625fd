/*
 * Joins the library, the branding, the wall session and the playback behind the one object the
 * control window talks to. The constructor fills in absent services, builds the parts over one
 * shared configuration and connects their signals, so that a change in a part reaches the views
 * through this model. A setter for a stored choice updates the configuration, saves it and then
 * signals; most other calls are handed straight to the part that owns the matter. Two flags record
 * that the system is ending the program and decide at quit whether the session is closed. An
 * export works from a snapshot whose presence also bars a second one.
 */
#include "Orvella/Model/MainViewModel.h"

#include "DisplayEngine/Core/BrandOverlayImageCache.h"
#include "Orvella/Model/Branding/BrandProfile.h"
#include "Orvella/Model/Wall/DisplayPreset.h"
#include "Orvella/Model/Wall/EnginePlan.h"
#include "Platform/ShutdownMonitor.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace orvella {

namespace {
// The maker runs only when nothing was given, so a default that has side effects is not built
// needlessly.
template <typename T, typename Make>
std::shared_ptr<T> givenOr(std::shared_ptr<T> given, Make make)
{
    return given ? std::move(given) : make();
}

// Empty when neither file needed mending. The two files are judged separately, and when both were
// damaged their sentences are joined by a space, settings first.
std::string settingsNoticeFor(SettingsRecovery config, SettingsRecovery branding)
{
    std::string notice;
    const auto add = [&notice](const char* sentences) { notice += (notice.empty() ? "" : " ") + std::string(sentences); };
    if (config == SettingsRecovery::restoredFromLastGoodCopy)
        add("The settings file was damaged. Your settings were restored from the last good copy.");
    else if (config == SettingsRecovery::notRead)
        add("The settings file was damaged and could not be read. Check the chosen folders and settings before the "
            "service.");
    if (branding == SettingsRecovery::restoredFromLastGoodCopy)
        add("The funeral home's branding was damaged. It was restored from the last good copy.");
    else if (branding == SettingsRecovery::notRead)
        add("The funeral home's branding was damaged and could not be read. Set the name and logo again in Settings.");
    return notice;
}

bool isInside(const std::string& path, const std::string& folder)
{
    // An empty folder has no last character to look at, and nothing counts as inside it.
    if (folder.empty())
        return false;
    // The closing slash keeps the match to whole folder names: "/tmp/app" is inside "/tmp",
    // "/tmpfiles/app" is not. Only text is compared; the disk is not asked.
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    return path == folder || path.starts_with(prefix);
}
} // namespace

// Members are initialised in the header's order, whatever the order here: the configuration must
// exist before the library, and both before the wall. The store, the playback, the tasks, the
// brand, the logo cache and the scheduler are dereferenced on the way, so they must be present.
MainViewModel::MainViewModel(Services services, QObject* parent)
    : QObject(parent), m_store(std::move(services.store)),
      m_brandingStore(givenOr(std::move(services.brandingStore), [] { return std::make_shared<InMemoryBrandingStore>(); })),
      m_playback(std::move(services.playback)),
      m_autoStart(givenOr<AutoStarting>(std::move(services.autoStart), [] { return std::make_shared<NoAutoStart>(); })),
      m_bundlePathProvider(std::move(services.bundlePathProvider)),
      m_appVersionProvider(std::move(services.appVersionProvider)),
      m_tasks(std::move(services.tasks)), m_brand(*services.brand),
      m_folderChooser(givenOr<FolderChooser>(std::move(services.folderChooser),
                                             [] { return std::make_shared<CancellingFolderChooser>(); })),
      // Without the notice a power-off would look like a quit, and the service would not resume.
      m_shutdownMonitor(givenOr(std::move(services.shutdownMonitor),
                                [] { return std::make_shared<platform::LogindShutdownMonitor>(); })),
      m_updates(services.updates), m_updateRow(services.updateRow), m_config(*m_store),
      m_library(m_config, *m_tasks, services.itemIds),
      m_branding(*m_brandingStore,
                 [playback = m_playback](CustomerBranding branding, std::optional<QImage> logo) {
                     // The callback holds its own share of the playback, so it does not reach
                     // through the model.
                     playback->setBranding(std::move(branding), std::move(logo));
                 },
                 *services.logoImages),
      m_wall(m_config, m_library, m_branding, *m_playback, m_brand, *services.scheduler)
{
    m_application = services.application;
    if (!m_bundlePathProvider)
        m_bundlePathProvider = [] { return QCoreApplication::applicationDirPath().toStdString(); };
    if (!m_appVersionProvider)
        m_appVersionProvider = [] { return std::string("0.0.0"); };
    // From here on the row is never null, which updateRow() and the connections below rely on.
    if (!m_updateRow) {
        m_ownUpdateRow = UpdateRowController::inert();
        m_updateRow = m_ownUpdateRow.get();
    }

    // Asked once both stores have been handed to their models. Nothing later changes the notice.
    m_settingsNotice = settingsNoticeFor(m_store->takeRecovery(), m_brandingStore->takeRecovery());
    const ShellConfig& config = m_config.config();
    // The id is taken from the preset the lookup returns, not straight from the stored text; the
    // stored configuration is left as it is.
    m_selectedPresetId = std::string(DisplayPreset::preset(config.presetId).id);
    m_useEveryScreen = config.useEveryScreen;
    m_includeVideos = config.includeVideos;
    // The login item's actual state is shown, not the value in the configuration, which may have
    // fallen behind it.
    m_startWithLogin = m_autoStart->isEnabled();

    connect(&m_library, &LibraryModel::changed, this, &MainViewModel::changed);
    connect(&m_library, &LibraryModel::thumbnailsChanged, this, &MainViewModel::thumbnailsChanged);
    // The start hint and the wall status belong to the wall session, so scan news goes there
    // rather than directly to the views.
    connect(&m_library, &LibraryModel::scanStateChanged, &m_wall, &WallSession::refreshStatus);
    connect(&m_branding, &BrandingModel::changed, this, &MainViewModel::changed);
    connect(&m_wall, &WallSession::changed, this, &MainViewModel::changed);

    // The controller tells after its state landed, so the texts can follow at once.
    connect(m_playback.get(), &PlaybackController::stateChanged, &m_wall, &WallSession::refreshStatus);
    if (m_application) {
        connect(m_application, &QGuiApplication::screenAdded, this, &MainViewModel::refreshScreensLine);
        connect(m_application, &QGuiApplication::screenRemoved, this, &MainViewModel::refreshScreensLine);
        connect(m_application, &QCoreApplication::aboutToQuit, this, &MainViewModel::appWillTerminate);
    }
    connect(m_shutdownMonitor.get(), &platform::ShutdownMonitor::preparingForShutdown, this,
            [this](bool starting) { starting ? systemWillPowerOff() : systemPowerOffCancelled(); });
    // The banner hides while the wall is up and shows what it held back once the wall is down.
    QPointer<MainViewModel> self(this);
    // The row outlives the model and may ask after it is gone; the guarded pointer is then null
    // and the answer is that no wall is up.
    m_updateRow->setWallUpProvider([self] {
        const MainViewModel* model = self.data();
        return model != nullptr && model->isWallUp();
    });
    // Connected after the wall session's own slot: Qt calls slots in the order they were
    // connected, so the session has refreshed by the time the row hears of it.
    connect(m_playback.get(), &PlaybackController::stateChanged, m_updateRow, &UpdateRowController::wallStateChanged);

    refreshScreensLine();
    refreshStatus();
    // The logo is loaded before the sync, so that the playback's first branding can include it.
    loadLogo();
    syncBrandingToPlayback();
}

MainViewModel::~MainViewModel() = default;

void MainViewModel::setFolderChooser(std::shared_ptr<FolderChooser> chooser)
{
    // Null puts the cancelling chooser back, so the pointer can be used without a check wherever a
    // choice is asked for.
    m_folderChooser = chooser ? std::move(chooser) : std::make_shared<CancellingFolderChooser>();
}

void MainViewModel::saveConfig() { m_config.save(); }

void MainViewModel::setSelectedPresetId(const std::string& id)
{
    // An unchanged value neither writes the file nor signals; the other choice setters do the
    // same.
    if (id == m_selectedPresetId)
        return;
    m_selectedPresetId = id;
    m_config.edit().presetId = id;
    saveConfig();
    emit changed();
}

void MainViewModel::setUseEveryScreen(bool value)
{
    if (value == m_useEveryScreen)
        return;
    m_useEveryScreen = value;
    m_config.edit().useEveryScreen = value;
    saveConfig();
    refreshScreensLine();
    emit changed();
}

void MainViewModel::setIncludeVideos(bool value)
{
    if (value == m_includeVideos)
        return;
    m_includeVideos = value;
    m_config.edit().includeVideos = value;
    saveConfig();
    emit changed();
    // Last, because the library works on the same configuration and must find the new choice in
    // it.
    rescan();
}

void MainViewModel::setConfig(const ShellConfig& config)
{
    // Starts from the current configuration, not the caller's copy: if a folder was added after
    // the sheet took its copy, writing that copy back whole would drop it.
    ShellConfig next = m_config.config();
    next.photoSeconds = config.photoSeconds;
    next.order = config.order;
    next.transitionSeconds = config.transitionSeconds;
    next.preventSamePhotoOnTwoScreens = config.preventSamePhotoOnTwoScreens;
    // Compared after the merge, so a difference only in fields that are not taken over saves
    // nothing.
    if (next == m_config.config())
        return;
    m_config.edit() = std::move(next);
    saveConfig();
    emit changed();
}

void MainViewModel::setShowingSettings(bool value)
{
    if (value == m_isShowingSettings)
        return;
    m_isShowingSettings = value;
    emit changed();
}

void MainViewModel::refreshStatus() { m_wall.refreshStatus(); }

void MainViewModel::refreshScreensLine()
{
    // Without an application the count is 0, and the line reads "0 screens connected"; only
    // exactly 1 takes the singular.
    const auto screens = m_application ? m_application->screens().size() : 0;
    m_screensLine = screens == 1 ? "1 screen connected" : std::to_string(screens) + " screens connected";
    emit changed();
}

void MainViewModel::rescan(std::function<void()> finished) { m_library.rescan(std::move(finished)); }

void MainViewModel::recheckFolders() { m_library.recheckFolders(); }

void MainViewModel::chooseFolders(bool adding)
{
    FolderChooserRequest request;
    request.kind = FolderChooserRequest::Kind::folder;
    request.message = m_brand.onboardingHeadline;
    // A cancelled choice comes back empty and leaves the folders as they are.
    if (const auto folder = m_folderChooser->choose(request))
        useFolder(*folder, adding);
}

void MainViewModel::useFolder(const std::filesystem::path& folder, bool adding) { m_library.useFolder(folder, adding); }

void MainViewModel::bookmarkRefreshed(const FolderReference& folder, const std::string& bookmark)
{
    m_library.bookmarkRefreshed(folder, bookmark);
}

void MainViewModel::startWall() { m_wall.start(); }

void MainViewModel::stopWall() { m_wall.stop(); }

void MainViewModel::recordSessionStopped() { m_wall.recordSessionStopped(); }

void MainViewModel::restoreOnLaunch(platform::TimePoint now, std::function<void()> finished)
{
    m_wall.restoreOnLaunch(now, std::move(finished));
}

engine::BrandOverlaySettings MainViewModel::engineOverlay() const { return m_branding.engineOverlay(); }

void MainViewModel::reconcileTick() { m_wall.reconcileTick(); }

void MainViewModel::heartbeatTick() { m_wall.heartbeatTick(); }

// Only notes the fact. The wall is left alone until the quit arrives, since the shutdown may yet
// be cancelled.
void MainViewModel::systemWillPowerOff() { m_systemIsPoweringOff = true; }

// Without this, a cancelled shutdown followed by an ordinary quit would leave the session
// open, and the next launch would bring the wall back up unasked.
void MainViewModel::systemPowerOffCancelled() { m_systemIsPoweringOff = false; }

// Unlike the power-off flag this one is not cleared again: there is no cancelling it.
void MainViewModel::systemWillEndProgram() { m_systemEndsProgram = true; }

void MainViewModel::appWillTerminate()
{
    // Stopping stamps the session as ended. When the user quits, both flags are false and that
    // happens; when the system ends the program it is skipped, so the next launch finds the
    // session open and can resume the wall.
    if (!m_systemIsPoweringOff && !m_systemEndsProgram)
        m_wall.stop();
    // Needed on either path: the library's work is ended whoever caused the quit.
    m_library.endAll();
}

void MainViewModel::loadLogo() { m_branding.loadLogo(); }

void MainViewModel::syncBrandingToPlayback() { m_branding.syncToPlayback(); }

void MainViewModel::setBranding(CustomerBranding branding) { m_branding.setBranding(std::move(branding)); }

void MainViewModel::saveBranding() { m_branding.save(); }

void MainViewModel::chooseLogo()
{
    // Without a storage folder there is nowhere to keep a logo, so the user is not asked for one.
    if (!storageFolder())
        return;
    FolderChooserRequest request;
    request.kind = FolderChooserRequest::Kind::file;
    request.message = "Choose the logo for this funeral home.";
    // The vector documents too, so that choosing one says why it can't be used; what is then
    // accepted is the importer's decision.
    request.allowedExtensions = {"png",  "jpg",  "jpeg", "gif", "bmp", "tif", "tiff", "svg",
                                 "webp", "heic", "heif", "pdf", "eps", "ai",  "svgz"};
    request.anyImage = true;
    if (const auto file = m_folderChooser->choose(request))
        useLogo(*file);
}

void MainViewModel::useLogo(const std::filesystem::path& file) { m_branding.useLogo(file); }

void MainViewModel::removeLogo() { m_branding.removeLogo(); }

bool MainViewModel::showsBrandingOnControlWindow() const { return m_branding.showsOnControlWindow(); }

std::string MainViewModel::displayNameHint(const std::string& name)
{
    return "Shown on the waiting screen in place of " + name + ". Leave it blank to keep the " + name + " name.";
}

void MainViewModel::setStartWithLogin(bool wanted)
{
    // The answer is the state that took effect, not the one wished for, and that is what is
    // stored. If enabling is refused, wanted is true but false is saved, and the signal still goes
    // out so the switch can show it.
    const bool now = m_autoStart->setEnabled(wanted);
    m_startWithLogin = now;
    m_config.edit().startWithLogin = now;
    saveConfig();
    emit changed();
}

bool MainViewModel::isRemovableOrTemporaryLocation(const std::string& path)
{
    // Places that may be unmounted or emptied between logins: "/media/stick/app" matches the first
    // of them.
    for (const char* root : {"/media", "/run/media", "/mnt", "/tmp", "/var/tmp"}) {
        if (isInside(path, root))
            return true;
    }
    // Qt's temporary folder can be set through the environment, so it may lie outside the fixed
    // list.
    return isInside(path, QDir::tempPath().toStdString());
}

std::optional<std::string> MainViewModel::autoStartHint() const
{
    // While the wall is up there is no hint, and the program's path is not even looked up.
    if (isWallUp() || !isRemovableOrTemporaryLocation(m_bundlePathProvider()))
        return std::nullopt;
    return "Move Orvella to a permanent folder for reliable auto-start.";
}

bool MainViewModel::canBeginExport() const { return !isWallUp() && !m_exportSnapshot; }

void MainViewModel::beginExport()
{
    // Checked again here, so a call made at the wrong moment does nothing, whatever the button
    // showed.
    if (!canBeginExport())
        return;
    // Must be in place before either signal: the receiver of the request reads it at once. Asking
    // for the items may build them if nobody has yet.
    m_exportSnapshot = ExportSnapshot{m_library.media().items(), EnginePlan(m_config.config(), m_brand), m_branding.branding(),
                                      storageFolder(), m_brand.name, m_appVersionProvider()};
    emit changed();
    emit exportRequested();
}

void MainViewModel::endExport()
{
    // A second call for the same sheet does nothing, so each way of closing it may call this.
    // Clearing the snapshot is what allows the next export.
    if (!m_exportSnapshot)
        return;
    m_exportSnapshot.reset();
    emit changed();
}

} // namespace orvella
