#pragma once

#include "DisplayEngine/Manager/ScreenHandle.h"

#include <QUuid>

#include <memory>

class QWindow;

namespace engine {

class SlideshowViewModel;

// The window of one running slideshow, as the manager drives it. The manager's record owns
// it; destroying it must not close anything the manager still expects to close itself.
class SlideshowWindowControlling {
public:
    virtual ~SlideshowWindowControlling() = default;
    // Kiosk hosts: bring the window to the front without making it the active window.
    virtual void raiseWithoutActivating() = 0;
    // Other hosts: the window's ordinary show.
    virtual void showWindow() = 0;
    // Other hosts: make it the active window and bring it to the front.
    virtual void raiseAndActivate() = 0;
    virtual void close() = 0;
    // Kiosk hosts: out of sight, kept with what it drew until raised again.
    virtual void putAway() {}
    // The screen the window is on now; nothing when it has none (or no window exists).
    virtual ScreenRef currentScreen() const = 0;
    // The platform window the manager's observers match events against, by identity; nothing
    // for a window that has none (yet).
    virtual const QWindow* window() const { return nullptr; }
};

// Makes the window of a new slideshow. The model library ships only the headless one; the
// programs install the one that opens real windows.
class SlideshowWindowFactory {
public:
    virtual ~SlideshowWindowFactory() = default;
    virtual std::unique_ptr<SlideshowWindowControlling> makeWindow(SlideshowViewModel& viewModel, const QUuid& id,
                                                                   ScreenRef screen) = 0;
};

// No window at all: slideshows run as models only (tests, and hosts that draw elsewhere).
class HeadlessWindowFactory final : public SlideshowWindowFactory {
public:
    std::unique_ptr<SlideshowWindowControlling> makeWindow(SlideshowViewModel& viewModel, const QUuid& id,
                                                           ScreenRef screen) override;
};

} // namespace engine
