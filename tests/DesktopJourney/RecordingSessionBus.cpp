#include "DesktopJourney/RecordingSessionBus.h"

#include <QDBusConnection>

namespace desktop_testing {

namespace {

// QtDBus exports the slots under the interface named in Q_CLASSINFO, with the slot names and
// parameter types as the D-Bus methods, so renaming a slot or changing its signature changes what
// callers can reach.
class ScreenSaverStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    explicit ScreenSaverStandIn(RecordingSessionBus& bus) : m_bus(bus) {}

public slots:
    uint Inhibit(const QString& application, const QString&)
    {
        return m_bus.record({"ScreenSaver.Inhibit", application.toStdString(), 0, 0});
    }
    void UnInhibit(uint cookie) { m_bus.record({"ScreenSaver.UnInhibit", {}, cookie, 0}); }

private:
    RecordingSessionBus& m_bus;
};

class SessionManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")
public:
    explicit SessionManagerStandIn(RecordingSessionBus& bus) : m_bus(bus) {}

public slots:
    uint Inhibit(const QString& application, uint, const QString&, uint flags)
    {
        return m_bus.record({"SessionManager.Inhibit", application.toStdString(), 0, flags});
    }
    // Spelled with a small "i", unlike the screen saver's UnInhibit: D-Bus method names are
    // case-sensitive.
    void Uninhibit(uint cookie) { m_bus.record({"SessionManager.Uninhibit", {}, cookie, 0}); }

private:
    RecordingSessionBus& m_bus;
};

} // namespace

RecordingSessionBus::RecordingSessionBus()
{
    // A bus with nothing to start on demand: the system's session services (accessibility,
    // settings) would otherwise start on it and run beyond the journey.
    const QString config = QString::fromStdString((m_folder.path() / "bus.conf").string());
    testing_support::writeFile(m_folder.path() / "bus.conf", R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    // With --nofork the daemon stays this QProcess's own child, so the destructor's terminate and
    // kill reach it. --print-address=1 sends its address to standard output, where it is read
    // below.
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                                   QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted())
        return;
    testing_support::waitUntil([this] { return m_daemon.canReadLine(); }, std::chrono::seconds(10));
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    // On this return and the one above, m_connectionName is still empty, which tells the
    // destructor that there is no connection to take down.
    if (m_address.isEmpty())
        return;

    m_connectionName = QStringLiteral("stand-ins");
    QDBusConnection connection = QDBusConnection::connectToBus(m_address, m_connectionName);
    const auto serve = [&](std::unique_ptr<QObject> standIn, const QString& service, const QString& path) {
        // QtDBus runs an object's slots in the thread the object belongs to. The move is made here
        // because an object can only be pushed from its current thread; calls that arrive early
        // wait until m_thread starts.
        standIn->moveToThread(&m_thread);
        connection.registerObject(path, standIn.get(), QDBusConnection::ExportAllSlots);
        connection.registerService(service);
        // registerObject() takes no ownership, so m_standIns keeps the object alive until the
        // destructor has unregistered its path.
        m_standIns.push_back(std::move(standIn));
        m_services.push_back(service);
        m_paths.push_back(path);
    };
    serve(std::make_unique<ScreenSaverStandIn>(*this), QStringLiteral("org.freedesktop.ScreenSaver"),
          QStringLiteral("/org/freedesktop/ScreenSaver"));
    serve(std::make_unique<SessionManagerStandIn>(*this), QStringLiteral("org.gnome.SessionManager"),
          QStringLiteral("/org/gnome/SessionManager"));
    m_thread.start();
}

RecordingSessionBus::~RecordingSessionBus()
{
    // The stand-ins leave the connection while it is whole: deleted after it went, each one's
    // destruction reached the connection as its own thread tore it down, and that thread crashed.
    if (!m_connectionName.isEmpty()) {
        QDBusConnection connection(m_connectionName);
        for (const QString& service : m_services)
            connection.unregisterService(service);
        for (const QString& path : m_paths)
            connection.unregisterObject(path);
    }
    m_thread.quit();
    m_thread.wait();
    m_standIns.clear();
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
    }
}

std::vector<RecordingSessionBus::Call> RecordingSessionBus::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::uint32_t RecordingSessionBus::record(Call call)
{
    std::lock_guard lock(m_mutex);
    // The dot matters: "ScreenSaver.UnInhibit" ends with "Inhibit" but not with ".Inhibit", so a
    // release keeps the cookie it brought. Both services draw on one counter: the first Inhibit
    // gets 41, the next 42, whichever service it reaches.
    if (call.method.ends_with(".Inhibit"))
        call.cookie = m_nextCookie++;
    m_calls.push_back(call);
    return call.cookie;
}

// Replays the log in order. After ScreenSaver.Inhibit (41), SessionManager.Inhibit (42) and
// ScreenSaver.UnInhibit (41), only "SessionManager 42" is left. A cookie released at the other
// service, or never handed out, removes nothing.
std::vector<std::string> heldCookies(const RecordingSessionBus& bus)
{
    std::vector<std::string> held;
    for (const auto& call : bus.calls()) {
        const std::string service = call.method.substr(0, call.method.find('.'));
        const std::string cookie = service + " " + std::to_string(call.cookie);
        if (call.method.ends_with(".Inhibit"))
            held.push_back(cookie);
        else
            std::erase(held, cookie);
    }
    return held;
}

std::string describe(const std::vector<RecordingSessionBus::Call>& calls)
{
    std::string text;
    for (const auto& call : calls)
        text += call.method + "(" + call.application + " " + std::to_string(call.cookie) + ") ";
    return text.empty() ? "no calls" : text;
}

} // namespace desktop_testing

#include "RecordingSessionBus.moc"
