/*
 * Runs a sway process without real screens for tests, in a runtime directory of its own. The
 * constructor writes the configuration, starts the process and waits for its Wayland and control
 * sockets, whose paths it keeps only if sway is still running. The other methods end the process,
 * find its X display and collect its output.
 */
#include "support/SwayCompositor.h"

#include <QProcessEnvironment>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

namespace testing_support {

namespace fs = std::filesystem;

SwayCompositor::SwayCompositor(bool withX)
{
    // The outputs stand side by side without gaps: the second starts at 1920, the first one's
    // width, and the third at 1920 + 1280 = 3200. With X enabled, sway's shell writes the display
    // name to a file that `xDisplay` reads.
    writeFile(m_runtime / "config", std::string(withX ? "xwayland enable\n"
                                                        "exec sh -c 'echo \"$DISPLAY\" > \"$XDG_RUNTIME_DIR/x-display\"'\n"
                                                      : "xwayland disable\n")
                                        + "output HEADLESS-1 mode 1920x1080 position 0 0\n"
                                    "output HEADLESS-2 mode 1280x1024 position 1920 0\n"
                                    "output HEADLESS-3 mode 3840x2160 position 3200 0\n");
    fs::permissions(m_runtime.path(), fs::perms::owner_all);
    QString program = QStringLiteral("sway");
    QStringList arguments{QStringLiteral("-c"), QString::fromStdString((m_runtime / "config").string())};
    // As root, sway is run as `nobody` instead. The directory admits its owner alone, so it and
    // its contents must change hands before sway can read the configuration or create sockets
    // there.
    if (::getuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody)
            return;
        for (const auto& entry : fs::recursive_directory_iterator(m_runtime.path()))
            (void)::chown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid);
        (void)::chown(m_runtime.path().c_str(), nobody->pw_uid, nobody->pw_gid);
        // Prepending builds the line backwards; it ends as `setpriv --reuid --regid --clear-groups
        // sway -c config`.
        arguments.prepend(program);
        arguments.prepend(QStringLiteral("--clear-groups"));
        arguments.prepend(QStringLiteral("--regid=%1").arg(nobody->pw_gid));
        arguments.prepend(QStringLiteral("--reuid=%1").arg(nobody->pw_uid));
        program = QStringLiteral("setpriv");
    }
    auto environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK"})
        environment.remove(QString::fromLatin1(variable));
    const QString runtime = QString::fromStdString(m_runtime.path().string());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("HOME"), runtime);
    environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    environment.insert(QStringLiteral("WLR_HEADLESS_OUTPUTS"), QStringLiteral("3"));
    environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(10000))
        return;
    // Up once both sockets are there; a slow machine may take long.
    QString socket;
    QString control;
    waitUntil(
        [&] {
            for (const auto& entry : fs::directory_iterator(m_runtime.path())) {
                const std::string name = entry.path().filename().string();
                // Skips plain files such as the lock file beside the Wayland socket, whose name
                // has the same prefix.
                if (!entry.is_socket())
                    continue;
                if (name.rfind("wayland-", 0) == 0)
                    socket = QString::fromStdString(entry.path().string());
                else if (name.rfind("sway-ipc.", 0) == 0)
                    control = QString::fromStdString(entry.path().string());
            }
            // An early exit of sway also ends the wait, so a failed start does not cost the full
            // minute.
            return (!socket.isEmpty() && !control.isEmpty()) || m_process.state() == QProcess::NotRunning;
        },
        std::chrono::seconds(60), std::chrono::milliseconds(50));
    if (m_process.state() != QProcess::NotRunning) {
        m_socket = socket;
        m_controlSocket = control;
    }
}

SwayCompositor::~SwayCompositor()
{
    if (m_process.state() != QProcess::NotRunning)
        end(SIGKILL);
}

bool SwayCompositor::end(int signal)
{
    if (m_process.state() == QProcess::NotRunning)
        return true;
    ::kill(static_cast<pid_t>(m_process.processId()), signal);
    // False means the process was still running after 30 seconds.
    return m_process.waitForFinished(30000);
}

QString SwayCompositor::xDisplay() const
{
    QString display;
    waitUntil([&] {
        display = QString::fromStdString(readFile(m_runtime / "x-display")).trimmed();
        // The shell creates the file before filling it, so empty text means asking again.
        return !display.isEmpty() || m_process.state() == QProcess::NotRunning;
    });
    return display;
}

std::string SwayCompositor::log()
{
    // Reading drains the process's buffer, so earlier output is kept here and each call returns
    // everything so far.
    m_log += m_process.readAll().toStdString();
    return m_log;
}

} // namespace testing_support
