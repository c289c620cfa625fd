#include "Orvella/Interface/OrvellaApp.h"

#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Core/BrandOverlayFile.h"
#include "DisplayEngine/Core/BrandOverlayImageCache.h"
#include "DisplayEngine/Core/EngineStorage.h"
#include "DisplayEngine/Core/ImageItemIds.h"
#include "DisplayEngine/Manager/SlideshowManager.h"
#include "DisplayEngine/Manager/Views/LiveSlideshowWindowFactory.h"
#include "DisplayEngine/MediaViews/MediaTasks.h"
#include "Orvella/Interface/Views/ControlWindow.h"
#include "Orvella/Interface/Views/DialogFolderChooser.h"
#include "Orvella/Interface/Views/HoldingWindowView.h"
#include "Orvella/Interface/Views/MainView.h"
#include "Orvella/Interface/Views/SettingsSheet.h"
#include "Orvella/Interface/Views/UpdateRowView.h"
#include "Orvella/Model/Update/AppUpdateService.h"
#include "Orvella/Model/AppLog.h"
#include "Orvella/Model/AutoStart.h"
#include "Orvella/Model/Branding/BrandProfile.h"
#include "Orvella/Model/Branding/BrandingStore.h"
#include "Orvella/Model/ConfigStore.h"
#include "Orvella/Model/EngineHost.h"
#include "Orvella/Model/Export/ExportEnvironment.h"
#include "Orvella/Model/Export/ExportWrites.h"
#include "Orvella/Model/MainViewModel.h"
#include "Orvella/Model/Wall/ManagerWallEngine.h"
#include "Orvella/Model/Branding/ShellManifest.h"
#include "Platform/Clock.h"
#include "Platform/DisplaySleepInhibitor.h"
#include "Platform/FullScreenWindowGroup.h"
#include "Platform/ExecutableLocation.h"
#include "Platform/KeyValueStore.h"
#include "Platform/MemoryPages.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Scheduler.h"
#include "Platform/StorageLocations.h"
#include "Platform/Tasks.h"
#include "Platform/WindowHints.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWindow>

#include <vector>

namespace orvella {

OrvellaApp::OrvellaApp(std::filesystem::path resourceFolder) : m_wallKeys(*qApp)
{
    // 1. The wall's key watcher exists from the start (a member); the launch task installs it.
    // 2. The active shell: the product's name, accent, texts and switched-off features.
    m_brand = BundledShell::applyAtLaunch(resourceFolder);
    const BrandProfile& brand = m_brand;
    // 3. The engine: storage folder among the user's folders, display-sleep reason, and our
    // answers to it, handed to the engine's process and the wall's controller.
    const platform::StorageLocations& locations = platform::StorageLocations::current();
    const EngineHost::Answers answers = EngineHost::install(brand, locations);
    const engine::EngineStorage& storage = answers.storage;
    // The services the engine is given, in this order: the scheduler, the process's services
    // on it (with the answers just made and the preferences of the suite just chosen), the
    // walls' settings store, then the engine's one slideshow manager on them, made here and
    // nowhere else, opening real windows; and the waiting screens the interface draws.
    const std::shared_ptr<platform::Scheduler> scheduler = platform::Scheduler::currentShared();
    m_memoryPages = platform::MemoryPages::makeLane();
    // The logo overlay the wall's controller sets before each start, which the windows read.
    const auto overlay = std::make_shared<engine::BrandOverlayChoice>();
    // The trace of what fell back silently, in the storage folder just named, dated as the rest.
    AppLog::keepIn(storage.applicationSupportURL({AppLog::fileName}), scheduler);
    const engine::EngineProcess process = engine::EngineProcess::start({scheduler,
                                                                        answers.host,
                                                                        answers.analytics,
                                                                        answers.preferences,
                                                                        platform::KeyValueStore::standardShared(),
                                                                        storage,
                                                                        &platform::NotificationCenter::shared(),
                                                                        &engine::mediaTasks(),
                                                                        &engine::lookAheadTasks(),
                                                                        &engine::playingFrameTasks(),
                                                                        &platform::DisplaySleepInhibitor::current(),
                                                                        answers.displaySleepReason,
                                                                        &engine::BrandOverlayImageCache::shared(),
                                                                        overlay,
                                                                        platform::WindowHints::currentShared(),
                                                                        m_memoryPages,
                                                                        qGuiApp});
    engine::CollageSlideshowSettingsStore& collageSettings = *process.collageSettings;
    m_manager = engine::SlideshowManager::makeForProgram({collageSettings, scheduler, nullptr, nullptr, process.application},
                                                         process.playback());
    engine::SlideshowManager& manager = *m_manager;
    manager.setWindowFactory(std::make_shared<engine::LiveSlideshowWindowFactory>(manager, process));
    platform::WindowHints& windowHints = platform::WindowHints::current();
    const std::shared_ptr<HoldingWindowFactory> holding = makeHoldingWindowFactory(windowHints, *qApp);
    // 4. "config.json" in the storage folder, missing values taken from the shell's, and the
    // login item, in the user's folders.
    m_configStore = std::make_shared<JsonConfigStore>(storage.applicationSupportURL({JsonConfigStore::fileName}),
                                                      ShellConfig::defaults(brand));
    const std::filesystem::path executable = platform::executablePath();
    auto autoStart =
        std::make_shared<AutoStartService>(std::make_shared<XdgAutostartEntry>(brand.name, executable, locations));
    // 5. The wall-up box: false until the model exists.
    m_wallUpBox = std::make_shared<std::function<bool()>>([] { return false; });
    const auto wallIsUp = [box = m_wallUpBox] { return (*box)(); };
    // 6. The update service, its own checks only (a log line if its updater cannot start), with
    // the feed the program's preferences name.
    platform::KeyValueStore& preferences = *process.store;
    const AppVersionInfo version = AppVersionInfo::ofThisProgram();
    m_updates = std::make_unique<AppUpdateService>(*scheduler, *m_configStore, wallIsUp, version,
                                                   AppUpdateService::liveUpdater(version, preferences, locations));
    UpdateRowController& updateRow = m_updates->rowController();
    // 7. The main view model loads both files and the logo while it is built.
    m_folderChooser = std::make_shared<DialogFolderChooser>();
    MainViewModel::Services services;
    services.store = m_configStore;
    services.brandingStore =
        std::make_shared<JsonBrandingStore>(storage.applicationSupportURL({JsonBrandingStore::fileName}));
    auto playback = std::make_shared<PlaybackController>(std::make_shared<ManagerWallEngine>(manager), holding, brand,
                                                         *process.displaySleep, answers.displaySleepReason, storage,
                                                         overlay);
    services.playback = playback;
    services.autoStart = autoStart;
    services.bundlePathProvider = [executable] { return executable.parent_path().string(); };
    services.appVersionProvider = [version] { return version.shortVersion.value_or("0.0.0"); };
    services.folderChooser = m_folderChooser;
    services.updates = m_updates.get();
    services.updateRow = &updateRow;
    services.logoImages = process.logos;
    services.scheduler = scheduler.get();
    services.brand = &brand;
    services.application = qGuiApp;
    // The process's one source of item ids: the library's items are the only ones it makes.
    services.itemIds = std::make_shared<engine::ImageItemIds>();
    // Not owned: the process's workers live as long as it does.
    services.tasks = std::shared_ptr<platform::TaskQueue>(std::shared_ptr<void>(), &platform::ThreadTaskQueue::shared());
    m_model = std::make_unique<MainViewModel>(std::move(services));
    // 8. The box follows the model's wall from now on, holding neither.
    const QPointer<PlaybackController> wall(playback.get());
    *m_wallUpBox = [wall] {
        const PlaybackController* controller = wall.data();
        return controller != nullptr && controller->isWallUp();
    };

    // 9. The control window.
    MainView::Services viewServices;
    viewServices.exportEnvironment = [resourceFolder, scheduler] {
        return OrvellaExportEnvironment::live(resourceFolder, scheduler->clock());
    };
    viewServices.folderChooser = m_folderChooser;
    viewServices.makeSettingsSheet = [this, brand = &brand] { return new SettingsSheet(*m_model, m_updates.get(), *brand); };
    viewServices.updateBanner = new UpdateRowView(updateRow);
    auto* view = new MainView(*m_model, brand, std::move(viewServices));
    m_window = new ControlWindow(*m_model, view, brand, preferences, *qApp);
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_folderChooser->setOwner(m_window);
    m_window->setOnFirstShow([this] { launchTask(); });
    connect(m_window, &ControlWindow::putAwayDuringWall, this, &OrvellaApp::giveKeyboardToWall);
    // While the wall runs it is the program's one task in the taskbar.
    connect(playback.get(), &PlaybackController::stateChanged, m_window, [this, wall] {
        if (const PlaybackController* controller = wall.data())
            platform::WindowHints::current().setListed(*m_window, !controller->isWallUp());
    });
    // Quitting never leaves a stick with neither the old slideshow nor the new one.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [] { ExportWrites::cancelAllAndWait(); });
}

OrvellaApp::~OrvellaApp()
{
    // No worker touches a wall window's memory once the program goes.
    m_memoryPages->discardWaiting();
    delete m_window;
}

bool OrvellaApp::escapeStopsWall(int key)
{
    if (!m_model || key != Qt::Key_Escape || !m_model->isWallUp())
        return false;
    m_model->stopWall();
    return true;
}

namespace {
// The wall's windows: the program's shown windows that ask to stay above others.
std::vector<QWindow*> wallWindows(const QWindow* control)
{
    std::vector<QWindow*> found;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window != control && window->isVisible() && (window->flags() & Qt::WindowStaysOnTopHint))
            found.push_back(window);
    }
    return found;
}
} // namespace

void OrvellaApp::showControlWindow()
{
    if (m_window->isMinimized())
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // Without a window manager nothing keeps the wall above the window just raised.
    if (m_model->isWallUp()) {
        for (QWindow* window : wallWindows(m_window->windowHandle()))
            window->raise();
    }
}

void OrvellaApp::giveKeyboardToWall()
{
    if (!m_model->isWallUp() || (m_window->isVisible() && !m_window->isMinimized()))
        return;
    platform::FullScreenWindowGroup::shared().activateLeader();
}

void OrvellaApp::launchTask()
{
    // The resume rule belongs to the launch, not to the window: showing the window again
    // must never restart a running wall nor cover it with waiting screens.
    if (m_launched)
        return;
    m_launched = true;
    m_wallKeys.setShowControlWindow([this] { showControlWindow(); });
    const QPointer<OrvellaApp> self(this);
    m_wallKeys.install([self](int key) { return self && self->escapeStopsWall(key); });
    m_model->restoreOnLaunch(platform::Clock::current().now(), [self] {
        if (self)
            emit self->launched();
    });
}

} // namespace orvella
