#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>

namespace platform {

// Tells the program that the computer is about to power off or restart, early enough to
// record it. Main thread only.
class ShutdownMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // true: a power-off or restart is under way; false: one announced earlier was cancelled.
    // Receivers must finish their work before returning: the shutdown may go on right after.
    void preparingForShutdown(bool starting);

protected:
    // Tells the receivers; before a power-off, the preferences not yet written are written too.
    void announceShutdown(bool starting);
};

// logind's PrepareForShutdown on the system bus. A delay inhibitor is held so that the signal
// is seen before the session is ended; it is let go once receivers have run and taken again
// when a shutdown is cancelled. Without a system bus (a container, CI) it logs once and stays
// silent.
class LogindShutdownMonitor final : public ShutdownMonitor {
    Q_OBJECT
public:
    explicit LogindShutdownMonitor(QObject* parent = nullptr);

    bool isListening() const { return m_listening; }
    bool holdsDelayLock() const { return m_delayLock.isValid(); }

private slots:
    void onPrepareForShutdown(bool starting);

private:
    void takeDelayLock();

    bool m_listening = false;
    QDBusUnixFileDescriptor m_delayLock;
};

// Announces only when a test says so.
class FakeShutdownMonitor final : public ShutdownMonitor {
    Q_OBJECT
public:
    using ShutdownMonitor::ShutdownMonitor;
    void announce(bool starting) { announceShutdown(starting); }
};

} // namespace platform
