#pragma once

#include "DisplayEngine/MediaViews/ItemViewServices.h"
#include "DisplayEngine/Playback/PlaybackServices.h"
#include "DisplayEngine/Screen/ViewServices.h"
#include "Platform/WindowHints.h"

#include <memory>

namespace engine {

class CollageSlideshowSettingsStore;

// The engine's services for one process, made once by a program's start-up on the main thread,
// in the order of the fields below, before any thread of ours runs, and handed down from there:
// the manager gets `playback()`, its window factory `views()`. Nothing below the start-up asks
// for a process-wide object. The objects are never destroyed, so no thread still running at
// exit finds one gone. Copies refer to the same objects.
struct EngineProcess {
    std::shared_ptr<platform::Scheduler> scheduler;
    // The host and the two slots the program filled before (`EngineServices`), read once here.
    std::shared_ptr<HostShell> host;
    std::shared_ptr<AnalyticsSink> analytics;
    std::shared_ptr<SettingsProviding> preferences;
    std::shared_ptr<platform::KeyValueStore> store;
    // The walls' settings, on those preferences, for the manager.
    CollageSlideshowSettingsStore* collageSettings = nullptr;
    UniformRandom random;
    platform::NotificationCenter* notifications = nullptr;
    platform::ThreadTaskQueue* decodes = nullptr;
    UndecodableMedia* undecodable = nullptr;
    ReviewPromptManager* reviewPrompts = nullptr;
    platform::DisplaySleepInhibitor* displaySleep = nullptr;
    TagManager* tags = nullptr;
    BrandOverlayImageCache* logos = nullptr;
    VideoPreviewFrameExtractor* posters = nullptr;
    CollageImageLoader* imageLoader = nullptr;
    CollageHeartbeats* heartbeats = nullptr;
    CollageWallsShown* wallsShown = nullptr;
    LookAheadSchedule* lookAhead = nullptr;
    LayerBands* layerBands = nullptr;
    SlideshowInputMonitor* inputMonitor = nullptr;
    ExternalPlayerLauncher* externalPlayer = nullptr;
    // The controls a host outside kiosk mode shows over its windows; neither program has any.
    SlideshowControlsFactory controls;
    // What the slideshow windows ask of the window manager.
    std::shared_ptr<platform::WindowHints> windowHints;

    // Makes each of the process's objects, in order, on `scheduler`; after the program has
    // configured the engine's host.
    static EngineProcess start(std::shared_ptr<platform::Scheduler> scheduler);

    PlaybackServices playback() const;
    // The host is asked for kiosk mode, and the logo overlay's settings read, at each call:
    // once per window, when it opens.
    ViewServices views() const;
    ItemViewServices itemViews() const { return views().itemViews(); }
};

} // namespace engine
