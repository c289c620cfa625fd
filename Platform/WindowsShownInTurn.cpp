#include "Platform/WindowsShownInTurn.h"

#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace platform {

namespace {
constexpr int lookMilliseconds = 4;
// A window that never comes up (a window manager keeping it on another workspace) holds the
// others back for no longer than this many looks.
constexpr int mostLooks = 75;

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

void WindowsShownInTurn::ask(QWidget& window, std::function<void()> show)
{
    const auto waiting = std::find_if(m_asked.begin(), m_asked.end(), [&](const Asked& asked) { return asked.window == &window; });
    if (waiting != m_asked.end())
        waiting->show = std::move(show);
    else
        m_asked.push_back({&window, std::move(show)});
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
    if (m_drawing) {
        if (++m_looks < mostLooks) {
            if (!m_catchUp && drawn(m_drawing.data()))
                m_catchUp = std::make_unique<x11::ServerCatchUp>();
            if (!m_catchUp || !m_catchUp->caughtUp()) {
                // Waiting on the server: looked at again soon, never spun on.
                m_look.setInterval(lookMilliseconds);
                return;
            }
        }
        m_drawing = nullptr;
        m_catchUp.reset();
    }
    std::erase_if(m_asked, [](const Asked& asked) { return !asked.window; });
    if (m_asked.empty()) {
        m_look.stop();
        return;
    }
    const auto smallest = std::min_element(m_asked.begin(), m_asked.end(), [](const Asked& one, const Asked& other) {
        return area(one.window.data()) < area(other.window.data());
    });
    Asked next = std::move(*smallest);
    m_asked.erase(smallest);
    m_drawing = next.window;
    m_looks = 0;
    // The next turn may find it drawn already (offscreen, or a server with nothing else to do).
    m_look.setInterval(0);
    next.show();
}

} // namespace platform
