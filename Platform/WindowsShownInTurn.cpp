#include "Platform/WindowsShownInTurn.h"

#include "Platform/FullScreenWindowGroup.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace platform {

namespace {
constexpr int lookMilliseconds = 4;
// A window that never comes up (a window manager keeping it on another workspace) holds the
// others back for no longer than this many looks.
constexpr int mostLooks = 75;
// A window manager that refuses the leader the keyboard holds the others back no longer than
// this. At login GNOME Shell gives it only once its overview has gone, a second or more later.
constexpr auto keyboardAtLatest = std::chrono::seconds(3);
constexpr auto keyboardAskedAgainAfter = std::chrono::milliseconds(100);

bool drawn(const QWidget* window)
{
    if (!window || !window->isVisible())
        return true;
    // Exposed is drawn: the toolkit paints a widget's window as it handles its expose, a turn
    // before this looks.
    const QWindow* handle = window->windowHandle();
    return handle && handle->isExposed();
}

qint64 area(const QWidget* window)
{
    return window ? static_cast<qint64>(window->width()) * window->height() : 0;
}
} // namespace

WindowsShownInTurn::WindowsShownInTurn()
{
    QObject::connect(&m_look, &QTimer::timeout, [this] { look(); });
}

void WindowsShownInTurn::ask(QWidget& window, std::function<void()> show, bool leads)
{
    const auto waiting = std::find_if(m_asked.begin(), m_asked.end(), [&](const Asked& asked) { return asked.window == &window; });
    if (waiting != m_asked.end()) {
        waiting->show = std::move(show);
        waiting->leads = waiting->leads || leads;
    } else {
        m_asked.push_back({&window, std::move(show), leads});
    }
    // At a later turn, so that the windows asked for in this one are all there to choose from.
    if (!m_look.isActive())
        m_look.start(0);
}

void WindowsShownInTurn::forget(const QWidget& window)
{
    std::erase_if(m_asked, [&](const Asked& asked) { return asked.window == &window; });
    if (m_drawing == &window) {
        m_drawing = nullptr;
        m_catchUp.reset();
    }
}

void WindowsShownInTurn::look()
{
    if (m_drawing && waiting()) {
        // Waiting on the server or the window manager: looked at again soon, never spun on.
        m_look.setInterval(lookMilliseconds);
        return;
    }
    m_drawing = nullptr;
    m_catchUp.reset();
    std::erase_if(m_asked, [](const Asked& asked) { return !asked.window; });
    if (m_asked.empty()) {
        m_look.stop();
        return;
    }
    const auto smallest = std::min_element(m_asked.begin(), m_asked.end(), [](const Asked& one, const Asked& other) {
        if (one.leads != other.leads)
            return one.leads;
        return area(one.window.data()) < area(other.window.data());
    });
    Asked next = std::move(*smallest);
    m_asked.erase(smallest);
    m_drawing = next.window;
    m_looks = 0;
    // The next turn may find it drawn already (offscreen, or a server with nothing else to do).
    m_look.setInterval(0);
    next.show();
    m_keyboardBy.reset();
    m_active.reset();
    if (x11::available() && next.window && FullScreenWindowGroup::shared().leader() == next.window.data()) {
        m_keyboardBy = std::chrono::steady_clock::now() + keyboardAtLatest;
        m_managed = x11::windowManagerRuns(m_atoms);
    }
}

bool WindowsShownInTurn::waiting()
{
    if (++m_looks < mostLooks) {
        if (!m_catchUp && drawn(m_drawing.data()))
            m_catchUp = std::make_unique<x11::ServerCatchUp>();
        if (!m_catchUp || !m_catchUp->caughtUp())
            return true;
    }
    return m_keyboardBy && std::chrono::steady_clock::now() < *m_keyboardBy && !leaderHoldsKeyboard();
}

bool WindowsShownInTurn::leaderHoldsKeyboard()
{
    const QWidget* window = m_drawing.data();
    if (!window || !window->isVisible())
        return true;
    // Without a window manager the toolkit gives it the keyboard itself; with one, the toolkit
    // may hear of it before the window manager has taken the request.
    if (!m_managed)
        return window->windowHandle() && QGuiApplication::focusWindow() == window->windowHandle();
    if (!m_active)
        m_active = std::make_unique<x11::ActiveWindow>(m_atoms);
    const auto named = m_active->named();
    if (!named)
        return false;
    m_active.reset();
    if (*named == window->internalWinId())
        return true;
    // The toolkit asks for the keyboard as the window is mapped, which mutter may take before it
    // shows the window, or the program's own window may have taken it since: asked again, now
    // that the window is drawn.
    const auto now = std::chrono::steady_clock::now();
    if (now - m_keyboardAsked >= keyboardAskedAgainAfter) {
        m_keyboardAsked = now;
        FullScreenWindowGroup::shared().activateLeader();
    }
    return false;
}

} // namespace platform
