#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

class QSocketNotifier;
class QTimer;
class QWidget;
struct xcb_connection_t;

namespace platform {

// Keeps the windows of other programs that no window manager stacks (notification pop-ups,
// tooltips, menus: override-redirect windows) below the program's full-screen windows, for as
// long as one of those is shown: a pop-up that comes up over one, or is raised over it again,
// is put back directly under it. A window that covers a whole full-screen window is left where
// it is, since a screen locker's or saver's cover must stay in front. The program's own windows
// are never moved. A program that keeps raising its window again is answered a few times a
// second at most, so the two never spin. X11 only; nothing elsewhere. Main thread.
class X11PopUpGuard final : public QObject {
public:
    // The full-screen windows to keep above, asked afresh at each look.
    using Guarded = std::function<std::vector<QWidget*>()>;
    explicit X11PopUpGuard(Guarded guarded);
    ~X11PopUpGuard() override;

    // Watches the X server from now on where it does not already; stops by itself once none of
    // the guarded windows is shown.
    void watch();
    // Stops at once when none of the guarded windows is shown.
    void refresh();
    bool isWatching() const { return m_x != nullptr; }
    // Pop-ups put back under the guarded windows since the program started.
    std::uint64_t restacked() const { return m_restacked; }

private:
    struct PopUp {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool mapped = false;
        // When it was last put back, newest last; and until when it is let be.
        std::vector<std::chrono::steady_clock::time_point> putBack;
        std::chrono::steady_clock::time_point restUntil{};
        bool rested = false;
    };
    void stop();
    void readEvents();
    void lookSoon();
    void look();
    void learn(std::uint32_t window, bool overrideRedirect, int x, int y, int width, int height);

    Guarded m_guarded;
    xcb_connection_t* m_x = nullptr;
    std::uint32_t m_root = 0;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_again = nullptr;
    bool m_lookQueued = false;
    std::unordered_map<std::uint32_t, PopUp> m_popUps;
    std::uint64_t m_restacked = 0;
};

} // namespace platform
