#pragma once

#include "Platform/X11PopUpGuard.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

class QWidget;
class QWindow;

namespace platform {

namespace x11 {
class Atoms;
}

// The full-screen windows a program shows at once, one per monitor, are one task to the desktop.
// Window managers with panels keep a full-screen window above them only while it holds the
// keyboard, so the first of them shown leads: it takes the keyboard and keeps it while the group
// is up. The others stay with it (transient for it, out of the taskbar and pager) and hand it any
// keyboard they are given; so does the program's own window that lies under one of them, and the
// desktop when they cover every monitor. Where monitors are left free, the keyboard may go to
// them, so each window is also mapped above the others before it fills its screen, which keeps
// it above the panels of the window managers that layer it by that. As the leader comes up, a
// desktop that shows an overview of its windows (as GNOME does at login) is asked to leave it,
// or the group would stay among its previews without the keyboard. While any of them is shown,
// other programs' pop-ups are kept under them, and a screen saver that runs as the first comes up
// is ended. Main thread; one per process.
class FullScreenWindowGroup final : public QObject {
public:
    static FullScreenWindowGroup& shared();

    // Puts a window into the taskbar and pager, or takes it out of them: the program's window
    // hints, which call the group, hand it in, so the group needs nothing of theirs.
    using Listing = void (*)(QWidget& window, bool listed);

    // Shows the window full screen over the geometry already given it, as the leader when no
    // other window of the group is shown, else beside the leader without taking the keyboard
    // and out of the taskbar (through `setListed`, kept for when the leader goes). The hints'
    // names of the X server's atoms are kept too, for the states the group asks for later.
    void show(QWidget& window, Listing setListed, std::shared_ptr<x11::Atoms> atoms);
    // The shown window that leads, or nullptr.
    QWidget* leader() const;
    // Gives the leader the keyboard; false when no window of the group is shown.
    bool activateLeader();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FullScreenWindowGroup();
    class ManagerRuns;
    void regroup();
    static void mapThenFillScreen(QWidget& window, ManagerRuns& managed);
    void followOnceFullScreen(QWidget& window, ManagerRuns& managed);
    void lookAtFollowers();
    void lead(QWidget& window);
    void askFullScreenAgain(QWidget& window, ManagerRuns& managed);
    std::vector<QWidget*> shown() const;
    void keepKeyboard(QWindow* focus);
    bool covers(const QWindow* focus) const;

    // In the order they were first shown; the first shown one leads.
    std::vector<QPointer<QWidget>> m_windows;
    QPointer<QWidget> m_leader;
    X11PopUpGuard m_popUps;
    Listing m_setListed = nullptr;
    std::shared_ptr<x11::Atoms> m_atoms;
    // Followers not yet full screen, and until when they are waited for.
    struct Following {
        QPointer<QWidget> window;
        std::chrono::steady_clock::time_point until;
    };
    std::vector<Following> m_following;
    QTimer m_followLook;
};

} // namespace platform
