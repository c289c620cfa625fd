/*
 * Turns logind's shutdown signal into a Qt signal and holds the shutdown back until its receivers
 * have run. The constructor subscribes first and takes the delay lock only if that worked. Each
 * notice then passes through announceShutdown, and the lock is closed only after that returns. A
 * cancelled shutdown takes a new lock if none is held, so the next one is delayed too.
 */
#include "Platform/ShutdownMonitor.h"

#include "Platform/KeyValueStore.h"
#include "Platform/Log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

namespace platform {

namespace {
const QString service = QStringLiteral("org.freedesktop.login1");
const QString path = QStringLiteral("/org/freedesktop/login1");
const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
// A blocking call at start-up must never hang the program on a stuck bus.
constexpr int callTimeoutMs = 2000;
} // namespace

void ShutdownMonitor::announceShutdown(bool starting)
{
    emit preparingForShutdown(starting);
    // After the emit, so that preferences a directly connected receiver sets while handling the
    // signal are written as well.
    if (starting)
        JsonFileKeyValueStore::flushAll();
}

LogindShutdownMonitor::LogindShutdownMonitor(QObject* parent) : ShutdownMonitor(parent)
{
    auto bus = QDBusConnection::systemBus();
    m_listening = bus.isConnected()
        && bus.connect(service, path, manager, QStringLiteral("PrepareForShutdown"), this,
                       SLOT(onPrepareForShutdown(bool)));
    if (!m_listening) {
        Logger("power").info("No logind on the system bus; a power-off is not told apart from a quit");
        return;
    }
    takeDelayLock();
}

void LogindShutdownMonitor::takeDelayLock()
{
    auto message = QDBusMessage::createMethodCall(service, path, manager, QStringLiteral("Inhibit"));
    const QString application = QCoreApplication::applicationName().isEmpty()
        ? QStringLiteral("Orvella") : QCoreApplication::applicationName();
    message << QStringLiteral("shutdown") << application
            << QStringLiteral("Recording the running slideshow so it resumes after the restart")
            << QStringLiteral("delay");
    const QDBusReply<QDBusUnixFileDescriptor> reply = QDBusConnection::systemBus().call(message, QDBus::Block,
                                                                                         callTimeoutMs);
    // The lock lasts as long as its descriptor stays open, so the member keeps it. On failure
    // m_listening stays true: the signal still arrives, but nothing holds the shutdown back for
    // the receivers.
    if (reply.isValid())
        m_delayLock = reply.value();
    else
        Logger("power").error("Cannot delay shutdown: " + reply.error().message().toStdString());
}

void LogindShutdownMonitor::onPrepareForShutdown(bool starting)
{
    announceShutdown(starting);
    if (starting)
        m_delayLock = QDBusUnixFileDescriptor(); // closing our copy lets the shutdown go on
    else if (!m_delayLock.isValid())
        takeDelayLock();
}

} // namespace platform
