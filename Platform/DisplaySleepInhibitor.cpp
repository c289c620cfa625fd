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

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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
    bool watchingQuit = false;
    bool releasedOverTheBus = false;
};
// Never destroyed: a hold still in force at exit is given back by the inhibitor's destructor,
// which the exit handlers may run after they would have destroyed a static slot.
WindowRouteSlot& windowRouteSlot()
{
    static auto* slot = new WindowRouteSlot;
    return *slot;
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

namespace {
// Our own connection: the screen saver's suspension belongs to the client that asked and ends
// with it, so it is held open exactly as long as the routes are taken.
class XcbScreenPower final : public XScreenPower {
public:
    XcbScreenPower()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return;
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection)) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
        }
    }
    ~XcbScreenPower() override
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    bool suspendSaver(bool suspend) override
    {
        if (!has(xcb_screensaver_id))
            return false;
        std::free(xcb_screensaver_query_version_reply(m_connection, xcb_screensaver_query_version(m_connection, 1, 1), nullptr));
        const auto cookie = xcb_screensaver_suspend_checked(m_connection, suspend ? 1 : 0);
        xcb_generic_error_t* error = xcb_request_check(m_connection, cookie);
        std::free(error);
        return error == nullptr;
    }
    bool powerSavingOn() override
    {
        if (!has(xcb_dpms_id))
            return false;
        xcb_dpms_info_reply_t* info = xcb_dpms_info_reply(m_connection, xcb_dpms_info(m_connection), nullptr);
        const bool on = info && info->state;
        std::free(info);
        return on;
    }
    void setPowerSaving(bool on) override
    {
        if (!has(xcb_dpms_id))
            return;
        const auto cookie = on ? xcb_dpms_enable_checked(m_connection) : xcb_dpms_disable_checked(m_connection);
        std::free(xcb_request_check(m_connection, cookie));
    }

private:
    bool has(xcb_extension_t& extension) const
    {
        const xcb_query_extension_reply_t* data = m_connection ? xcb_get_extension_data(m_connection, &extension) : nullptr;
        return data && data->present;
    }

    xcb_connection_t* m_connection = nullptr;
};

// The power record's folder: "was-on" while power saving that was on is kept off, and one
// "holder-*" file per holder, locked by it while it holds. A lock ends with its process,
// however that ends, so a holder whose file can be locked is gone.
class PowerRecord {
public:
    // Made only to note power saving turned off: otherwise nothing is left in the runtime folder.
    PowerRecord(std::filesystem::path folder, bool make) : m_folder(std::move(folder))
    {
        if (m_folder.empty())
            return;
        std::error_code error;
        if (make)
            std::filesystem::create_directories(m_folder, error);
        m_folderLock = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Holders of other processes change the folder too.
        if (m_folderLock >= 0)
            ::flock(m_folderLock, LOCK_EX);
    }
    ~PowerRecord()
    {
        if (m_folderLock >= 0)
            ::close(m_folderLock);
    }
    PowerRecord(const PowerRecord&) = delete;
    PowerRecord& operator=(const PowerRecord&) = delete;

    bool usable() const { return m_folderLock >= 0; }
    bool wasOn() const
    {
        std::error_code error;
        return std::filesystem::exists(wasOnFile(), error);
    }
    void setWasOn(bool wasOn) const
    {
        if (wasOn) {
            const int file = ::open(wasOnFile().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (file >= 0) {
                ::fsync(file);
                ::close(file);
            }
        } else {
            ::unlink(wasOnFile().c_str());
        }
    }
    // Answers the holder's locked file, or -1.
    int addHolder(std::uint64_t serial) const
    {
        const auto file = m_folder / ("holder-" + std::to_string(::getpid()) + "-" + std::to_string(serial));
        const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (descriptor >= 0 && ::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            ::close(descriptor);
            return -1;
        }
        return descriptor;
    }
    void removeHolder(int descriptor, std::uint64_t serial) const
    {
        const auto file = m_folder / ("holder-" + std::to_string(::getpid()) + "-" + std::to_string(serial));
        ::unlink(file.c_str());
        ::close(descriptor);
    }
    // Clears away the files of holders that are gone and says whether any is left.
    bool anyHolderAlive() const
    {
        bool alive = false;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder, error)) {
            if (!entry.path().filename().string().starts_with("holder-"))
                continue;
            const int descriptor = ::open(entry.path().c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
            if (descriptor < 0)
                continue;
            if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
                ::unlink(entry.path().c_str());
            else
                alive = true;
            ::close(descriptor);
        }
        return alive;
    }

private:
    std::filesystem::path wasOnFile() const { return m_folder / "was-on"; }

public:
    // The folder and the one that holds every display's go once nothing is noted in them.
    void removeIfEmpty() const
    {
        std::error_code error;
        if (std::filesystem::remove(m_folder, error))
            std::filesystem::remove(m_folder.parent_path(), error);
    }

private:

    std::filesystem::path m_folder;
    int m_folderLock = -1;
};

std::uint64_t nextHolderSerial()
{
    static std::atomic<std::uint64_t> serial{0};
    return ++serial;
}
} // namespace

LiveDisplaySleepInhibitor::Server LiveDisplaySleepInhibitor::displayServer()
{
    std::filesystem::path runtime;
    if (const char* folder = std::getenv("XDG_RUNTIME_DIR"); folder && *folder == '/')
        runtime = folder;
    else
        runtime = std::filesystem::temp_directory_path() / ("orvella-" + std::to_string(::getuid()));
    std::string display = qEnvironmentVariable("DISPLAY").toStdString();
    if (display.empty())
        return {[] { return std::make_unique<XcbScreenPower>(); }, {}};
    for (char& character : display) {
        if (!std::isalnum(static_cast<unsigned char>(character)) && character != '.' && character != '-')
            character = '_';
    }
    return {[] { return std::make_unique<XcbScreenPower>(); }, runtime / "orvella-power-saving" / display};
}

DisplaySleepInhibitor& DisplaySleepInhibitor::current() { return *currentInhibitor(); }

void DisplaySleepInhibitor::setCurrent(std::shared_ptr<DisplaySleepInhibitor> inhibitor)
{
    currentInhibitor() = inhibitor ? std::move(inhibitor) : std::make_shared<LiveDisplaySleepInhibitor>();
}

// A holder that ended without giving power saving back left its note: this start gives it back.
LiveDisplaySleepInhibitor::LiveDisplaySleepInhibitor(Server server) : m_server(std::move(server))
{
    std::error_code error;
    if (m_server.powerRecord.empty() || !std::filesystem::exists(m_server.powerRecord / "was-on", error))
        return;
    const PowerRecord record(m_server.powerRecord, false);
    if (!record.usable() || !record.wasOn() || record.anyHolderAlive())
        return;
    if (!x().powerSavingOn())
        x().setPowerSaving(true);
    record.setWasOn(false);
    record.removeIfEmpty();
    powerLog().info("Display power saving turned back on: a run that ended without giving it back had it off");
}

XScreenPower& LiveDisplaySleepInhibitor::x()
{
    if (!m_x)
        m_x = m_server.connect ? m_server.connect() : std::make_unique<XcbScreenPower>();
    return *m_x;
}

void LiveDisplaySleepInhibitor::giveEveryRouteBack()
{
    const auto holding = windowRouteSlot().holding;
    for (LiveDisplaySleepInhibitor* inhibitor : holding)
        inhibitor->giveRoutesBack(true);
    // Releases sent earlier without waiting may still be queued: one answered call after them
    // means the bus has them before the process ends.
    if (windowRouteSlot().releasedOverTheBus) {
        const auto ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                         QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        QDBusConnection::sessionBus().call(ping, QDBus::Block, 1000);
    }
}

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
    m_routes.xSaverSuspended = x().suspendSaver(true);
    takePowerSaving();
    auto& slot = windowRouteSlot();
    slot.holding.insert(this);
    if (slot.route)
        m_routes.windowRouteTaken = slot.route->take();
    // A hold may outlast the event loop (the system ended the program with a show up); its
    // routes go back while the bus and the windows are still there.
    if (auto* application = QCoreApplication::instance(); application && !slot.watchingQuit) {
        slot.watchingQuit = true;
        QObject::connect(application, &QCoreApplication::aboutToQuit, application, &giveEveryRouteBack);
    }
    if (!m_routes.screenSaverCookie && !m_routes.sessionManagerCookie && !m_routes.xSaverSuspended
        && !m_routes.windowRouteTaken)
        powerLog().error("No way to keep the display awake: no screen saver service, session manager, X server "
                         "or compositor that keeps the screen on");
}

// Noted before it is turned off, so that no end leaves it off unnoted. Kept off already by a
// holder that is gone, it was the user's setting before that holder: this hold gives it back.
void LiveDisplaySleepInhibitor::takePowerSaving()
{
    const bool on = x().powerSavingOn();
    const PowerRecord record(m_server.powerRecord, on);
    if (!on && !(record.usable() && record.wasOn()))
        return;
    if (record.usable()) {
        m_powerSerial = nextHolderSerial();
        m_powerLock = record.addHolder(m_powerSerial);
        record.setWasOn(true);
    }
    if (on)
        x().setPowerSaving(false);
    m_routes.xPowerSavingTurnedOff = !x().powerSavingOn();
    if (!m_routes.xPowerSavingTurnedOff && m_powerLock >= 0)
        givePowerSavingBack();
}

// The last holder alive turns it back on.
void LiveDisplaySleepInhibitor::givePowerSavingBack()
{
    const PowerRecord record(m_server.powerRecord, false);
    if (m_powerLock >= 0)
        record.removeHolder(m_powerLock, m_powerSerial);
    m_powerLock = -1;
    if (record.usable() && record.anyHolderAlive())
        return;
    if (!x().powerSavingOn())
        x().setPowerSaving(true);
    record.setWasOn(false);
    record.removeIfEmpty();
}

void LiveDisplaySleepInhibitor::giveRoutesBack(bool ending)
{
    const auto release = [ending](const BusService& bus, std::optional<std::uint32_t>& cookie) {
        if (!cookie)
            return;
        auto message = QDBusMessage::createMethodCall(bus.service, bus.path, bus.interface, bus.release);
        message << *cookie;
        // A process about to end waits for the answer: a message still queued would be lost.
        QDBusConnection::sessionBus().call(message, ending ? QDBus::Block : QDBus::NoBlock, 1000);
        windowRouteSlot().releasedOverTheBus = true;
        cookie.reset();
    };
    release(screenSaver, m_routes.screenSaverCookie);
    release(sessionManager, m_routes.sessionManagerCookie);
    if (m_x && m_routes.xSaverSuspended)
        m_x->suspendSaver(false);
    if (m_routes.xPowerSavingTurnedOff)
        givePowerSavingBack();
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
