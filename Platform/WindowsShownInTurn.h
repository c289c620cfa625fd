#pragma once

#include "Platform/X11Window.h"

#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace platform {

// Full-screen windows that come up together are shown one per turn of the event loop, the
// smallest first, each once the one before has drawn its first picture and the display server
// has taken it. Shown together, their first paints came in one turn and each waited for the
// server to copy the one before (a 4K picture among them), which held the main thread past what
// a busy computer allows; one at a time, the loop turns between them and the smallest monitor
// shows its picture first. On X11 a window shown that leads its full-screen group holds the
// keyboard before the next comes up: mutter marks a window it maps without the keyboard over the
// one that holds it (the program's own, under the wall) as asking for attention, and shown in
// turn the others would map after the program's window had the keyboard, before the leader.
// Main thread.
class WindowsShownInTurn final {
public:
    WindowsShownInTurn();
    WindowsShownInTurn(const WindowsShownInTurn&) = delete;
    WindowsShownInTurn& operator=(const WindowsShownInTurn&) = delete;

    // `show` shows the window when its turn comes; a window already waiting keeps its place with
    // the latest `show`. A window that is to lead (take the keyboard) comes before the others.
    void ask(QWidget& window, std::function<void()> show, bool leads = false);
    // The window is not to be shown after all (put away, closed).
    void forget(const QWidget& window);

private:
    void look();
    bool waiting();
    bool leaderHoldsKeyboard();

    struct Asked {
        QPointer<QWidget> window;
        std::function<void()> show;
        bool leads = false;
    };
    std::vector<Asked> m_asked;
    // The window shown last, until it has drawn, and the server's answer after that.
    QPointer<QWidget> m_drawing;
    int m_looks = 0;
    std::unique_ptr<x11::ServerCatchUp> m_catchUp;
    // Until when the others wait for the window shown last to hold the keyboard, when it leads,
    // and whether a window manager gives it.
    std::optional<std::chrono::steady_clock::time_point> m_keyboardBy;
    bool m_managed = false;
    x11::Atoms m_atoms;
    std::unique_ptr<x11::ActiveWindow> m_active;
    std::chrono::steady_clock::time_point m_keyboardAsked;
    QTimer m_look;
};

} // namespace platform
