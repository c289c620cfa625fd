#pragma once

#include "support/TestSupport.h"

#include <QProcess>
#include <QString>

#include <string>

namespace testing_support {

// A headless sway of a journey's own, with the three outputs of unequal sizes of the Wayland
// stage, for a journey that ends the compositor under the programs. sway will not run as root:
// as root it runs as nobody, in a folder given to nobody.
class SwayCompositor {
public:
    // withX: with Xwayland, as a desktop session has it, for X programs among the Wayland ones.
    explicit SwayCompositor(bool withX = false);
    ~SwayCompositor();
    SwayCompositor(const SwayCompositor&) = delete;
    SwayCompositor& operator=(const SwayCompositor&) = delete;

    // It answers on both its sockets.
    bool isUp() const { return !m_socket.isEmpty() && !m_controlSocket.isEmpty(); }
    // Where the programs reach it (their WAYLAND_DISPLAY), and its control socket (SWAYSOCK).
    const QString& socket() const { return m_socket; }
    const QString& controlSocket() const { return m_controlSocket; }
    // Ends it with the signal and waits until it is gone.
    bool end(int signal);
    // The X display its Xwayland serves, as its programs' DISPLAY; empty without one.
    QString xDisplay() const;
    std::string log();

private:
    TempDir m_runtime;
    QProcess m_process;
    QString m_socket;
    QString m_controlSocket;
    std::string m_log;
};

} // namespace testing_support
