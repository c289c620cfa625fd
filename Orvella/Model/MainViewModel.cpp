#include "Orvella/Model/MainViewModel.h"

#include "DisplayEngine/Manager/SlideshowManager.h"
#include "Orvella/Model/BrandProfile.h"
#include "Orvella/Model/DisplayPreset.h"
#include "Orvella/Model/ExportCapacityAssessment.h"
#include "Orvella/Model/ManagerWallEngine.h"
#include "Platform/Imaging/ImageDecoder.h"
#include "Platform/ShutdownMonitor.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>

#include <algorithm>

namespace orvella {

namespace {
// The folder's own name: what follows the last separator, trailing separators ignored.
std::string lastPathComponent(const std::string& path)
{
    const auto end = path.find_last_not_of('/');
    if (end == std::string::npos)
        return path.empty() ? path : "/";
    const auto start = path.rfind('/', end);
    return path.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

std::string counted(std::size_t count, const char* singular, const char* plural)
{
    if (count == 1)
        return std::string("1 ") + singular;
    return CountText::format(static_cast<std::int64_t>(count)) + " " + plural;
}

std::string countLine(const LibraryMedia& items)
{
    std::string line = counted(LibraryScanner::photoCount(items), "photo", "photos");
    if (const auto videos = LibraryScanner::videoCount(items); videos > 0)
        line += ", " + counted(videos, "video", "videos");
    return line;
}

std::string folderNoticeFor(const std::vector<FolderReference>& missing)
{
    if (missing.empty())
        return {};
    if (missing.size() == 1)
        return lastPathComponent(missing.front().path)
            + " is not available on this computer right now. Reconnect it, or choose another folder.";
    return std::to_string(missing.size()) + " chosen folders are not available on this computer right now.";
}

std::shared_ptr<PlaybackController> livePlaybackController()
{
    return std::make_shared<PlaybackController>(std::make_shared<ManagerWallEngine>(engine::SlideshowManager::shared()));
}
} // namespace

struct MainViewModel::PreviewLoad {
    QUuid token;
    std::vector<std::filesystem::path> files;
    std::size_t next = 0;
    QList<QImage> images;
    std::function<void()> finished;
};

MainViewModel::MainViewModel(Services services, QObject* parent)
    : QObject(parent), m_store(std::move(services.store)), m_brandingStore(std::move(services.brandingStore)),
      m_playback(std::move(services.playback)), m_autoStart(std::move(services.autoStart)),
      m_bundlePathProvider(std::move(services.bundlePathProvider)),
      m_appVersionProvider(std::move(services.appVersionProvider)), m_tasks(std::move(services.tasks)),
      m_openPanel(std::move(services.openPanel)), m_shutdownMonitor(std::move(services.shutdownMonitor)),
      m_updates(services.updates), m_updateRow(services.updateRow)
{
    if (!m_brandingStore)
        m_brandingStore = std::make_shared<JsonBrandingStore>();
    if (!m_playback)
        m_playback = livePlaybackController();
    if (!m_autoStart)
        m_autoStart = std::make_shared<NoAutoStart>();
    if (!m_bundlePathProvider)
        m_bundlePathProvider = [] { return QCoreApplication::applicationDirPath().toStdString(); };
    if (!m_appVersionProvider)
        m_appVersionProvider = [] { return std::string("0.0.0"); };
    if (!m_tasks)
        m_tasks = std::make_shared<ThreadPoolTasks>();
    if (!m_openPanel)
        m_openPanel = std::make_shared<CancellingOpenPanel>();
    // Without the notice a power-off would look like a quit, and the service would not resume.
    if (!m_shutdownMonitor)
        m_shutdownMonitor = std::make_shared<platform::LogindShutdownMonitor>();
    if (!m_updateRow) {
        m_ownUpdateRow = UpdateRowController::inert();
        m_updateRow = m_ownUpdateRow.get();
    }

    m_config = m_store->load();
    m_branding = m_brandingStore->load();
    m_selectedPresetId = std::string(DisplayPreset::preset(m_config.presetId).id);
    m_useEveryScreen = m_config.useEveryScreen;
    m_includeVideos = m_config.includeVideos;
    m_startWithLogin = m_autoStart->isEnabled();

    QPointer<MainViewModel> self(this);
    m_folderAccess.onStaleBookmark = [self](const FolderReference& folder, const std::string& bookmark) {
        if (self)
            self->bookmarkRefreshed(folder, bookmark);
    };

    // The controller tells after its state landed, so the texts can follow at once.
    connect(m_playback.get(), &PlaybackController::stateChanged, this, &MainViewModel::refreshStatus);
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::screenAdded, this, &MainViewModel::refreshScreensLine);
        connect(gui, &QGuiApplication::screenRemoved, this, &MainViewModel::refreshScreensLine);
    }
    connect(m_shutdownMonitor.get(), &platform::ShutdownMonitor::preparingForShutdown, this,
            [this](bool starting) { starting ? systemWillPowerOff() : systemPowerOffCancelled(); });
    // The banner hides while the wall is up and shows what it held back once the wall is down.
    m_updateRow->setWallUpProvider([self] {
        const MainViewModel* model = self.data();
        return model != nullptr && model->isWallUp();
    });
    connect(m_playback.get(), &PlaybackController::stateChanged, m_updateRow, &UpdateRowController::wallStateChanged);
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &MainViewModel::appWillTerminate);

    refreshScreensLine();
    refreshStatus();
    loadLogo();
    syncBrandingToPlayback();
}

MainViewModel::~MainViewModel() { m_scanStop.request_stop(); }

void MainViewModel::setOpenPanel(std::shared_ptr<OpenPanel> panel)
{
    m_openPanel = panel ? std::move(panel) : std::make_shared<CancellingOpenPanel>();
}

void MainViewModel::saveConfig()
{
    // The update row records a dismissed version straight into the file; never write over it.
    m_config.dismissedUpdateVersion = m_store->load().dismissedUpdateVersion;
    m_store->save(m_config);
}

void MainViewModel::setSelectedPresetId(const std::string& id)
{
    if (id == m_selectedPresetId)
        return;
    m_selectedPresetId = id;
    m_config.presetId = id;
    saveConfig();
    emit changed();
}

void MainViewModel::setUseEveryScreen(bool value)
{
    if (value == m_useEveryScreen)
        return;
    m_useEveryScreen = value;
    m_config.useEveryScreen = value;
    saveConfig();
    refreshScreensLine();
    emit changed();
}

void MainViewModel::setIncludeVideos(bool value)
{
    if (value == m_includeVideos)
        return;
    m_includeVideos = value;
    m_config.includeVideos = value;
    saveConfig();
    emit changed();
    rescan();
}

void MainViewModel::setConfig(const ShellConfig& config)
{
    ShellConfig next = m_config;
    next.photoSeconds = config.photoSeconds;
    next.order = config.order;
    next.transitionSeconds = config.transitionSeconds;
    next.preventSamePhotoOnTwoScreens = config.preventSamePhotoOnTwoScreens;
    if (next == m_config)
        return;
    m_config = std::move(next);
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

void MainViewModel::refreshStatus()
{
    const auto state = m_playback->state();
    const bool stopped = state == WallState::stopped;
    m_canStart = stopped && !m_isScanning && !m_media.empty();
    m_startHint.clear();
    if (stopped && m_hasFolders) {
        if (m_isScanning)
            m_startHint = "Start will be ready once the photos have loaded.";
        else if (m_media.empty())
            m_startHint = "There are no photos in this folder yet. Choose another folder.";
    }
    switch (state) {
    case WallState::stopped:
        m_wallStatus.clear();
        break;
    case WallState::playing: {
        const int screens = m_playback->screensInUse();
        m_wallStatus = screens == 1 ? "Showing on 1 screen" : "Showing on " + std::to_string(screens) + " screens";
        break;
    }
    case WallState::holding:
        m_wallStatus = "Nothing to show yet";
        break;
    }
    emit changed();
}

void MainViewModel::refreshScreensLine()
{
    const auto screens = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
        ? QGuiApplication::screens().size() : 0;
    m_screensLine = screens == 1 ? "1 screen connected" : std::to_string(screens) + " screens connected";
    emit changed();
}

void MainViewModel::setThumbnails(QList<QImage> thumbnails)
{
    if (thumbnails.isEmpty() && m_thumbnails.isEmpty())
        return;
    m_thumbnails = std::move(thumbnails);
    emit thumbnailsChanged();
}

void MainViewModel::rescan(std::function<void()> finished)
{
    if (!finished)
        finished = [] {};
    const QUuid token = QUuid::createUuid();
    m_scanToken = token;
    // An older walk still running is no longer wanted; its result would be dropped anyway.
    m_scanStop.request_stop();
    m_scanStop = std::stop_source();

    m_folderAccess.reconcile(m_config.folders);
    const auto& folders = m_config.folders;
    m_hasFolders = !folders.empty();
    setThumbnails({});
    m_folderNotice.clear();

    if (folders.empty()) {
        m_media = {};
        m_scannedFolders.clear();
        m_photosHeadline.clear();
        m_photosCount.clear();
        m_photosPath.clear();
        m_photosMore.clear();
        m_isScanning = false;
        m_scanStatus.clear();
        refreshStatus();
        finished();
        return;
    }

    m_isScanning = true;
    m_scanStatus = folders.size() == 1 ? "Looking through the folder for photos…"
                                       : "Looking through the folders for photos…";
    if (folders.size() == 1) {
        m_photosHeadline = lastPathComponent(folders.front().path);
        m_photosPath = folders.front().path;
    } else {
        m_photosHeadline = std::to_string(folders.size()) + " folders";
        m_photosPath.clear();
        for (const auto& folder : folders)
            m_photosPath += (m_photosPath.empty() ? "" : "   \u00B7   ") + folder.path;
    }
    m_photosCount = "Counting…";
    refreshStatus();

    m_tasks->run<LibraryScanResult>(
        TaskPriority::userInitiated, this,
        [folders = folders, includeVideos = m_includeVideos, active = m_folderAccess.active(),
         stop = m_scanStop.get_token()] { return LibraryScanner::scan(folders, includeVideos, active, stop); },
        [this, token, finished](LibraryScanResult result) { scanCompleted(token, std::move(result), finished); });
}

void MainViewModel::scanCompleted(const QUuid& token, LibraryScanResult result, std::function<void()> finished)
{
    if (token != m_scanToken) {
        finished();
        return;
    }
    m_media = std::move(result.items);
    m_scannedFolders.clear();
    for (const auto& folder : m_config.folders) {
        const bool missing = std::any_of(result.missingFolders.begin(), result.missingFolders.end(),
                                         [&folder](const FolderReference& gone) { return gone.path == folder.path; });
        m_scannedFolders.emplace_back(folder.path, !missing);
    }
    m_photosCount = countLine(m_media);
    m_photosMore = m_media.size() > maxPreviewCount ? "+" + std::to_string(m_media.size() - maxPreviewCount) + " more"
                                                    : std::string();
    m_folderNotice = folderNoticeFor(result.missingFolders);
    m_scanStatus = m_media.empty() ? "" : "Loading previews…";
    emit changed();

    auto load = std::make_shared<PreviewLoad>();
    load->token = token;
    // A video has no still to read here, so it is simply left out of the strip.
    for (std::size_t index = 0; index < m_media.size() && index < maxPreviewCount; ++index) {
        if (!m_media.isVideo(index))
            load->files.push_back(m_media.url(index));
    }
    load->finished = [this, token, finished] {
        if (token == m_scanToken) {
            m_isScanning = false;
            m_scanStatus.clear();
            refreshStatus();
        }
        finished();
    };
    if (load->files.empty()) {
        load->finished();
        return;
    }
    loadNextPreview(std::move(load));
}

void MainViewModel::loadNextPreview(std::shared_ptr<PreviewLoad> load)
{
    if (load->token != m_scanToken) {
        load->finished();
        return;
    }
    if (load->next == load->files.size()) {
        setThumbnails(std::move(load->images));
        load->finished();
        return;
    }
    const auto file = load->files[load->next++];
    m_tasks->run<std::optional<QImage>>(
        TaskPriority::utility, this,
        [file]() -> std::optional<QImage> {
            // Decoded at the size shown: a preview never holds a whole photo.
            auto decoded = platform::decodeImage(file, previewLongEdge);
            if (!decoded || decoded->image.isNull())
                return std::nullopt;
            return std::move(decoded->image);
        },
        [this, load](std::optional<QImage> image) {
            if (image)
                load->images.push_back(std::move(*image));
            loadNextPreview(load);
        });
}

void MainViewModel::recheckFolders()
{
    // Before the first scan, or while one runs, the scan itself answers.
    if (m_isScanning || m_scannedFolders.size() != m_config.folders.size())
        return;
    const auto& active = m_folderAccess.active();
    for (std::size_t index = 0; index < m_scannedFolders.size(); ++index) {
        const auto& [path, couldRead] = m_scannedFolders[index];
        if (path != m_config.folders[index].path)
            return;
        const auto open = active.find(path);
        if (LibraryScanner::canRead(open != active.end() ? open->second : std::filesystem::path(path)) != couldRead) {
            rescan();
            return;
        }
    }
}

void MainViewModel::chooseFolders(bool adding)
{
    OpenPanelRequest request;
    request.kind = OpenPanelRequest::Kind::folder;
    request.message = BrandProfile::current().onboardingHeadline;
    if (const auto folder = m_openPanel->choose(request))
        useFolder(*folder, adding);
}

void MainViewModel::useFolder(const std::filesystem::path& folder, bool adding)
{
    auto reference = FolderReference::forFolder(folder);
    if (adding)
        m_config.folders.push_back(std::move(reference));
    else
        m_config.folders = {std::move(reference)};
    saveConfig();
    emit changed();
    rescan();
}

void MainViewModel::bookmarkRefreshed(const FolderReference& folder, const std::string& bookmark)
{
    for (auto& entry : m_config.folders) {
        if (entry.path == folder.path) {
            entry.bookmark = bookmark;
            saveConfig();
            emit changed();
            return;
        }
    }
}

} // namespace orvella
