#pragma once

#include "DisplayEngine/Manager/SlideshowWindowFactory.h"
#include "DisplayEngine/Manager/Views/SlideshowWindow.h"
#include "DisplayEngine/Screen/ViewServices.h"
#include "Platform/MemoryPages.h"
#include "Platform/NotificationCenter.h"
#include "Platform/WindowsShownInTurn.h"

#include <QMetaObject>
#include <QPointer>

#include <memory>

namespace engine {

class SlideshowManager;
class SlideshowView;
class SlideshowViewModel;
class SlideshowViewRouting;

// Builds, places and shows the window of one slideshow and owns it; the manager's record owns
// the controller. The host's kiosk flag, read once here, decides the window's kind. A kiosk
// window covers its screen's whole geometry and keeps covering it when the screen changes size
// or place, or when the window lands on another screen. A titled window covers the screen it
// was given (800 by 600 centred without one), toggles full screen at the notification that
// names its own slideshow, and keeps the view model's full-screen flag in step with its own.
class SlideshowWindowController final : public SlideshowWindowControlling {
public:
    // The window is a kiosk one when the services say the host is in kiosk mode; `hints` place
    // it over its screen, and a kiosk window's picture is made present on `memoryPages`; kiosk
    // windows coming up together are shown `inTurn`.
    SlideshowWindowController(SlideshowViewModel& viewModel, const QUuid& slideshowId, ScreenRef screen,
                              SlideshowManager& manager, std::shared_ptr<SlideshowViewRouting> routing,
                              ViewServices services, std::shared_ptr<platform::WindowHints> hints,
                              std::shared_ptr<platform::ThreadTaskQueue> memoryPages,
                              std::shared_ptr<platform::WindowsShownInTurn> inTurn);
    ~SlideshowWindowController() override;

    void raiseWithoutActivating() override;
    void showWindow() override;
    void raiseAndActivate() override;
    void close() override;
    void putAway() override;
    ScreenRef currentScreen() const override;
    const QWindow* window() const override;

    SlideshowWindow& slideshowWindow() const { return *m_window; }
    SlideshowView& view() const { return *m_view; }

private:
    void coverScreen();
    void followScreen();
    // A kiosk window's first showing waits for the memory of its picture to be made present on a
    // thread of its own: at 4K the first frame drawn into fresh memory held the main thread for
    // most of a second on a busy computer. Not the decode queue, whose photos would hold it up.
    void makeMemoryPresent();
    void stopMakingMemoryPresent();
    enum class Memory { fresh, coming, present };

    SlideshowViewModel& m_viewModel;
    std::shared_ptr<SlideshowViewRouting> m_routing;
    std::shared_ptr<platform::WindowHints> m_hints;
    std::shared_ptr<platform::ThreadTaskQueue> m_memoryPages;
    std::shared_ptr<platform::WindowsShownInTurn> m_inTurn;
    std::unique_ptr<SlideshowWindow> m_window;
    SlideshowView* m_view = nullptr;
    // The screen a kiosk window covers: the one it was given, then whichever it is on.
    QPointer<QScreen> m_screen;
    QMetaObject::Connection m_screenGeometry;
    QMetaObject::Connection m_windowScreen;
    platform::NotificationCenter::Observation m_toggleFullScreen;
    Memory m_memory = Memory::fresh;
    bool m_raiseWanted = false;
    // Declared after the window, so that it stops before the window and its memory go.
    std::unique_ptr<platform::MemoryPages> m_pages;
};

} // namespace engine
