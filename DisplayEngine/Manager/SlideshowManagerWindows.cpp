// Window focus, windows closed from outside the manager, and changes of the screens.
#include "DisplayEngine/Manager/SlideshowManager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <map>

namespace engine {

namespace {

// Sees the close event of every window of the application, whoever closes it.
class WindowCloseFilter final : public QObject {
public:
    explicit WindowCloseFilter(std::function<void(QWindow*)> closing) : m_closing(std::move(closing)) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // An application-wide filter sees events for objects of many kinds, so the window test is
        // what makes the cast below valid.
        if (event->type() == QEvent::Close && watched->isWindowType())
            m_closing(static_cast<QWindow*>(watched));
        // Returning false lets the event travel on to the window; the filter only watches.
        return false;
    }

private:
    // Called without a test for empty, so it must hold a callable.
    std::function<void(QWindow*)> m_closing;
};

} // namespace

void SlideshowManager::installWindowObservers()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // The observer also marks that installation is done: a second call would otherwise connect
    // each signal again.
    if (!application || m_windowObserver)
        return;
    // Queued calls on this manager: dropped with it, and never inside the platform's callback.
    connect(application, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        // The window may be destroyed before the queued call runs. QPointer then yields null,
        // which the handler ignores.
        QMetaObject::invokeMethod(
            this, [this, window = QPointer<QWindow>(window)] { windowDidBecomeKey(window.data()); },
            Qt::QueuedConnection);
    });
    m_windowObserver = std::make_unique<WindowCloseFilter>([this](QWindow* window) {
        QMetaObject::invokeMethod(
            this, [this, window = QPointer<QWindow>(window)] { windowWillClose(window.data()); },
            Qt::QueuedConnection);
    });
    // Qt does not take ownership of an event filter, so the manager keeps it in m_windowObserver.
    application->installEventFilter(m_windowObserver.get());

    connect(application, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        observeScreen(screen);
        screensChangedLater();
    });
    connect(application, &QGuiApplication::screenRemoved, this, [this] { screensChangedLater(); });
    connect(application, &QGuiApplication::primaryScreenChanged, this, [this] { screensChangedLater(); });
    // Screens already present send no screenAdded, so they are hooked up here.
    for (QScreen* screen : QGuiApplication::screens())
        observeScreen(screen);
}

void SlideshowManager::observeScreen(QScreen* screen)
{
    // Qt drops the connection when the screen or the manager is destroyed, so a removed screen
    // needs no undoing.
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
            // Cleared before the handling, so that a change arriving during it queues another
            // round instead of being lost.
            m_screenChangePending = false;
            screensDidChange();
        },
        Qt::QueuedConnection);
}

void SlideshowManager::windowDidBecomeKey(const QWindow* window)
{
    // Null comes when no window of the application has focus. The last focused slideshow then
    // stays recorded, and commandTarget still finds it.
    if (!window)
        return;
    for (const auto& [id, slideshow] : m_registry.all()) {
        if (slideshow.windowController && slideshow.windowController->window() == window) {
            m_registry.setFocusedId(id);
            publishChange(Field::focusedSlideshowId);
            return;
        }
    }
}

void SlideshowManager::windowWillClose(const QWindow* window)
{
    if (!window)
        return;
    auto& slideshows = m_registry.all();
    const auto found = std::find_if(slideshows.begin(), slideshows.end(), [&](const auto& entry) {
        return entry.second.windowController && entry.second.windowController->window() == window;
    });
    // Windows of other kinds end here, as does a slideshow window whose record has already been
    // removed.
    if (found == slideshows.end())
        return;
    // Held until the registry has let go: the window belongs to the record.
    const ManagedSlideshow closing = found->second;
    closing.viewModel->endSession(SlideshowViewModel::Ending::closed);
    // Erased before the notices go out, so listeners find the registry without it. From here on
    // found is invalid, and the id for the focus move comes from the copy.
    slideshows.erase(found);
    publishChange(Field::activeSlideshows);
    emit activeSlideshowsChanged();
    moveFocusAfterRemoving(closing.id);
}

// Brings each record's screen up to date, then closes slideshows until no recorded screen holds
// more than one.
void SlideshowManager::screensDidChange()
{
    cancelPendingPhasedAdvances();
    if (m_registry.size() < 2)
        return;

    for (auto& [id, slideshow] : m_registry.all()) {
        ScreenRef now = slideshow.windowController ? slideshow.windowController->currentScreen() : nullptr;
        // A slideshow without a window or a current screen keeps the screen recorded before.
        if (!now)
            continue;
        slideshow.screen = std::move(now);
        publishChange(Field::activeSlideshows);
    }

    // Screens are told apart by their identities, never by the order they are listed in.
    std::map<QString, std::vector<QUuid>> byScreen;
    for (const auto& [id, slideshow] : m_registry.all()) {
        if (slideshow.screen)
            byScreen[slideshow.screen->identity()].push_back(id);
    }
    // Copied before any closing, since a close may move the focus and change who survives on a
    // later screen.
    const std::optional<QUuid> focused = m_registry.focusedId();
    for (const auto& [screen, ids] : byScreen) {
        if (ids.size() < 2)
            continue;
        // With A, B and C on one screen and B focused, A and C close. If the focus is on another
        // screen, the first listed, A, stays.
        const QUuid survivor =
            focused && std::find(ids.begin(), ids.end(), *focused) != ids.end() ? *focused : ids.front();
        // Walks the collected ids rather than the registry, which closing may alter during the
        // loop.
        for (const QUuid& id : ids) {
            if (id != survivor)
                closeSlideshow(id);
        }
    }
}

} // namespace engine
