#pragma once

#include "DisplayEngine/Core/EngineStorage.h"
#include "DisplayEngine/MediaViews/ItemViewServices.h"
#include "DisplayEngine/Playback/PlaybackServices.h"
#include "DisplayEngine/Screen/ViewServices.h"
#include "Platform/WindowHints.h"

#include <QGuiApplication>

#include <memory>
#include <optional>
#include <string>

namespace engine {

class BrandOverlayChoice;
class CollageSlideshowSettingsStore;

// The engine's services for one process, made by a program's start-up on the main thread, in
// the order of the fields below, before any thread of ours runs, and handed down from there:
// the manager gets `playback()`, its window factory `views()`. Nothing below the start-up asks
// for a process-wide object. What a start builds on its inputs is its own (a test program starts
// once per test) and goes with the last copy, each of which refers to the same objects; the
// programs' copies are held by their manager, which is never released, and what the workers
// beside the painting thread touch at exit is made once and never destroyed.
struct EngineProcess {
    // What the program's start-up chooses and hands in.
    struct Inputs {
        std::shared_ptr<platform::Scheduler> scheduler;
        std::shared_ptr<HostShell> host;
        std::shared_ptr<AnalyticsSink> analytics;
        std::shared_ptr<SettingsProviding> preferences;
        std::shared_ptr<platform::KeyValueStore> store;
        // Where the program keeps the engine's files (the logo overlay's settings).
        EngineStorage storage;
        platform::NotificationCenter* notifications = nullptr;
        platform::ThreadTaskQueue* decodes = nullptr;
        // The workers the windows decode their coming photos on.
        platform::ThreadTaskQueue* lookAheads = nullptr;
        // The worker the pictures playing on screen make their frames on.
        platform::ThreadTaskQueue* playingFrames = nullptr;
        platform::DisplaySleepInhibitor* displaySleep = nullptr;
        // The reason the program gives for keeping the display awake.
        std::string displaySleepReason;
        BrandOverlayImageCache* logos = nullptr;
        // The logo overlay the program chose for its windows, which it may change between walls.
        std::shared_ptr<BrandOverlayChoice> overlay;
        std::shared_ptr<platform::WindowHints> windowHints;
        // The workers that make a kiosk window's picture present before it first shows
        // (`platform::MemoryPages::makeLane`), which the start-up ends before the windows go.
        std::shared_ptr<platform::ThreadTaskQueue> memoryPages;
        // The application whose events and screens the windows and the manager follow.
        QGuiApplication* application = nullptr;
    };

    std::shared_ptr<platform::Scheduler> scheduler;
    std::shared_ptr<HostShell> host;
    std::shared_ptr<AnalyticsSink> analytics;
    std::shared_ptr<SettingsProviding> preferences;
    std::shared_ptr<platform::KeyValueStore> store;
    // Always set by `start`.
    std::optional<EngineStorage> storage;
    // The walls' settings, on those preferences, for the manager.
    CollageSlideshowSettingsStore* collageSettings = nullptr;
    UniformRandom random;
    platform::NotificationCenter* notifications = nullptr;
    platform::ThreadTaskQueue* decodes = nullptr;
    UndecodableMedia* undecodable = nullptr;
    ReviewPromptManager* reviewPrompts = nullptr;
    platform::DisplaySleepInhibitor* displaySleep = nullptr;
    std::string displaySleepReason;
    TagManager* tags = nullptr;
    BrandOverlayImageCache* logos = nullptr;
    // Always set by `start`: none given is none chosen.
    std::shared_ptr<BrandOverlayChoice> overlay;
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
    std::shared_ptr<platform::ThreadTaskQueue> memoryPages;
    QGuiApplication* application = nullptr;
    // What this start made on its inputs, which the pointers above refer to.
    struct Made;
    std::shared_ptr<const Made> made;

    // Makes each of the process's objects, in order, on what it is given.
    static EngineProcess start(Inputs inputs);

    PlaybackServices playback() const;
    // The host is asked for kiosk mode, and the logo overlay's settings read (those chosen, else
    // the file's), at each call:
    // once per window, when it opens.
    ViewServices views() const;
    ItemViewServices itemViews() const { return views().itemViews(); }
};

} // namespace engine
