/*
 * Runs dunst on a private session bus and drives it with the command-line tools notify-send and
 * dunstctl. Each process gets the bus address through its environment, which is what ties the
 * sender, the control tool and the daemon together. The constructor writes the settings and starts
 * dunst, and the destructor stops it before the bus and the folder it uses are destroyed.
 */
#include "DesktopJourney/NotificationDaemon.h"

#include <QProcessEnvironment>

namespace desktop_testing {

namespace {
// The test's own environment with just the bus address replaced, so the display and search path
// still reach the child.
QProcessEnvironment onBus(const QString& address)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    return environment;
}
} // namespace

NotificationDaemon::NotificationDaemon()
{
    // Without a bus dunst is not started, and isRunning stays false.
    if (m_bus.address().isEmpty())
        return;
    // A timeout of 0 keeps pop-ups up until they are closed, at every urgency.
    testing_support::writeFile(m_folder.path() / "dunstrc", R"([global]
    monitor = 0
    follow = none
    origin = top-right
    offset = 40x60
    width = 400
[urgency_low]
    timeout = 0
[urgency_normal]
    timeout = 0
[urgency_critical]
    timeout = 0
)");
    m_daemon.setProcessEnvironment(onBus(m_bus.address()));
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    m_daemon.start(QStringLiteral("dunst"), {QStringLiteral("-conf"), QString::fromStdString((m_folder.path() / "dunstrc").string())});
    m_daemon.waitForStarted();
}

NotificationDaemon::~NotificationDaemon()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        // Asks politely first and kills after five seconds.
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
}

bool NotificationDaemon::notify(const QString& summary)
{
    // The service may still be taking its name on the bus.
    return testing_support::waitUntil(
        [&] {
            // Every try is a fresh process, repeated until one exits with 0 or ten seconds have
            // passed.
            QProcess send;
            send.setProcessEnvironment(onBus(m_bus.address()));
            send.start(QStringLiteral("notify-send"), {summary, QStringLiteral("A message from another program")});
            return send.waitForFinished(5000) && send.exitStatus() == QProcess::NormalExit && send.exitCode() == 0;
        },
        std::chrono::seconds(10));
}

bool NotificationDaemon::closeAll()
{
    QProcess close;
    close.setProcessEnvironment(onBus(m_bus.address()));
    close.start(QStringLiteral("dunstctl"), {QStringLiteral("close-all")});
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return close.waitForFinished(5000) && close.exitStatus() == QProcess::NormalExit && close.exitCode() == 0;
}

} // namespace desktop_testing
