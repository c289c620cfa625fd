#pragma once

#include "DesktopJourney/RecordingSessionBus.h"

#include <QProcess>
#include <QString>

namespace desktop_testing {

// A desktop's notification service as families have one: dunst on a session bus of its own,
// showing its pop-ups (override-redirect windows of class "Dunst") at the top right of the
// primary monitor until they are closed. The programs under test do not see its bus.
class NotificationDaemon {
public:
    NotificationDaemon();
    ~NotificationDaemon();
    NotificationDaemon(const NotificationDaemon&) = delete;
    NotificationDaemon& operator=(const NotificationDaemon&) = delete;

    bool isRunning() const { return m_daemon.state() == QProcess::Running; }
    // Sends a notification as another program does; true once the service took it.
    bool notify(const QString& summary);
    // Closes every pop-up it shows, as a reader who dismisses them does.
    bool closeAll();

    static constexpr const char* popUpClass = "Dunst";

private:
    RecordingSessionBus m_bus;
    testing_support::TempDir m_folder;
    QProcess m_daemon;
};

} // namespace desktop_testing
