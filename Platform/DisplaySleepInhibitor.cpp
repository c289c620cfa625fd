#include "Platform/DisplaySleepInhibitor.h"

#include "Platform/Log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <xcb/dpms.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace platform {

namespace {
std::shared_ptr<DisplaySleepInhibitor>& currentInhibitor()
{
    static std::shared_ptr<DisplaySleepInhibitor> inhibitor = std::make_shared<LiveDisplaySleepInhibitor>();
    return inhibitor;
}

const Logger& powerLog()
{
    static const Logger log("power");
    return log;
}

struct BusService {
    QString service;
    QString path;
    QString interface;
    QString release;
};
const BusService screenSaver{QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                             QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("UnInhibit")};
const BusService sessionManager{QStringLiteral("org.gnome.SessionManager"), QStringLiteral("/org/gnome/SessionManager"),
                                QStringLiteral("org.gnome.SessionManager"), QStringLiteral("Uninhibit")};

bool available(const BusService& bus)
{
    const auto connection = QDBusConnection::sessionBus();
    if (!connection.isConnected() || !connection.interface())
        return false;
    return connection.interface()->isServiceRegistered(bus.service).value();
}

QString applicationName()
{
    return QCoreApplication::applicationName().isEmpty() ? QStringLiteral("DisplayEngine")
                                                          : QCoreApplication::applicationName();
}

// The offered window route and the live inhibitors whose routes are taken, which take it too.
struct WindowRouteSlot {
    WindowWakeRoute* route = nullptr;
    std::set<LiveDisplaySleepInhibitor*> holding;
};
WindowRouteSlot& windowRouteSlot()
{
    static WindowRouteSlot slot;
    return slot;
}

std::optional<std::uint32_t> call(const BusService& bus, QDBusMessage message)
{
    const QDBusReply<uint> reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 2000);
    if (reply.isValid())
        return reply.value();
    powerLog().error(bus.service.toStdString() + " refused to inhibit: " + reply.error().message().toStdString());
    return std::nullopt;
}
} // namespace

// Our own connection: the screen saver's suspension belongs to the client that asked and ends
// with it, so it is held open exactly as long as the routes are taken.
struct LiveDisplaySleepInhibitor::XServer {
    xcb_connection_t* connection = nullptr;

    XServer()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return;
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            connection = nullptr;
        }
    }
    ~XServer()
    {
        if (connection)
            xcb_disconnect(connection);
    }
    bool has(xcb_extension_t& extension) const
    {
        const xcb_query_extension_reply_t* data = connection ? xcb_get_extension_data(connection, &extension) : nullptr;
        return data && data->present;
    }
    bool suspendSaver(bool suspend)
    {
        if (!has(xcb_screensaver_id))
            return false;
        std::free(xcb_screensaver_query_version_reply(connection, xcb_screensaver_query_version(connection, 1, 1), nullptr));
        const auto cookie = xcb_screensaver_suspend_checked(connection, suspend ? 1 : 0);
        xcb_generic_error_t* error = xcb_request_check(connection, cookie);
        std::free(error);
        return error == nullptr;
    }
    bool powerSavingOn()
    {
        if (!has(xcb_dpms_id))
            return false;
        xcb_dpms_info_reply_t* info = xcb_dpms_info_reply(connection, xcb_dpms_info(connection), nullptr);
        const bool on = info && info->state;
        std::free(info);
        return on;
    }
    void setPowerSaving(bool on)
    {
        const auto cookie = on ? xcb_dpms_enable_checked(connection) : xcb_dpms_disable_checked(connection);
        std::free(xcb_request_check(connection, cookie));
    }
};

DisplaySleepInhibitor& DisplaySleepInhibitor::current() { return *currentInhibitor(); }

void DisplaySleepInhibitor::setCurrent(std::shared_ptr<DisplaySleepInhibitor> inhibitor)
{
    currentInhibitor() = inhibitor ? std::move(inhibitor) : std::make_shared<LiveDisplaySleepInhibitor>();
}

LiveDisplaySleepInhibitor::LiveDisplaySleepInhibitor() = default;

void LiveDisplaySleepInhibitor::offerWindowRoute(WindowWakeRoute* route)
{
    auto& slot = windowRouteSlot();
    // A route that withdraws gives back nothing: it has already let go of what it held.
    for (LiveDisplaySleepInhibitor* inhibitor : slot.holding)
        inhibitor->m_routes.windowRouteTaken = false;
    slot.route = route;
    if (route) {
        for (LiveDisplaySleepInhibitor* inhibitor : slot.holding)
            inhibitor->m_routes.windowRouteTaken = route->take();
    }
}

// Power saving is the server's, not ours: it must not stay off after the program ends.
LiveDisplaySleepInhibitor::~LiveDisplaySleepInhibitor()
{
    if (!m_held.empty())
        giveRoutesBack();
}

std::optional<std::uint32_t> LiveDisplaySleepInhibitor::inhibit(const std::string& reason)
{
    if (m_held.empty())
        takeRoutes(reason);
    const std::uint32_t identifier = m_next++;
    m_held.insert(identifier);
    return identifier;
}

void LiveDisplaySleepInhibitor::release(std::uint32_t identifier)
{
    if (m_held.erase(identifier) != 0 && m_held.empty())
        giveRoutesBack();
}

void LiveDisplaySleepInhibitor::takeRoutes(const std::string& reason)
{
    const QString why = QString::fromStdString(reason);
    if (available(screenSaver)) {
        auto message = QDBusMessage::createMethodCall(screenSaver.service, screenSaver.path, screenSaver.interface,
                                                      QStringLiteral("Inhibit"));
        message << applicationName() << why;
        m_routes.screenSaverCookie = call(screenSaver, message);
    }
    if (available(sessionManager)) {
        constexpr uint inhibitIdle = 8;
        auto message = QDBusMessage::createMethodCall(sessionManager.service, sessionManager.path,
                                                      sessionManager.interface, QStringLiteral("Inhibit"));
        message << applicationName() << uint(0) << why << inhibitIdle;
        m_routes.sessionManagerCookie = call(sessionManager, message);
    }
    if (!m_x)
        m_x = std::make_unique<XServer>();
    m_routes.xSaverSuspended = m_x->suspendSaver(true);
    if (m_x->powerSavingOn()) {
        m_x->setPowerSaving(false);
        m_routes.xPowerSavingTurnedOff = !m_x->powerSavingOn();
    }
    auto& slot = windowRouteSlot();
    slot.holding.insert(this);
    if (slot.route)
        m_routes.windowRouteTaken = slot.route->take();
    if (!m_routes.screenSaverCookie && !m_routes.sessionManagerCookie && !m_routes.xSaverSuspended
        && !m_routes.windowRouteTaken)
        powerLog().error("No way to keep the display awake: no screen saver service, session manager, X server "
                         "or compositor that keeps the screen on");
}

void LiveDisplaySleepInhibitor::giveRoutesBack()
{
    const auto release = [](const BusService& bus, std::optional<std::uint32_t>& cookie) {
        if (!cookie)
            return;
        auto message = QDBusMessage::createMethodCall(bus.service, bus.path, bus.interface, bus.release);
        message << *cookie;
        QDBusConnection::sessionBus().call(message, QDBus::NoBlock);
        cookie.reset();
    };
    release(screenSaver, m_routes.screenSaverCookie);
    release(sessionManager, m_routes.sessionManagerCookie);
    if (m_x && m_routes.xSaverSuspended)
        m_x->suspendSaver(false);
    if (m_x && m_routes.xPowerSavingTurnedOff)
        m_x->setPowerSaving(true);
    m_routes.xSaverSuspended = false;
    m_routes.xPowerSavingTurnedOff = false;
    auto& slot = windowRouteSlot();
    slot.holding.erase(this);
    if (slot.route && m_routes.windowRouteTaken)
        slot.route->giveBack();
    m_routes.windowRouteTaken = false;
}

std::optional<std::uint32_t> FakeDisplaySleepInhibitor::inhibit(const std::string& reason)
{
    ++inhibitCalls;
    lastReason = reason;
    if (failNext) {
        failNext = false;
        return std::nullopt;
    }
    const std::uint32_t identifier = m_next++;
    held.insert(identifier);
    return identifier;
}

void FakeDisplaySleepInhibitor::release(std::uint32_t identifier)
{
    ++releaseCalls;
    held.erase(identifier);
}

} // namespace platform
