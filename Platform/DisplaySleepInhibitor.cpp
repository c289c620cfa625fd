#include "Platform/DisplaySleepInhibitor.h"

#include "Platform/Log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace platform {

namespace {
std::shared_ptr<DisplaySleepInhibitor>& currentInhibitor()
{
    static std::shared_ptr<DisplaySleepInhibitor> inhibitor = std::make_shared<ScreenSaverInhibitor>();
    return inhibitor;
}

const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");

bool screenSaverAvailable()
{
    const auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(service).value();
}
} // namespace

DisplaySleepInhibitor& DisplaySleepInhibitor::current() { return *currentInhibitor(); }

void DisplaySleepInhibitor::setCurrent(std::shared_ptr<DisplaySleepInhibitor> inhibitor)
{
    currentInhibitor() = inhibitor ? std::move(inhibitor) : std::make_shared<ScreenSaverInhibitor>();
}

std::optional<std::uint32_t> ScreenSaverInhibitor::inhibit(const std::string& reason)
{
    if (screenSaverAvailable()) {
        auto message = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Inhibit"));
        const QString application = QCoreApplication::applicationName().isEmpty()
            ? QStringLiteral("DisplayEngine") : QCoreApplication::applicationName();
        message << application << QString::fromStdString(reason);
        const QDBusReply<uint> reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 2000);
        if (reply.isValid())
            return reply.value();
        Logger("power").error("Screen saver inhibit failed: " + reply.error().message().toStdString());
        return std::nullopt;
    }
    static bool logged = false;
    if (!logged) {
        logged = true;
        Logger("power").info("No screen saver service on the session bus; display sleep is not inhibited");
    }
    const std::uint32_t identifier = m_nextLocal++;
    m_local.insert(identifier);
    return identifier;
}

void ScreenSaverInhibitor::release(std::uint32_t identifier)
{
    if (m_local.erase(identifier) != 0)
        return;
    if (!screenSaverAvailable())
        return;
    auto message = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("UnInhibit"));
    message << identifier;
    QDBusConnection::sessionBus().call(message, QDBus::NoBlock);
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
