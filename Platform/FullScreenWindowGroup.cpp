#include "Platform/FullScreenWindowGroup.h"

#include "Platform/DesktopOverview.h"
#include "Platform/X11Window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace platform {

namespace {
constexpr const char* followerMark = "platform.fullScreenWindowGroup.follower";
constexpr const char* fullScreenState = "_NET_WM_STATE_FULLSCREEN";
constexpr auto followAtLatest = std::chrono::seconds(2);
constexpr auto followLook = std::chrono::milliseconds(20);
} // namespace

// Whether a window manager runs, asked of the X server once for one change of the group, as it
// takes two round trips.
class FullScreenWindowGroup::ManagerRuns {
public:
    explicit ManagerRuns(x11::Atoms& atoms) : m_atoms(atoms) {}
    bool operator()()
    {
        if (!m_runs)
            m_runs = x11::windowManagerRuns(m_atoms);
        return *m_runs;
    }

private:
    x11::Atoms& m_atoms;
    std::optional<bool> m_runs;
};

FullScreenWindowGroup& FullScreenWindowGroup::shared()
{
    static FullScreenWindowGroup* group = new FullScreenWindowGroup;
    return *group;
}

FullScreenWindowGroup::FullScreenWindowGroup() : m_popUps([this] { return shown(); })
{
    m_followLook.setInterval(followLook);
    connect(&m_followLook, &QTimer::timeout, this, &FullScreenWindowGroup::lookAtFollowers);
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &FullScreenWindowGroup::keepKeyboard);
}

void FullScreenWindowGroup::show(QWidget& window, Listing setListed, std::shared_ptr<x11::Atoms> atoms)
{
    m_setListed = setListed;
    m_atoms = std::move(atoms);
    ManagerRuns managed(*m_atoms);
    // The show must be seen the moment it comes up, not at the next touch of the mouse.
    if (!leader())
        x11::wakeDisplay();
    m_popUps.watch();
    if (std::find(m_windows.begin(), m_windows.end(), &window) == m_windows.end()) {
        m_windows.emplace_back(&window);
        window.installEventFilter(this);
        connect(&window, &QObject::destroyed, this, [this] { regroup(); }, Qt::QueuedConnection);
    }
    if (!leader())
        m_leader = &window;
    if (m_leader == &window) {
        const bool followed = window.property(followerMark).toBool();
        if (followed)
            lead(window);
        mapThenFillScreen(window, managed);
        if (followed)
            askFullScreenAgain(window, managed);
        window.activateWindow();
        DesktopOverview::leave();
        return;
    }
    window.setProperty(followerMark, true);
    // A window beside the leader stays out of the lists of windows a person picks from.
    m_setListed(window, false);
    mapThenFillScreen(window, managed);
    followOnceFullScreen(window, managed);
}

// xfwm4 refuses full screen to a transient window, and when the mark comes right behind the
// request it may read the mark first, as it takes up the new window: the window then stays an
// ordinary one that a panel pushes down on its monitor. So the window follows the leader only
// once the window manager has made it full screen, or after a while if it never says so.
void FullScreenWindowGroup::followOnceFullScreen(QWidget& window, ManagerRuns& managed)
{
    std::erase_if(m_following, [&](const Following& following) { return following.window == &window; });
    if (!window.isVisible() || !managed() || x11::hasState(*m_atoms, window, fullScreenState)) {
        x11::setTransientFor(window, m_leader);
        return;
    }
    m_following.push_back({&window, std::chrono::steady_clock::now() + followAtLatest});
    m_followLook.start();
}

void FullScreenWindowGroup::lookAtFollowers()
{
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(m_following, [&](const Following& following) {
        QWidget* window = following.window.data();
        if (!window || !window->isVisible() || !window->property(followerMark).toBool())
            return true;
        if (now < following.until && !x11::hasState(*m_atoms, *window, fullScreenState))
            return false;
        x11::setTransientFor(*window, m_leader);
        return true;
    });
    if (m_following.empty())
        m_followLook.stop();
}

void FullScreenWindowGroup::lead(QWidget& window)
{
    std::erase_if(m_following, [&](const Following& following) { return following.window == &window; });
    window.setProperty(followerMark, false);
    m_setListed(window, true);
    x11::setTransientFor(window, nullptr);
}

// A follower the window manager did not make full screen is asked again once it no longer
// follows; a window already full screen stays as it is.
void FullScreenWindowGroup::askFullScreenAgain(QWidget& window, ManagerRuns& managed)
{
    if (window.isVisible() && managed())
        x11::setStates(*m_atoms, window, {fullScreenState}, true);
}

// A window manager that keeps a full-screen window in the layer it had before it went full
// screen, once the window loses the keyboard, must see it mapped above the others first (it
// already covers its screen), and full screen only afterwards; mapped full screen straight away,
// it would fall to the ordinary layer under the desktop's panels. Without one, the window is
// full screen from the start.
void FullScreenWindowGroup::mapThenFillScreen(QWidget& window, ManagerRuns& managed)
{
    const Qt::WindowStates others = window.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (!window.isVisible() && managed()) {
        window.setWindowState(others & ~Qt::WindowFullScreen);
        window.setVisible(true);
    }
    window.setWindowState(others | Qt::WindowFullScreen);
    window.setVisible(true);
}

QWidget* FullScreenWindowGroup::leader() const
{
    QWidget* window = m_leader.data();
    return window != nullptr && window->isVisible() ? window : nullptr;
}

bool FullScreenWindowGroup::activateLeader()
{
    QWidget* window = leader();
    if (!window)
        return false;
    window->raise();
    window->activateWindow();
    return true;
}

bool FullScreenWindowGroup::eventFilter(QObject* watched, QEvent* event)
{
    // Once the hide has settled: a whole group goes down window by window.
    if (event->type() == QEvent::Hide && watched == m_leader)
        QMetaObject::invokeMethod(this, [this] { regroup(); }, Qt::QueuedConnection);
    if (event->type() == QEvent::Hide)
        QMetaObject::invokeMethod(this, [this] { m_popUps.refresh(); }, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

// The leader went while others stay up: the first of them leads in its place. It is given the
// keyboard when the program asks, or once the keyboard lands where the group hides it.
void FullScreenWindowGroup::regroup()
{
    const std::vector<QWidget*> windows = shown();
    m_windows.assign(windows.begin(), windows.end());
    if (leader() || windows.empty())
        return;
    QWidget& next = *windows.front();
    m_leader = &next;
    lead(next);
    ManagerRuns managed(*m_atoms);
    askFullScreenAgain(next, managed);
    for (QWidget* window : windows) {
        if (window != &next)
            followOnceFullScreen(*window, managed);
    }
}

std::vector<QWidget*> FullScreenWindowGroup::shown() const
{
    std::vector<QWidget*> windows;
    for (const auto& entry : m_windows) {
        if (QWidget* window = entry.data(); window != nullptr && window->isVisible())
            windows.push_back(window);
    }
    return windows;
}

// Whether the focus went where the group hides it from view.
bool FullScreenWindowGroup::covers(const QWindow* focus) const
{
    const std::vector<QWidget*> windows = shown();
    const auto coversScreen = [&](const QScreen* screen) {
        return std::any_of(windows.begin(), windows.end(), [&](const QWidget* window) { return window->screen() == screen; });
    };
    if (!focus) {
        // Another program, or nothing: only where nothing of the desktop is left to use.
        const auto screens = QGuiApplication::screens();
        return std::all_of(screens.begin(), screens.end(), coversScreen);
    }
    return coversScreen(focus->screen()) ||
           std::any_of(windows.begin(), windows.end(), [&](const QWidget* window) { return window->windowHandle() == focus; });
}

void FullScreenWindowGroup::keepKeyboard(QWindow* focus)
{
    const QWidget* window = leader();
    if (!window || focus == window->windowHandle() || !covers(focus))
        return;
    // After the window system has finished moving the focus.
    QMetaObject::invokeMethod(
        this,
        [this] {
            QWidget* now = leader();
            QWindow* focused = QGuiApplication::focusWindow();
            if (now && focused != now->windowHandle() && covers(focused))
                activateLeader();
        },
        Qt::QueuedConnection);
}

} // namespace platform
