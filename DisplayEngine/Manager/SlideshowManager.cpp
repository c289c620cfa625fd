/*
 * Runs the lifecycle of slideshows across screens: a start builds a view model and a window,
 * enters both in the registry, loads the photos and takes the focus, and a close undoes this
 * through `forget`. Registry and focus changes are announced after they are made. Window and
 * screen events from the application are queued onto the event loop before they reach the same
 * registry. Methods that end or reload a slideshow first copy its record or id, because the
 * registry entry can vanish while they work.
 */
#include "DisplayEngine/Manager/SlideshowManager.h"

#include "DisplayEngine/Core/SlideshowNotifications.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <map>

namespace engine {

namespace {

// The stored settings are read, and written back normalised, even when the caller brings its own.
std::unique_ptr<SlideshowGlobalSettings> settingsToUse(std::unique_ptr<SlideshowGlobalSettings> given,
                                                       platform::KeyValueStore& store)
{
    auto stored = std::make_unique<SlideshowGlobalSettings>(store);
    return given ? std::move(given) : std::move(stored);
}
} // namespace

// Members are initialised in the order the header declares them, whatever the order here.
// `m_environment` and `m_playback` come first, so the later initialisers read those members and
// not the parameters, which have been moved from by then. The registry, claim tracker and settings
// must likewise be declared before the coordinators that are handed references to them.
SlideshowManager::SlideshowManager(Environment environment, PlaybackServices playback,
                                   std::unique_ptr<SlideshowGlobalSettings> globalSettings)
    : m_environment(std::move(environment)), m_playback(std::move(playback)), m_collageSettings(m_environment.collageSettings),
      m_scheduler(*m_environment.scheduler), m_globalSettings(settingsToUse(std::move(globalSettings), *m_playback.store)),
      m_mirror(m_registry, m_imageClaimTracker, *m_globalSettings, [this] { publishChange(Field::mirrorLeaderId); }),
      m_phased(m_registry, *m_globalSettings, m_scheduler), m_router(m_registry, *m_globalSettings, m_mirror),
      m_commands({m_registry, *m_globalSettings, m_collageSettings, m_collageCoordinator, m_scheduler, *m_playback.host, m_mirror,
                  m_phased, m_router},
                 {[this] { publishChange(Field::scopeChangeMessage); },
                  [this] { publishChange(Field::filterChangeMessage); },
                  [this](SlideshowViewModel& viewModel) { returnToSelection(viewModel); }})
{
    // `screens()` dereferences this pointer without a check, so the default has to be in place
    // before any query or start.
    if (!m_environment.screens)
        m_environment.screens = std::make_shared<LiveScreens>();
    if (!m_environment.windows)
        m_environment.windows = std::make_shared<HeadlessWindowFactory>();
    installWindowObservers();
}

SlideshowManager::~SlideshowManager()
{
    // Destroying the filter takes it off the application, so windows that close while the registry
    // is emptied below no longer reach this manager.
    m_windowObserver.reset();
    m_phased.cancel();
    // View models give their claims back to this manager's tracker as they go, so they must
    // go while it is still whole.
    m_registry.replaceAll({});
}

void SlideshowManager::setWindowFactory(std::shared_ptr<SlideshowWindowFactory> windows)
{
    // A null factory leaves the present one in use, since `startSlideshow` calls
    // `m_environment.windows` unchecked.
    if (windows)
        m_environment.windows = std::move(windows);
    installWindowObservers();
}

std::shared_ptr<SlideshowManager> SlideshowManager::makeForProgram(Environment environment, PlaybackServices playback)
{
    // Never released: the process's end takes the last one down, not a destructor after the
    // event loop.
    static auto* kept = new std::shared_ptr<SlideshowManager>;
    *kept = std::make_shared<SlideshowManager>(std::move(environment), std::move(playback));
    // The caller becomes a second owner. On a repeated call the new manager is fully built before
    // the assignment drops the static's hold on the earlier one.
    return *kept;
}

// Goes past the cached `duplicateAvoidance()`, so a value written straight to the store by other
// code is seen as well.
bool SlideshowManager::isDuplicateAvoidanceEnabled() const { return m_globalSettings->storedDuplicateAvoidance(); }

// ---------------------------------------------------------------- registry

void SlideshowManager::setActiveSlideshows(std::map<QUuid, ManagedSlideshow> slideshows)
{
    m_registry.replaceAll(std::move(slideshows));
    publishChange(Field::activeSlideshows);
    emit activeSlideshowsChanged();
}

bool SlideshowManager::claimImage(const std::filesystem::path& photo, const QUuid& slideshow)
{
    return m_imageClaimTracker.claim(photo, slideshow);
}

void SlideshowManager::releaseImage(const std::filesystem::path& photo, const QUuid& slideshow)
{
    m_imageClaimTracker.release(photo, slideshow);
}

void SlideshowManager::releaseAllImages(const QUuid& slideshow) { m_imageClaimTracker.releaseAll(slideshow); }

// Counts the other slideshows that show the same photo now and will leave it later than this one
// does. The answer is 0 when this one is not running or has no current photo.
int SlideshowManager::slideshowsSteppingAfterOnItsPhoto(const QUuid& slideshow) const
{
    const ManagedSlideshow* own = record(slideshow);
    const ImageItem* photo = own ? own->viewModel->currentItem() : nullptr;
    if (!photo)
        return 0;
    // Photos match by their url, and the asking slideshow is left out by id, so the counts below
    // may safely range over its own entry too.
    const auto onItsPhoto = [&](const ManagedSlideshow& other) {
        const ImageItem* shown = other.id != slideshow ? other.viewModel->currentItem() : nullptr;
        return shown && shown->url == photo->url;
    };
    // In a phased pass the position in the order decides, not the timers. With order A, B, C all
    // on one photo, A gets 2, B gets 1 and C gets 0. A slideshow absent from the order gives an
    // empty range and so 0.
    if (m_globalSettings->syncMode() == SyncMode::phased && m_registry.size() >= 2) {
        const std::vector<ManagedSlideshow> order = m_phased.order();
        const auto at = std::find(order.begin(), order.end(), *own);
        return static_cast<int>(std::count_if(at, order.end(), onItsPhoto));
    }
    const auto tick = own->viewModel->nextSlideTick();
    if (!tick)
        return 0;
    // The comparison is strict, so equal ticks count for neither side. With ticks at 10, 12 and 12
    // on one photo, the first slideshow gets 2 and the other two get 0. A slideshow without a next
    // tick is not counted.
    return static_cast<int>(std::count_if(m_registry.all().begin(), m_registry.all().end(), [&](const auto& entry) {
        const auto later = entry.second.viewModel->nextSlideTick();
        return onItsPhoto(entry.second) && later && *tick < *later;
    }));
}

QScreen* SlideshowManager::screen(const QUuid& slideshow) const
{
    const ManagedSlideshow* found = record(slideshow);
    // The cast gives null for a handle that is not a live one, and for an empty handle, so both
    // end as a null screen.
    const auto live = found ? std::dynamic_pointer_cast<const LiveScreenHandle>(found->screen) : nullptr;
    return live ? live->screen() : nullptr;
}

// ---------------------------------------------------------------- lifecycle

void SlideshowManager::applyTransientSettings(SlideshowViewModel& viewModel, const SlideshowSettings& settings)
{
    // The flag goes first, so the view model is already transient when it takes settings that are
    // meant for this show only.
    viewModel.setUseTransientSettings(true);
    viewModel.setSettings(settings);
}

QUuid SlideshowManager::startSlideshow(StartRequest request)
{
    const QUuid id = QUuid::createUuid();
    // The stored settings are read once per start, and not at all for a show that brings its own.
    SlideshowSettings settings = request.settings ? *request.settings : SlideshowSettings::load(*m_playback.store);
    // Must be read before the next statement moves `settings` into the view model.
    const bool fullScreen = settings.alwaysStartFullScreen || request.startPaused;
    auto viewModel =
        std::make_shared<SlideshowViewModel>(id, m_playback, std::move(settings), m_collageSettings.currentSettings());
    viewModel->setManager(this);
    viewModel->setFullScreen(fullScreen);

    // A requested screen is taken as it is. Otherwise the first free one is used, and when each
    // screen is occupied the main one, which then holds two slideshows.
    ScreenRef screen = request.screen ? request.screen : firstFreeScreen();
    if (!screen)
        screen = screens().mainScreen();
    std::shared_ptr<SlideshowWindowControlling> window = m_environment.windows->makeWindow(*viewModel, id, screen);
    // Registered before its photos load, so the counts below and whatever listens to the signals
    // already include the new slideshow.
    m_registry.add(ManagedSlideshow{id, viewModel, window, screen, m_scheduler.clock().now()});
    publishChange(Field::activeSlideshows);
    emit activeSlideshowsChanged();

    // The new slideshow is already counted, so 2 means it is the second. The flag keeps the tip
    // from returning when one of two is closed and another started. In kiosk mode the flag stays
    // unset.
    if (m_registry.size() == 2 && !m_globalSettings->hasShownMultiMonitorTip() && !m_playback.host->isKioskMode()) {
        m_globalSettings->setHasShownMultiMonitorTip(true);
        m_playback.notifications.post(slideshow_notification::secondSlideshowStarted);
    }

    if (request.settings) {
        applyTransientSettings(*viewModel, *request.settings);
        viewModel->setFullScreen(request.settings->alwaysStartFullScreen || request.startPaused);
    }
    const bool isFolderSubselection = request.isFolderSubselection;
    // The cast hands over only the base part of the request; `screen` and `settings` stay behind,
    // having been used above.
    viewModel->loadAndStart(std::move(static_cast<SlideshowViewModel::StartRequest&>(request)));

    if (window) {
        if (m_playback.host->isKioskMode())
            window->raiseWithoutActivating();
        else
            window->showWindow();
    }
    // Set directly and not left to the window's activation, which is reported through a queued
    // call and does not come at all without a window.
    m_registry.setFocusedId(id);
    publishChange(Field::focusedSlideshowId);

    // Runs last, once the slideshow is loaded and focused. A mirrored scope makes it join the
    // others, a linked one gives it their pause state unless it plays a folder sub-selection, and
    // a lone slideshow has nothing to follow.
    const ControlScope scope = m_globalSettings->controlScope();
    if (scope == ControlScope::mirrored && m_registry.size() >= 2)
        m_mirror.join(*viewModel);
    else if (scope == ControlScope::all && m_registry.size() >= 2 && !isFolderSubselection)
        m_router.followLinkedPauseState(*viewModel);
    return id;
}

QUuid SlideshowManager::showSlideshow(StartRequest request)
{
    const ManagedSlideshow* focused = m_registry.focused();
    if (!focused) {
        request.screen = nullptr;
        return startSlideshow(std::move(request));
    }
    // A copy, because `focused` points into the registry; the shared pointers in it keep the view
    // model and window alive through the reload.
    const ManagedSlideshow target = *focused;
    const bool linked =
        m_globalSettings->controlScope() == ControlScope::all && !request.isFolderSubselection;
    // In linked scope the running pause state overrides the request: a paused slideshow stays
    // paused on its new photos, and `resyncTimers` then passes that state to the others.
    if (linked)
        request.startPaused = target.viewModel->isPaused();
    if (request.settings)
        applyTransientSettings(*target.viewModel, *request.settings);
    target.viewModel->loadAndStart(std::move(static_cast<SlideshowViewModel::StartRequest&>(request)));
    if (linked)
        resyncTimers(*target.viewModel);
    if (target.windowController) {
        if (m_playback.host->isKioskMode())
            target.windowController->raiseWithoutActivating();
        else
            target.windowController->raiseAndActivate();
    }
    return target.id;
}

void SlideshowManager::moveFocusAfterRemoving(const QUuid& id)
{
    // The registry answers whether the focus moved, so closing an unfocused slideshow announces no
    // focus change.
    if (m_registry.moveFocusAfterRemoving(id))
        publishChange(Field::focusedSlideshowId);
}

void SlideshowManager::closeSlideshow(const QUuid& id)
{
    const ManagedSlideshow* found = record(id);
    if (!found)
        return;
    const ManagedSlideshow closing = *found; // keeps the view model and window alive meanwhile
    cancelPendingPhasedAdvances();
    closing.viewModel->endSession(SlideshowViewModel::Ending::closed);
    // Closing the window may also set off the close filter, but its call is queued. By the time it
    // runs, `forget` has removed the record and `windowWillClose` finds nothing to do.
    if (closing.windowController)
        closing.windowController->close();
    forget(id);
    m_commands.clearCollageMirror();
}

void SlideshowManager::forget(const QUuid& id)
{
    m_registry.remove(id);
    publishChange(Field::activeSlideshows);
    emit activeSlideshowsChanged();
    moveFocusAfterRemoving(id);
}

void SlideshowManager::stopAllSlideshows()
{
    // The ids are collected first because `closeSlideshow` erases from the map that would
    // otherwise be under iteration.
    std::vector<QUuid> ids;
    for (const auto& [id, slideshow] : m_registry.all())
        ids.push_back(id);
    for (const QUuid& id : ids)
        closeSlideshow(id);
}

void SlideshowManager::stopFocusedSlideshow()
{
    // `focused` is a copy. `closeSlideshow` takes its id by reference and moves the focus before
    // it returns.
    if (const auto focused = m_registry.focusedId())
        closeSlideshow(*focused);
}

void SlideshowManager::returnToSelection(SlideshowViewModel& viewModel)
{
    std::vector<ImageItem> selection = viewModel.originalMainSelection();
    std::vector<ImageItem> folder = viewModel.originalMainFolder();
    // Whichever list the saved image source prefers, the other stands in when it is empty;
    // which one plays is the view model's choice when it loads.
    if (selection.empty() && folder.empty())
        return;

    SlideshowViewModel::StartRequest request;
    // `folder` is copied here since the next line still needs it. With 3 selected photos and 50 in
    // the folder the lists hold 3 and 50; with none selected both hold the 50.
    request.images = selection.empty() ? folder : std::move(selection);
    request.folderImages = std::move(folder);
    request.sortMode = viewModel.originalSortMode();
    request.startPaused = viewModel.isPaused();
    viewModel.loadAndStart(std::move(request));

    if (m_globalSettings->controlScope() == ControlScope::all)
        m_router.followLinkedPauseState(viewModel);
    m_playback.analytics->trackProperties({{"action", "slideshow"}, {"option", "return_to_selection"}});
}

void SlideshowManager::enterCollage(const QUuid& slideshowId, CollageLayout layout)
{
    const ManagedSlideshow* slideshow = record(slideshowId);
    if (!slideshow)
        return;
    const auto viewModel = slideshow->viewModel;
    // The layout is set before the mode, so the wall already has it when collage mode begins.
    viewModel->setCollageLayout(layout);
    viewModel->setDisplayMode(SlideshowDisplayMode::collage);
}

void SlideshowManager::focusSlideshow(const QUuid& id)
{
    if (!record(id))
        return;
    m_registry.setFocusedId(id);
    publishChange(Field::focusedSlideshowId);
}

// ---------------------------------------------------------------- queries

std::optional<ManagedSlideshow> SlideshowManager::focusedSlideshow() const
{
    const ManagedSlideshow* focused = m_registry.focused();
    return focused ? std::optional(*focused) : std::nullopt;
}

std::optional<ManagedSlideshow> SlideshowManager::slideshow(const ScreenRef& screen) const
{
    return m_registry.onScreen(screen);
}

std::vector<ScreenRef> SlideshowManager::freeScreens() const
{
    std::vector<ScreenRef> result;
    // Keeps the provider's order, which is what makes `firstFreeScreen` the first free one in that
    // listing.
    for (const ScreenRef& screen : screens().screens()) {
        if (!slideshow(screen))
            result.push_back(screen);
    }
    return result;
}

ScreenRef SlideshowManager::firstFreeScreen() const
{
    const auto free = freeScreens();
    return free.empty() ? nullptr : free.front();
}

// ---------------------------------------------------------------- window focus, windows closed from
// outside the manager, and changes of the screens

namespace {

// Sees the close event of every window of the application, whoever closes it.
class WindowCloseFilter final : public QObject {
public:
    explicit WindowCloseFilter(std::function<void(QWindow*)> closing) : m_closing(std::move(closing)) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // An application-wide filter sees events for objects of many kinds; `isWindowType` is what
        // makes the cast below valid.
        if (event->type() == QEvent::Close && watched->isWindowType())
            m_closing(static_cast<QWindow*>(watched));
        // False lets the event go on to its window: the filter watches and never blocks a close.
        return false;
    }

private:
    std::function<void(QWindow*)> m_closing;
};

} // namespace

void SlideshowManager::installWindowObservers()
{
    QGuiApplication* application = m_environment.application;
    // The filter's presence doubles as the mark that observing has begun, so a second call cannot
    // connect the signals twice.
    if (!application || m_windowObserver)
        return;
    // Queued calls on this manager: dropped with it, and never inside the platform's callback.
    connect(application, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        // The window may be destroyed before the queued call runs; the `QPointer` then yields null
        // where a raw pointer would dangle.
        QMetaObject::invokeMethod(
            this, [this, window = QPointer<QWindow>(window)] { windowDidBecomeKey(window.data()); },
            Qt::QueuedConnection);
    });
    m_windowObserver = std::make_unique<WindowCloseFilter>([this](QWindow* window) {
        QMetaObject::invokeMethod(
            this, [this, window = QPointer<QWindow>(window)] { windowWillClose(window.data()); },
            Qt::QueuedConnection);
    });
    application->installEventFilter(m_windowObserver.get());

    // A screen plugged in later needs its own geometry connection; those already present get
    // theirs in the loop at the end.
    connect(application, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        observeScreen(screen);
        screensChangedLater();
    });
    connect(application, &QGuiApplication::screenRemoved, this, [this] { screensChangedLater(); });
    connect(application, &QGuiApplication::primaryScreenChanged, this, [this] { screensChangedLater(); });
    for (QScreen* screen : application->screens())
        observeScreen(screen);
}

void SlideshowManager::observeScreen(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, [this] { screensChangedLater(); });
}

// A change of layout arrives as several signals; one handling follows them all.
void SlideshowManager::screensChangedLater()
{
    if (m_screenChangePending)
        return;
    m_screenChangePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the handling, so a signal that arrives during `screensDidChange`
            // queues another pass and is not lost.
            m_screenChangePending = false;
            screensDidChange();
        },
        Qt::QueuedConnection);
}

void SlideshowManager::windowDidBecomeKey(const QWindow* window)
{
    // When the active window belongs to no slideshow, such as a dialog, the last focused slideshow
    // keeps the focus.
    if (const ManagedSlideshow* shown = m_registry.showing(window)) {
        m_registry.setFocusedId(shown->id);
        publishChange(Field::focusedSlideshowId);
    }
}

void SlideshowManager::windowWillClose(const QWindow* window)
{
    const ManagedSlideshow* shown = m_registry.showing(window);
    if (!shown)
        return;
    // Held until the registry has let go: the window belongs to the record.
    const ManagedSlideshow closing = *shown;
    // Unlike `closeSlideshow`, this does not ask the window to close, because its own close event
    // is what led here.
    closing.viewModel->endSession(SlideshowViewModel::Ending::closed);
    forget(closing.id);
}

void SlideshowManager::screensDidChange()
{
    // Phase order follows the positions of the screens, so steps planned for the old layout are
    // dropped, even when fewer than two slideshows run.
    cancelPendingPhasedAdvances();
    if (m_registry.size() < 2)
        return;

    for (const auto& [id, slideshow] : m_registry.all()) {
        // Without a window, or when the window reports no screen, the recorded screen stands.
        ScreenRef now = slideshow.windowController ? slideshow.windowController->currentScreen() : nullptr;
        if (!now)
            continue;
        m_registry.updateScreen(id, std::move(now));
        publishChange(Field::activeSlideshows);
    }

    // Screens are told apart by their identities, never by the order they are listed in.
    std::map<QString, std::vector<QUuid>> byScreen;
    // Runs after the records are refreshed, so it groups by the present screens. A slideshow
    // without a screen joins no group and is never closed here.
    for (const auto& [id, slideshow] : m_registry.all()) {
        if (slideshow.screen)
            byScreen[slideshow.screen->identity()].push_back(id);
    }
    // Taken before any closing, since `closeSlideshow` can move the focus while the groups are
    // worked through.
    const std::optional<QUuid> focused = m_registry.focusedId();
    for (const auto& [screen, ids] : byScreen) {
        if (ids.size() < 2)
            continue;
        // With a, b and c on one screen and the focus on b, a and c close. If the focus is on
        // another screen, the first id in registry order stays.
        const QUuid survivor =
            focused && std::find(ids.begin(), ids.end(), *focused) != ids.end() ? *focused : ids.front();
        for (const QUuid& id : ids) {
            if (id != survivor)
                closeSlideshow(id);
        }
    }
}

} // namespace engine
