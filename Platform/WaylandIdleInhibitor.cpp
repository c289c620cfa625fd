/*
 * Keeps a Wayland compositor from blanking the screens by holding an idle inhibitor on the surface
 * of each tracked window that is on screen, for as long as somebody has asked for it. shared()
 * finds the compositor's manager object once and offers the resulting object to
 * LiveDisplaySleepInhibitor. track() adds windows, take() and giveBack() count the requests, and
 * eventFilter() follows surfaces as they come and go. These paths meet in refresh(), which brings
 * one window's inhibitor in line with the count and the current surface.
 */
#include "Platform/WaylandIdleInhibitor.h"

#include "Platform/Log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include "idle-inhibit-unstable-v1-client-protocol.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {
const Logger& log()
{
    static const Logger logger("power");
    return logger;
}

// Called for each global the compositor advertises. data is the address of shared()'s local
// manager pointer, which stays null unless the idle inhibition interface turns up; version 1 is
// requested.
void announce(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    if (std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0) {
        *static_cast<zwp_idle_inhibit_manager_v1**>(data) = static_cast<zwp_idle_inhibit_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
    }
}
// Empty but required: libwayland needs a function for every event of the listener.
void withdraw(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registryListener{announce, withdraw};

// A QWindow has no platform window until it is created, and so no surface to ask for; null then
// means there is nothing to inhibit on.
wl_surface* surfaceOf(QWindow& window)
{
    if (!window.handle())
        return nullptr;
    return static_cast<wl_surface*>(
        QGuiApplication::platformNativeInterface()->nativeResourceForWindow("surface", &window));
}
} // namespace

// Asked on a queue of our own, so that the answer is read here and not by Qt's dispatch of the
// display's events. Asked once: a compositor that lacks the protocol does not gain it later.
WaylandIdleInhibitor* WaylandIdleInhibitor::shared()
{
    // The QPointer turns null when the application deletes the object, so a late caller gets null
    // and not a dangling pointer.
    static QPointer<WaylandIdleInhibitor> shared;
    static bool asked = false;
    if (asked || !qGuiApp)
        return shared;
    // Set before the checks below, so a failed attempt is final too. A call made before the
    // application object exists returns earlier and leaves the question open.
    asked = true;
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return nullptr;
    auto* display = static_cast<wl_display*>(
        QGuiApplication::platformNativeInterface()->nativeResourceForIntegration("wl_display"));
    if (!display)
        return nullptr;
    wl_event_queue* queue = wl_display_create_queue(display);
    // The queue is set on a wrapper because setting it on the display itself would redirect Qt's
    // events. The registry made through the wrapper starts out on our queue, so no event of its
    // can slip to Qt's first.
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    zwp_idle_inhibit_manager_v1* manager = nullptr;
    wl_registry_add_listener(registry, &registryListener, &manager);
    // Blocks until the compositor has answered, by which time announce() has run for the globals
    // that exist and manager is final.
    wl_display_roundtrip_queue(display, queue);
    wl_registry_destroy(registry);
    if (!manager) {
        log().info("The Wayland compositor has no idle inhibition; it may blank the screens during a show");
        // Destroyed only on this path: a bound manager inherits the registry's queue, which
        // therefore has to outlive this function.
        wl_event_queue_destroy(queue);
        return nullptr;
    }
    // The application's child: it goes when the application does, before the display is gone.
    shared = new WaylandIdleInhibitor(display, manager);
    shared->setParent(qGuiApp);
    LiveDisplaySleepInhibitor::offerWindowRoute(shared);
    return shared;
}

WaylandIdleInhibitor::WaylandIdleInhibitor(wl_display* display, zwp_idle_inhibit_manager_v1* manager)
    : m_display(display),
      m_manager(manager)
{
}

// Deleted with the application, whose display connection has closed by then and with it every
// object made on it: only the offer is taken back.
WaylandIdleInhibitor::~WaylandIdleInhibitor() { LiveDisplaySleepInhibitor::offerWindowRoute(nullptr); }

// Tracking a window twice only refreshes it, so there is one entry and one destroyed connection
// per widget. A widget not yet shown may have no QWindow; its Show event attaches one later.
void WaylandIdleInhibitor::track(QWidget& window)
{
    const auto known = std::find_if(m_tracked.begin(), m_tracked.end(),
                                    [&](const Tracked& tracked) { return tracked.widget == &window; });
    if (known != m_tracked.end()) {
        refresh(*known);
        return;
    }
    m_tracked.push_back({&window, nullptr, nullptr, nullptr});
    window.installEventFilter(this);
    // The dead widget's entry is recognised by its null pointer. The inhibitor is dropped before
    // the entry is erased, since the entry holds the only pointer to it.
    connect(&window, &QObject::destroyed, this, [this] {
        for (Tracked& tracked : m_tracked) {
            if (!tracked.widget)
                drop(tracked);
        }
        std::erase_if(m_tracked, [](const Tracked& tracked) { return !tracked.widget; });
    });
    attachWindow(m_tracked.back());
    refresh(m_tracked.back());
}

// Requests are counted: two takes and two give-backs run 0, 1, 2, 1, 0, and only the first and
// last step touch the inhibitors. The answer is true even with no window on screen, because
// refresh() inhibits a window that appears while the count is above 0.
bool WaylandIdleInhibitor::take()
{
    if (m_takes++ == 0)
        refreshAll();
    return true;
}

// A surplus call at 0 changes nothing, so the count cannot go negative.
void WaylandIdleInhibitor::giveBack()
{
    if (m_takes > 0 && --m_takes == 0)
        refreshAll();
}

int WaylandIdleInhibitor::inhibitingSurfaces() const
{
    return static_cast<int>(std::count_if(m_tracked.begin(), m_tracked.end(),
                                          [](const Tracked& tracked) { return tracked.inhibitor != nullptr; }));
}

// Qt gives a window a new surface each time it is shown and takes it away when it is hidden.
bool WaylandIdleInhibitor::eventFilter(QObject* watched, QEvent* event)
{
    // Events are only observed and continue to their target. An inhibitor has to go before its
    // surface does, hence the drop on SurfaceAboutToBeDestroyed; the next Expose or Show creates a
    // fresh one.
    const auto type = event->type();
    for (Tracked& tracked : m_tracked) {
        if (watched == tracked.widget && (type == QEvent::Show || type == QEvent::WinIdChange)) {
            attachWindow(tracked);
            refresh(tracked);
        } else if (watched == tracked.window) {
            if (type == QEvent::PlatformSurface
                && static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType()
                       == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
                drop(tracked);
            else if (type == QEvent::Expose || type == QEvent::Hide || type == QEvent::Show)
                refresh(tracked);
        }
    }
    return QObject::eventFilter(watched, event);
}

// Does nothing for an unchanged window. Otherwise the old inhibitor goes first, as it belongs to
// the previous window's surface.
void WaylandIdleInhibitor::attachWindow(Tracked& tracked)
{
    QWindow* window = tracked.widget ? tracked.widget->windowHandle() : nullptr;
    if (window == tracked.window)
        return;
    drop(tracked);
    tracked.window = window;
    if (window)
        window->installEventFilter(this);
}

// Safe to repeat, since it acts only on a difference. With a request held and the surface changing
// from A to B, the first step drops A's inhibitor and the second creates B's; when the window is
// hidden, surface is null and only the drop happens.
void WaylandIdleInhibitor::refresh(Tracked& tracked)
{
    QWindow* window = tracked.window;
    wl_surface* surface = window && window->isVisible() && window->isExposed() ? surfaceOf(*window) : nullptr;
    if (tracked.inhibitor && (m_takes == 0 || surface != tracked.surface))
        drop(tracked);
    if (m_takes > 0 && surface && !tracked.inhibitor) {
        tracked.inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(m_manager, surface);
        tracked.surface = surface;
        // Requests wait in the client's buffer; flushing sends this one now and not at Qt's next
        // flush.
        wl_display_flush(m_display);
    }
}

void WaylandIdleInhibitor::refreshAll()
{
    for (Tracked& tracked : m_tracked)
        refresh(tracked);
}

// Does nothing without an inhibitor, so callers need not check. Clearing both pointers lets
// refresh() create a new one later.
void WaylandIdleInhibitor::drop(Tracked& tracked)
{
    if (!tracked.inhibitor)
        return;
    zwp_idle_inhibitor_v1_destroy(tracked.inhibitor);
    wl_display_flush(m_display);
    tracked.inhibitor = nullptr;
    tracked.surface = nullptr;
}

} // namespace platform
