#pragma once

#include "support/TestSupport.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace desktop_testing {

// A session bus of the journey's own (a real dbus-daemon) on which a desktop's screen saver
// and GNOME session manager are stood in for by services that answer every call and write
// it down. They answer on a thread of their own, so a program's blocking call is answered
// whatever the journey is doing.
class RecordingSessionBus {
public:
    struct Call {
        std::string method; // "ScreenSaver.Inhibit", "ScreenSaver.UnInhibit", "SessionManager.Inhibit", …
        std::string application; // for an Inhibit
        std::uint32_t cookie = 0; // handed out by an Inhibit, given back by a release
        std::uint32_t flags = 0; // what the session manager is asked to hold off
    };

    RecordingSessionBus();
    ~RecordingSessionBus();
    RecordingSessionBus(const RecordingSessionBus&) = delete;
    RecordingSessionBus& operator=(const RecordingSessionBus&) = delete;

    // Empty when the daemon could not start.
    const QString& address() const { return m_address; }
    std::vector<Call> calls() const;
    // Writes the call down; an Inhibit is answered with the cookie this returns.
    std::uint32_t record(Call call);

private:
    testing_support::TempDir m_folder;
    QProcess m_daemon;
    QString m_address;
    QThread m_thread;
    QString m_connectionName;
    std::vector<std::unique_ptr<QObject>> m_standIns;
    QStringList m_services;
    QStringList m_paths;
    std::uint32_t m_nextCookie = 41;
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

// The services' cookies handed out and not given back, each named by its service.
std::vector<std::string> heldCookies(const RecordingSessionBus& bus);
std::string describe(const std::vector<RecordingSessionBus::Call>& calls);

} // namespace desktop_testing
