#pragma once

#include <QDBusConnection>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace desktop_testing {

// The GNOME Shell that .ci/test-gnome starts, on the session bus the journeys are given: what it
// shows read back through its own evaluator (the stage starts it in its unsafe mode for that),
// whether it shows its overview through its public property, and keys typed on a keyboard of a
// remote-desktop session of its compositor, as a person's would be.
class GnomeShell {
public:
    struct Window {
        std::uint32_t id = 0; // the compositor's own number, in the order windows came
        std::int64_t pid = 0;
        std::string appId;
        std::string title;
        int monitor = -1;
        QRect frame;
        bool fullScreen = false;
        bool focused = false;
        bool demandsAttention = false;
    };
    struct View {
        bool overview = false;
        // The shell holds the keyboard for itself (its overview, a dialog of its own).
        bool shellHoldsTheKeyboard = false;
        // The top bar is on the primary monitor.
        bool topBarShown = false;
        std::vector<QRect> monitors;
        // Bottom to top, as the compositor stacks them.
        std::vector<Window> windows;
    };

    GnomeShell();
    ~GnomeShell();
    GnomeShell(const GnomeShell&) = delete;
    GnomeShell& operator=(const GnomeShell&) = delete;

    // Runs in the stage: the shell answers on the session bus.
    static bool isRunning();
    std::optional<View> view() const;
    bool overviewActive() const;
    // As a person's press of the Super key at the desktop.
    void showOverview();
    // Closes the window as its close button would.
    void close(std::uint32_t window) const;
    // Plugs in the keyboard the journeys type on, before any program starts: a remote-desktop
    // session's, which the compositor takes as any other.
    bool plugKeyboard();
    // Presses the keys in order, then lets them go in reverse; Linux input key codes.
    bool tap(std::uint32_t key, std::initializer_list<std::uint32_t> held = {});

private:
    std::optional<QString> evaluate(const QString& code) const;

    QDBusConnection m_bus;
    QString m_session;
};

std::string describe(const GnomeShell::View& view);

} // namespace desktop_testing
