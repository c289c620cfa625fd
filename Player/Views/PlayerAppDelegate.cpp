#include "Player/Views/PlayerAppDelegate.h"

#include "Player/HoldingPicture.h"
#include "Player/PlayerCollageWall.h"
#include "Player/PlayerHostShell.h"
#include "Player/ResumeRecord.h"
#include "Player/Views/HoldingPictures.h"
#include "Player/Views/PlayerHoldingView.h"
#include "Player/Views/PlayerWindowStage.h"

#include "DisplayEngine/Bundle/BundleFormat.h"
#include "DisplayEngine/Bundle/BundleReader.h"
#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Collage/Views/CollageImageLoader.h"
#include "DisplayEngine/Core/BrandOverlayFile.h"
#include "DisplayEngine/Core/AnalyticsSink.h"
#include "DisplayEngine/Core/BrandOverlayImageCache.h"
#include "DisplayEngine/Core/EngineStorage.h"
#include "DisplayEngine/Core/PowerManagement.h"
#include "DisplayEngine/Core/SettingsProviding.h"
#include "DisplayEngine/Manager/SlideshowManager.h"
#include "DisplayEngine/Manager/Views/LiveSlideshowWindowFactory.h"
#include "DisplayEngine/MediaViews/MediaTasks.h"
#include "DisplayEngine/Screen/GpuLayerView.h"
#include "Platform/AtomicFile.h"
#include "Platform/DisplaySleepInhibitor.h"
#include "Platform/FullScreenWindowGroup.h"
#include "Platform/KeyValueStore.h"
#include "Platform/Log.h"
#include "Platform/MemoryPages.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Scheduler.h"
#include "Platform/StorageLocations.h"
#include "Platform/Tasks.h"
#include "Platform/TerminationSignals.h"
#include "Platform/WindowHints.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImageReader>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace player {

namespace {
const platform::Logger& startupLog()
{
    static const platform::Logger log("startup");
    return log;
}

bool isBlank(const std::string& text) { return text.find_first_not_of(" \t\n\r\v\f") == std::string::npos; }

// The process's, as they are when a window is made.
PlayerWindowServices windowServices()
{
    return {platform::WindowHints::current(), platform::FullScreenWindowGroup::shared(),
            platform::ThreadTaskQueue::shared()};
}
} // namespace

PlayerAppDelegate::PlayerAppDelegate(Options options)
    : m_options(std::move(options)), m_scheduler(platform::Scheduler::currentShared()),
      m_overlay(std::make_shared<engine::BrandOverlayChoice>()),
      m_holdingPower(platform::DisplaySleepInhibitor::current(), std::string(displaySleepReason))
{
    if (!m_options.terminate)
        m_options.terminate = [] { QCoreApplication::quit(); };
    if (!m_options.resumeDirectory)
        m_options.resumeDirectory = ResumeRecord::directory(platform::StorageLocations::current());
}

PlayerAppDelegate::~PlayerAppDelegate()
{
    for (const auto& connection : m_screenWatch)
        disconnect(connection);
    disconnect(m_activationWatch);
    if (m_engine)
        m_engine->shutDown();
    // No worker touches a wall window's memory once the player goes.
    if (m_memoryPages)
        m_memoryPages->discardWaiting();
}

QImage PlayerAppDelegate::loadLogo(const std::optional<engine::OpenedBundleBranding>& branding)
{
    if (!branding || !branding->logoURL())
        return {};
    QImageReader reader(QString::fromStdString(branding->logoURL()->string()));
    reader.setAutoTransform(true);
    return reader.read();
}

struct PlayerAppDelegate::Lookup {
    std::filesystem::path location;
    std::string root;
    bool manifestFound = false;
    std::shared_ptr<engine::OpenedBundle> bundle;
    std::string whyUnplayable;
    QImage logo;
    std::optional<std::string> overlayPath;
    std::optional<QImage> overlayLogo;
};

void PlayerAppDelegate::launch()
{
    QPointer<PlayerAppDelegate> self(this);
    connect(&m_keys, &PlayerKeyRouter::exitRequested, this, &PlayerAppDelegate::exitPlayer);
    m_keys.start();
    m_controlsModel.onExit = [self] {
        if (auto* delegate = self.data())
            delegate->exitPlayer();
    };
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        m_activationWatch = connect(application, &QGuiApplication::applicationStateChanged, this,
                                    [this](Qt::ApplicationState state) {
                                        if (state == Qt::ApplicationActive)
                                            applicationDidBecomeActive();
                                    });
    }

    if (m_options.singleInstance) {
        m_instance = platform::InstanceLock::acquire("Tavrel");
        if (!m_instance) {
            m_options.terminate();
            return;
        }
    }
    // Writes of a player killed mid-save; no other process writes into these folders.
    platform::removeLeftoverTemporaries(*m_options.resumeDirectory);
    platform::removeLeftoverTemporaries(
        platform::StorageLocations::current().base(platform::StorageDirectory::configuration)
        / platform::KeyValueStore::programName());

    // The stick may stop answering at any moment: the bundle is looked for, opened and its logos
    // read on a worker, and should that take long, the holding screen shows in the meantime.
    m_lookingForBundle = true;
    m_patience = m_scheduler->schedule(
        platform::Seconds(lookupPatienceSeconds), platform::Repeat::once, [self] {
            if (auto* delegate = self.data())
                delegate->holdWhileLooking();
        });
    auto& queue = m_options.lookups ? *m_options.lookups : platform::ThreadTaskQueue::shared();
    queue.run(
        this, [location = m_options.applicationLocation] { return lookUp(location); },
        [self](Lookup found) {
            if (auto* delegate = self.data())
                delegate->lookedUp(std::move(found));
        });
}

PlayerAppDelegate::Lookup PlayerAppDelegate::lookUp(const std::filesystem::path& location)
{
    Lookup found{location, location.parent_path().string(), false, nullptr, {}, {}, std::nullopt, std::nullopt};
    if (isBlank(found.root))
        return found;
    std::error_code error;
    found.manifestFound = std::filesystem::exists(std::filesystem::path(found.root) / engine::BundleFormat::manifestFileName, error);
    if (!found.manifestFound)
        return found;
    auto result = engine::BundleReader::open(found.root, {engine::BundleVerification::sizeAndCount, nullptr, true, true});
    found.bundle = result.bundle;
    if (!found.bundle) {
        const auto& why = result.error;
        found.whyUnplayable = why ? why->summary() + (why->cause ? " (" + *why->cause + ")" : "") : "?";
        return found;
    }
    found.logo = loadLogo(found.bundle->branding());
    if (const auto overlay = PlayerEngine::bundleOverlaySettings(found.bundle->branding()); overlay && overlay->imagePath) {
        found.overlayPath = overlay->imagePath;
        found.overlayLogo = engine::loadBrandOverlayImage(*overlay->imagePath);
    }
    return found;
}

void PlayerAppDelegate::holdWhileLooking()
{
    m_patience.reset();
    if (m_lookingForBundle && !m_ended && m_holdingWindows.empty())
        showHolding(std::nullopt);
}

void PlayerAppDelegate::lookedUp(Lookup found)
{
    m_lookingForBundle = false;
    m_patience.reset();
    // Asked to end while the bundle was looked for: a show begun now would hold the main thread
    // for seconds on a busy computer before the end could run.
    if (m_ended || platform::TerminationSignals::asked())
        return;
    if (found.bundle) {
        startupLog().info("Bundle root " + found.root);
        m_holdingWindows.clear();
        m_holdingPower.allowDisplaySleep();
        if (found.overlayPath)
            startShow(found.bundle, found.logo, std::optional(std::move(found.overlayLogo)));
        else
            startShow(found.bundle, found.logo);
        return;
    }
    if (found.manifestFound) {
        startupLog().info("Bundle root " + found.root);
        // Waiting would never end: say so, and keep the reader's reason for whoever looks.
        startupLog().error("Bundle at " + found.root + " cannot be played: " + found.whyUnplayable);
        showHolding(std::nullopt, QString::fromUtf8(PlayerHoldingView::unplayableLine));
        reportFirstPicture();
        return;
    }
    startupLog().info("No bundle beside " + found.location.string() + "; holding");
    // Nothing will ever come: say why, as for a bundle that cannot be played.
    showHolding(std::nullopt, QString::fromUtf8(PlayerHoldingView::noBundleLine));
    reportFirstPicture();
}

void PlayerAppDelegate::startShow(std::shared_ptr<engine::OpenedBundle> bundle, QImage logo,
                                  std::optional<std::optional<QImage>> overlayLogo)
{
    // The engine's walls show the bundle's logo and never read the computer's own overlay file.
    const auto overlay = PlayerEngine::bundleOverlaySettings(bundle->branding());
    if (overlay && overlay->imagePath && overlayLogo)
        engine::BrandOverlayImageCache::shared().remember(*overlay->imagePath, std::move(*overlayLogo));
    m_overlay->set(overlay);

    const auto record = ResumeRecord::load(bundle->bundleId(), {}, *m_options.resumeDirectory);
    const std::optional<std::string_view> saved =
        record && record->style ? std::optional<std::string_view>(*record->style) : std::nullopt;
    const auto style = resolveStyle(saved, bundle->playback());
    const auto chosen = saved ? engine::fromEnumText<PlayerStyle>(*saved) : std::nullopt;

    // Where the collage styles' walls run, made once for the whole run from the services the
    // engine is given, in this order: the process's services on the run's scheduler, with the
    // player's host and the player's own preferences; the walls' settings store; then the one
    // slideshow manager on them, opening real windows.
    if (!m_manager) {
        m_memoryPages = m_options.memoryLane ? m_options.memoryLane : platform::MemoryPages::makeLane();
        const engine::EngineProcess process = engine::EngineProcess::start(
            {m_scheduler, std::make_shared<PlayerHostShell>(), std::make_shared<engine::NullAnalyticsSink>(),
             std::make_shared<engine::InertSettingsProvider>(), platform::KeyValueStore::standardShared(),
             engine::EngineStorage(platform::StorageLocations::current(), "OrvellaPlayer"),
             &platform::NotificationCenter::shared(), &engine::mediaTasks(), &engine::lookAheadTasks(),
             &engine::playingFrameTasks(),
             &platform::DisplaySleepInhibitor::current(), std::string(displaySleepReason),
             &engine::BrandOverlayImageCache::shared(), m_overlay, platform::WindowHints::currentShared(),
             m_memoryPages, qGuiApp});
        m_manager = engine::SlideshowManager::makeForProgram(
            {*process.collageSettings, m_scheduler, nullptr, nullptr, process.application}, process.playback());
        m_manager->setWindowFactory(std::make_shared<engine::LiveSlideshowWindowFactory>(*m_manager, process));
        m_wallPictures = process.imageLoader;
        m_undecodable = process.undecodable;
    }
    engine::SlideshowManager& manager = *m_manager;
    m_branding = bundle->branding();
    m_logo = logo;
    m_stage = std::make_shared<PlayerWindowStage>(windowServices(), bundle->branding(), std::move(logo));
    QPointer<PlayerAppDelegate> self(this);
    PlayerEngineServices services{m_stage, std::make_shared<ThreadedStillLoader>(platform::ThreadTaskQueue::shared()),
                                  std::make_shared<ThreadedPlayerVideo>(), std::make_shared<PlayerCollageWall>(manager),
                                  *m_options.resumeDirectory};
    // Questions to the stick wait on a thread of their own: on the shared workers they waited
    // behind decodes, or for ever behind reads a stall holds. Never destroyed: its thread may wait
    // on a stalled stick as the process ends.
    static auto* stickQuestions = new platform::ThreadTaskQueue(1, platform::TaskOrder::oldestFirst);
    services.probes = stickQuestions;
    services.undecodable = m_undecodable;
    services.displaySleep = &platform::DisplaySleepInhibitor::current();
    services.displaySleepReason = displaySleepReason;
    services.itemIds = m_itemIds;
    services.shown = [self] {
        if (auto* delegate = self.data())
            delegate->reportFirstPicture();
    };
    services.scheduler = &manager.scheduler();
    services.wallsShown = [&manager] {
        for (const auto& [id, slideshow] : manager.activeSlideshows()) {
            const QWindow* window = slideshow.windowController ? slideshow.windowController->window() : nullptr;
            if (!window || !window->isExposed())
                return false;
        }
        return true;
    };
    m_engine = std::make_unique<PlayerEngine>(std::move(bundle), style, chosen, std::move(services));
    connect(m_wallPictures, &engine::CollageImageLoader::pictureReady, m_engine.get(),
            &PlayerEngine::wallPictureShown);
    // The strip offers the show's controls again after a holding screen shown while looking.
    m_controlsModel.setHasShow(true);
    wireControls(*m_engine);
    m_engine->start(PlayerWindowStage::currentScreens(), m_engine->resumePosition(record));

    m_controls.hidePointer();
    m_controls.startPointerTracking();

    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application) {
        const auto watchScreen = [this](QScreen* screen) {
            m_screenWatch.push_back(
                connect(screen, &QScreen::geometryChanged, this, &PlayerAppDelegate::scheduleScreenChange));
        };
        for (auto* screen : QGuiApplication::screens())
            watchScreen(screen);
        m_screenWatch.push_back(connect(application, &QGuiApplication::screenAdded, this, [this, watchScreen](QScreen* screen) {
            watchScreen(screen);
            scheduleScreenChange();
        }));
        m_screenWatch.push_back(
            connect(application, &QGuiApplication::screenRemoved, this, &PlayerAppDelegate::scheduleScreenChange));
    }
}

void PlayerAppDelegate::showHolding(const std::optional<engine::OpenedBundleBranding>& branding, const QString& problem)
{
    const QImage logo = loadLogo(branding);
    // The holding screen shown while the bundle was looked for gives way.
    m_holdingWindows.clear();
    for (auto* screen : QGuiApplication::screens()) {
        auto window = std::make_unique<KeyInterceptingWindow>(windowServices());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new PlayerHoldingView(branding, logo, window.get(), problem));
        window->placeOnScreen(screen);
        m_holdingWindows.push_back(std::move(window));
    }
    if (!m_holdingWindows.empty())
        m_holdingPower.preventDisplaySleep();
    applicationDidBecomeActive();
    m_controlsModel.setHasShow(false);
    m_controls.startPointerTracking();
    m_controls.hidePointer();
}

void PlayerAppDelegate::reportFirstPicture()
{
    if (m_firstPictureReported)
        return;
    m_firstPictureReported = true;
    if (m_options.firstPicture)
        m_options.firstPicture();
    // Once the picture is up, never before: the driver it loads is read only for the walls.
    QTimer::singleShot(0, this, [] { engine::GpuLayerView::checkAhead(); });
    if (m_options.holdingPictures) {
        // After the picture is up, so that drawing them never holds it back.
        QPointer<PlayerAppDelegate> self(this);
        QTimer::singleShot(0, this, [self] {
            if (auto* delegate = self.data())
                delegate->leaveHoldingPictures();
        });
    }
}

void PlayerAppDelegate::leaveHoldingPictures()
{
    if (m_ended)
        return;
    std::vector<QSize> sizes;
    for (const auto* screen : QGuiApplication::screens()) {
        const QSize size = screen->geometry().size() * screen->devicePixelRatio();
        // Left already: the holding screen of one run draws alike each time.
        if (!std::filesystem::exists(*m_options.holdingPictures
                                     / HoldingPicture::fileName(static_cast<std::uint32_t>(size.width()),
                                                                static_cast<std::uint32_t>(size.height()))))
            sizes.push_back(size);
    }
    if (const auto error = HoldingPictures::leave(*m_options.holdingPictures, sizes, m_branding, m_logo))
        startupLog().error("The holding screen could not be left for a stand-in: " + error.message());
}

void PlayerAppDelegate::applicationDidBecomeActive()
{
    // Qt reports the program active only once one of its windows holds the keyboard; what
    // matters is whether that is a holding window or a show window, which the keys and the
    // strip are built around. The collage styles have neither, and nothing is done.
    std::vector<QWidget*> candidates;
    for (const auto& window : m_holdingWindows)
        candidates.push_back(window.get());
    if (candidates.empty() && m_stage)
        candidates = m_stage->windows();
    if (candidates.empty())
        return;
    if (std::find(candidates.begin(), candidates.end(), QApplication::activeWindow()) != candidates.end())
        return;
    candidates.front()->raise();
    candidates.front()->activateWindow();
}

void PlayerAppDelegate::wireControls(PlayerEngine& engine)
{
    m_controlsModel.setStyle(engine.style());
    QPointer<PlayerEngine> weakEngine(&engine);
    QPointer<PlayerControlsModel> model(&m_controlsModel);
    auto togglePause = [weakEngine, model] {
        if (auto* show = weakEngine.data()) {
            show->togglePause();
            if (auto* controls = model.data())
                controls->setPaused(show->paused());
        }
    };
    auto next = [weakEngine] {
        if (auto* show = weakEngine.data())
            show->step(1);
    };
    auto previous = [weakEngine] {
        if (auto* show = weakEngine.data())
            show->step(-1);
    };
    auto chooseStyle = [weakEngine, model](PlayerStyle style) {
        if (auto* show = weakEngine.data()) {
            show->setStyle(style);
            if (auto* controls = model.data())
                controls->setStyle(show->style());
        }
    };
    m_controlsModel.onTogglePause = togglePause;
    m_controlsModel.onNext = next;
    m_controlsModel.onPrevious = previous;
    m_controlsModel.onStyle = chooseStyle;
    // The show is the context: its keys go with it.
    connect(&m_keys, &PlayerKeyRouter::togglePauseRequested, &engine, togglePause);
    connect(&m_keys, &PlayerKeyRouter::nextRequested, &engine, next);
    connect(&m_keys, &PlayerKeyRouter::previousRequested, &engine, previous);
    connect(&m_keys, &PlayerKeyRouter::styleRequested, &engine, chooseStyle);
}

void PlayerAppDelegate::scheduleScreenChange()
{
    // Several signals arrive for one change; the show is rebuilt once, on the next turn.
    if (m_screenChangePending)
        return;
    m_screenChangePending = true;
    QTimer::singleShot(0, this, [this] {
        m_screenChangePending = false;
        applyScreenChange();
    });
}

void PlayerAppDelegate::applyScreenChange()
{
    m_controls.reset();
    if (m_engine)
        m_engine->rebuild(PlayerWindowStage::currentScreens());
    // A monitor plugged in or changed since gets the picture the stand-in would show on it.
    if (m_firstPictureReported && m_options.holdingPictures)
        leaveHoldingPictures();
}

void PlayerAppDelegate::exitPlayer()
{
    m_ended = true;
    m_patience.reset();
    m_keys.stop();
    m_controls.tearDown();
    for (const auto& connection : m_screenWatch)
        disconnect(connection);
    m_screenWatch.clear();
    disconnect(m_activationWatch);
    if (m_engine) {
        m_engine->shutDown();
        m_engine.reset();
    }
    m_stage.reset();
    m_holdingPower.allowDisplaySleep();
    m_overlay->set(std::nullopt);
    m_options.terminate();
}

} // namespace player
