/*
 * Sets GNOME Shell's OverviewActive property to false over the session bus, through the standard
 * D-Bus properties interface.
 */
#include "Platform/DesktopOverview.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

namespace platform::DesktopOverview {

void leave()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    auto message = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                                                  QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    // Set takes the interface, the property and the value in this order, and the value must travel
    // as a variant, hence the wrapper.
    message << QStringLiteral("org.gnome.Shell") << QStringLiteral("OverviewActive")
            << QVariant::fromValue(QDBusVariant(false));
    // Nothing is started for it where no such shell runs.
    message.setAutoStartService(false);
    // Only queues the message; a refusal by the shell goes unnoticed.
    bus.send(message);
}

} // namespace platform::DesktopOverview
