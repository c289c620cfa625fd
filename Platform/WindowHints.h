#pragma once

#include <memory>
#include <vector>

class QScreen;
class QWidget;

namespace platform {

namespace x11 {
class Atoms;
}

// What a full-screen slideshow or holding window asks of the window manager. Main thread.
class WindowHints {
public:
    virtual ~WindowHints() = default;
    // Above other windows and on every workspace, where the window manager offers it. Best
    // called before the window is first shown; a shown window is shown again.
    virtual void keepAboveOnEveryWorkspace(QWidget& window) = 0;
    // Gives the window its screen first (otherwise it opens on the primary one), then shows it
    // full screen over the screen's whole geometry, not the part free of panels. Calling it
    // again after the screen changed size or place covers the screen again.
    // Windows shown full screen together are one task to the desktop: the first of them takes
    // the keyboard and keeps it while they are up (FullScreenWindowGroup).
    virtual void showFullScreenOn(QWidget& window, QScreen& screen) = 0;
    // In the taskbar and pager, or out of them, where the window manager keeps them.
    virtual void setListed(QWidget& window, bool listed) = 0;

    static WindowHints& current();
    static std::shared_ptr<WindowHints> currentShared();
    static void setCurrent(std::shared_ptr<WindowHints> hints);
};

// Qt's stay-on-top flag everywhere; on X11 also the sticky state and the all-desktops number,
// which the window manager honours if it offers them (without one they are simply unused).
// Made, the hints ask the X server at once for the names of all of them, so that a window
// shown later does not wait for its answers one by one.
class DesktopWindowHints final : public WindowHints {
public:
    DesktopWindowHints();
    ~DesktopWindowHints() override;
    void keepAboveOnEveryWorkspace(QWidget& window) override;
    void showFullScreenOn(QWidget& window, QScreen& screen) override;
    void setListed(QWidget& window, bool listed) override;

private:
    std::shared_ptr<x11::Atoms> m_atoms;
};

// Does what the desktop one does through Qt alone and remembers which windows asked.
class FakeWindowHints final : public WindowHints {
public:
    FakeWindowHints();
    ~FakeWindowHints() override;
    void keepAboveOnEveryWorkspace(QWidget& window) override;
    void showFullScreenOn(QWidget& window, QScreen& screen) override;
    void setListed(QWidget& window, bool listed) override;

    std::vector<const QWidget*> keptAbove;
    std::vector<const QWidget*> shownFullScreen;
    std::vector<const QWidget*> unlisted;

private:
    // The group that shows its windows full screen still asks the X server what it needs.
    std::shared_ptr<x11::Atoms> m_atoms;
};

} // namespace platform
