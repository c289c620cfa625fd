#pragma once

#include "Platform/DisplaySleepInhibitor.h"

#include <QObject>
#include <QPointer>

#include <vector>

class QWidget;
class QWindow;
struct wl_display;
struct wl_surface;
struct zwp_idle_inhibit_manager_v1;
struct zwp_idle_inhibitor_v1;

namespace platform {

// Keeps a Wayland compositor from idling through its idle-inhibit protocol: while the route is
// taken, every service window that is shown has an inhibitor on its surface, which the
// compositor honours while that surface is visible. It exists, and is offered to the live
// display-sleep inhibitor, only where the program runs on Wayland and the compositor has the
// protocol. Main thread.
class WaylandIdleInhibitor final : public QObject, public WindowWakeRoute {
public:
    // The program's one, made and offered on first use; nullptr anywhere else.
    static WaylandIdleInhibitor* shared();
    ~WaylandIdleInhibitor() override;

    // A full-screen service window: it inhibits whenever the route is taken while it is shown.
    void track(QWidget& window);
    bool take() override;
    void giveBack() override;
    // The tracked windows whose surface has an inhibitor now.
    int inhibitingSurfaces() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WaylandIdleInhibitor(wl_display* display, zwp_idle_inhibit_manager_v1* manager);

    struct Tracked {
        QPointer<QWidget> widget;
        QPointer<QWindow> window;
        wl_surface* surface = nullptr;
        zwp_idle_inhibitor_v1* inhibitor = nullptr;
    };
    void attachWindow(Tracked& tracked);
    void refresh(Tracked& tracked);
    void refreshAll();
    void drop(Tracked& tracked);

    wl_display* m_display;
    zwp_idle_inhibit_manager_v1* m_manager;
    std::vector<Tracked> m_tracked;
    int m_takes = 0;
};

} // namespace platform
