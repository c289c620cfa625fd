#include "Platform/WindowHints.h"

#include "Platform/FullScreenWindowGroup.h"
#include "Platform/Log.h"
#include "Platform/WaylandIdleInhibitor.h"
#include "Platform/X11Window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace platform {

namespace {
std::shared_ptr<WindowHints>& currentHints()
{
    static std::shared_ptr<WindowHints> hints = std::make_shared<DesktopWindowHints>();
    return hints;
}

void setStaysOnTop(QWidget& window)
{
    if (window.windowFlags() & Qt::WindowStaysOnTopHint)
        return;
    // Changing the flags of a shown window hides it.
    const bool shown = window.isVisible();
    window.setWindowFlags(window.windowFlags() | Qt::WindowStaysOnTopHint);
    if (shown)
        window.show();
}

// The window manager reads a withdrawn window's wishes when it maps it, and hears a shown one's.
void makeSticky(x11::Atoms& atoms, QWidget& window)
{
    // A window manager that keeps a full-screen window above its panels only while it holds the
    // keyboard would otherwise let them over the wall at any click beside it.
    x11::setAboveDocks(atoms, window);
    if (!x11::setStates(atoms, window, {"_NET_WM_STATE_STICKY"}, true)) {
        Logger("windows").error("The X server refused the window state atoms; windows stay on one workspace");
        return;
    }
    x11::setOnEveryDesktop(atoms, window);
}

// Where X screens are separate (no Xinerama), moving a window to another screen makes Qt
// create its X window afresh, without our properties: the mark has them set again.
constexpr const char* stickyMark = "platform.windowHints.sticky";

void coverScreen(const std::shared_ptr<x11::Atoms>& atoms, QWidget& window, QScreen& screen)
{
    window.setScreen(&screen);
    if (window.property(stickyMark).toBool())
        makeSticky(*atoms, window);
    window.setGeometry(screen.geometry());
    FullScreenWindowGroup::shared().show(
        window, [](QWidget& shown, bool listed) { WindowHints::current().setListed(shown, listed); }, atoms);
}
} // namespace

WindowHints& WindowHints::current() { return *currentHints(); }

std::shared_ptr<WindowHints> WindowHints::currentShared() { return currentHints(); }

void WindowHints::setCurrent(std::shared_ptr<WindowHints> hints)
{
    currentHints() = hints ? std::move(hints) : std::make_shared<DesktopWindowHints>();
}

DesktopWindowHints::DesktopWindowHints() : m_atoms(std::make_shared<x11::Atoms>()) {}

DesktopWindowHints::~DesktopWindowHints() = default;

void DesktopWindowHints::keepAboveOnEveryWorkspace(QWidget& window)
{
    setStaysOnTop(window);
    window.setProperty(stickyMark, true);
    makeSticky(*m_atoms, window);
    // These are the windows of a show: a compositor that idles by itself is kept from it
    // through them while the display is held awake.
    if (auto* idle = WaylandIdleInhibitor::shared())
        idle->track(window);
}

void DesktopWindowHints::showFullScreenOn(QWidget& window, QScreen& screen) { coverScreen(m_atoms, window, screen); }

void DesktopWindowHints::setListed(QWidget& window, bool listed)
{
    x11::setStates(*m_atoms, window, {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}, !listed);
}

FakeWindowHints::FakeWindowHints() : m_atoms(std::make_shared<x11::Atoms>()) {}

FakeWindowHints::~FakeWindowHints() = default;

void FakeWindowHints::keepAboveOnEveryWorkspace(QWidget& window)
{
    setStaysOnTop(window);
    keptAbove.push_back(&window);
}

void FakeWindowHints::showFullScreenOn(QWidget& window, QScreen& screen)
{
    coverScreen(m_atoms, window, screen);
    shownFullScreen.push_back(&window);
}

void FakeWindowHints::setListed(QWidget& window, bool listed)
{
    std::erase(unlisted, &window);
    if (!listed)
        unlisted.push_back(&window);
}

} // namespace platform
