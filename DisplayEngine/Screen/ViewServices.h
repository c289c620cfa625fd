#pragma once

#include "DisplayEngine/Core/HostShell.h"
#include "Platform/Scheduler.h"

#include <memory>

namespace engine {

class CollageImageLoader;
class ExternalPlayerLauncher;
class SlideshowInputMonitor;
class TagManager;
class UndecodableMedia;

// What a slideshow window's views use besides their model, handed down by whoever makes the
// window (the window factory; tests and benchmarks make their own), so that no view reaches
// for a process-wide object. Everything referred to outlives the views.
struct ViewServices {
    // The host's kiosk answer, read once when the window is made.
    bool kiosk = false;
    std::shared_ptr<HostShell> host;
    platform::Scheduler& scheduler;
    TagManager& tags;
    CollageImageLoader& imageLoader;
    SlideshowInputMonitor& inputMonitor;
    ExternalPlayerLauncher& externalPlayer;
    UndecodableMedia& undecodable;

    // The process's stores and the engine's host as they are now, on `scheduler`.
    static ViewServices ofProcess(platform::Scheduler& scheduler);
};

} // namespace engine
