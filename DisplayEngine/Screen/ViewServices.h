#pragma once

#include "DisplayEngine/Core/AnalyticsSink.h"
#include "DisplayEngine/Core/BrandOverlaySettings.h"
#include "DisplayEngine/Core/HostShell.h"
#include "DisplayEngine/Core/SettingsProviding.h"
#include "DisplayEngine/Core/UniformRandom.h"
#include "DisplayEngine/MediaViews/ItemViewServices.h"
#include "DisplayEngine/Screen/SlideshowControls.h"
#include "Platform/KeyValueStore.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Scheduler.h"
#include "Platform/Tasks.h"

#include <QGuiApplication>

#include <memory>

namespace engine {

class BrandOverlayImageCache;
class CollageHeartbeats;
class CollageImageLoader;
class CollageWallsShown;
class ExternalPlayerLauncher;
class LayerBands;
class LookAheadSchedule;
class SlideshowInputMonitor;
class TagManager;
class UndecodableMedia;
class VideoPreviewFrameExtractor;

// What a slideshow window's views use besides their model, handed down by whoever makes the
// window (the window factory, from the program's `EngineProcess`; tests and benchmarks make their own), so that no view reaches
// for a process-wide object. Everything referred to outlives the views.
struct ViewServices {
    // The host's kiosk answer, read once when the window is made.
    bool kiosk = false;
    std::shared_ptr<HostShell> host;
    platform::Scheduler& scheduler;
    TagManager& tags;
    CollageImageLoader& imageLoader;
    // The heartbeats of the walls the process shows, the walls themselves, and what a wall
    // draws its chances from.
    CollageHeartbeats& heartbeats;
    CollageWallsShown& wallsShown;
    UniformRandom random;
    SlideshowInputMonitor& inputMonitor;
    ExternalPlayerLauncher& externalPlayer;
    UndecodableMedia& undecodable;
    std::shared_ptr<AnalyticsSink> analytics;
    std::shared_ptr<SettingsProviding> preferences;
    // The logo overlay's settings, read once when the window is made, and the logos' pictures.
    BrandOverlaySettings brandOverlay;
    BrandOverlayImageCache& logos;
    // What the photo layers' item views are handed besides.
    VideoPreviewFrameExtractor& posters;
    platform::ThreadTaskQueue& decodes;
    // When and where the photo layers decode the photos they show next.
    LookAheadSchedule& lookAhead;
    // The threads that draw the moving layers' bands of rows beside the painting thread.
    LayerBands& layerBands;
    // The commands and notices the views obey and post.
    platform::NotificationCenter& notifications;
    // The program's preferences, where the display filter is kept; read again at each change.
    std::shared_ptr<platform::KeyValueStore> store;
    // The controls a host outside kiosk mode shows; none without it.
    SlideshowControlsFactory controls;
    // The application whose events the views watch (the pointer's moves, keys, menus) and whose
    // turn to the front they follow; none: they watch nothing beyond their own widgets.
    QGuiApplication* application = nullptr;

    ItemViewServices itemViews() const
    {
        return {scheduler, host, undecodable, posters, decodes, notifications, store, random};
    }
};

} // namespace engine
