#include "DisplayEngine/Manager/Views/EngineProcess.h"

#include "DisplayEngine/Collage/CollageHeartbeats.h"
#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Collage/Views/CollageImageLoader.h"
#include "DisplayEngine/Collage/Views/CollageWallsShown.h"
#include "DisplayEngine/Core/BrandOverlayFile.h"
#include "DisplayEngine/Core/ReviewPromptManager.h"
#include "DisplayEngine/Core/TagManager.h"
#include "DisplayEngine/Core/UndecodableMedia.h"
#include "DisplayEngine/ExternalPlayer/ExternalPlayerLauncher.h"
#include "DisplayEngine/MediaViews/VideoPreviewFrameExtractor.h"
#include "DisplayEngine/Screen/LayerBands.h"
#include "DisplayEngine/Screen/LookAheadSchedule.h"
#include "DisplayEngine/Screen/SlideshowInputMonitor.h"
#include "Platform/Log.h"

#include <QThread>

#include <algorithm>
#include <memory>

namespace engine {

// Made in this order and gone in the reverse one: the walls' loader waits for its own workers
// as it goes, before the posters it asks.
struct EngineProcess::Made {
    std::unique_ptr<CollageSlideshowSettingsStore> collageSettings;
    std::unique_ptr<UndecodableMedia> undecodable;
    std::unique_ptr<ReviewPromptManager> reviewPrompts;
    std::unique_ptr<TagManager> tags;
    std::unique_ptr<VideoPreviewFrameStore> posterMoments;
    std::unique_ptr<VideoPreviewFrameExtractor> posters;
    std::unique_ptr<CollageImageLoader> imageLoader;
    std::unique_ptr<ExternalPlayerLauncher> externalPlayer;
};

EngineProcess EngineProcess::start(Inputs inputs)
{
    // The one place the engine's objects are made: the buses and stores first, then what
    // posts to them, then the workers that decode and the views' caches.
    EngineProcess process;
    process.scheduler = std::move(inputs.scheduler);
    process.host = std::move(inputs.host);
    process.analytics = std::move(inputs.analytics);
    process.preferences = std::move(inputs.preferences);
    process.store = std::move(inputs.store);
    process.storage = std::move(inputs.storage);
    auto made = std::make_shared<Made>();
    made->collageSettings = std::make_unique<CollageSlideshowSettingsStore>(process.store);
    process.collageSettings = made->collageSettings.get();
    process.random = systemUniformRandom();
    process.notifications = inputs.notifications;
    process.decodes = inputs.decodes;
    made->undecodable = std::make_unique<UndecodableMedia>(process.host);
    process.undecodable = made->undecodable.get();
    made->reviewPrompts =
        std::make_unique<ReviewPromptManager>(process.store, process.scheduler, process.analytics, [] {
            platform::Logger("review").info("A review request is due; this host shows none");
        });
    process.reviewPrompts = made->reviewPrompts.get();
    process.displaySleep = inputs.displaySleep;
    process.displaySleepReason = std::move(inputs.displaySleepReason);
    made->tags = std::make_unique<TagManager>(process.store, process.scheduler, process.analytics);
    process.tags = made->tags.get();
    process.logos = inputs.logos;
    process.overlay = inputs.overlay ? std::move(inputs.overlay) : std::make_shared<BrandOverlayChoice>();
    // Their chosen moments in the program's preferences.
    made->posterMoments = std::make_unique<VideoPreviewFrameStore>(process.store);
    made->posters = std::make_unique<VideoPreviewFrameExtractor>(*made->posterMoments, *process.undecodable,
                                                                 *process.decodes, *process.notifications,
                                                                 process.random);
    process.posters = made->posters.get();
    // Never destroyed: walls may beat until exit.
    static auto* heartbeats = new CollageHeartbeats;
    process.heartbeats = heartbeats;
    // Wall views go as their windows close, which may be after the statics at exit.
    static auto* wallsShown = new CollageWallsShown;
    process.wallsShown = wallsShown;
    made->imageLoader = std::make_unique<CollageImageLoader>(*process.posters);
    process.imageLoader = made->imageLoader.get();
    // Windows use it until the process ends: made once, on the first start's look-ahead workers
    // (a program has one set of them).
    static auto* lookAhead = new LookAheadSchedule(*inputs.lookAheads, *inputs.playingFrames);
    process.lookAhead = lookAhead;
    // A thread for each core beside the painting one, asleep between frames.
    static auto* layerBands = new LayerBands(std::max(1, QThread::idealThreadCount()));
    process.layerBands = layerBands;
    static auto* inputMonitor = new SlideshowInputMonitor;
    process.inputMonitor = inputMonitor;
    made->externalPlayer = std::make_unique<ExternalPlayerLauncher>(process.store, process.analytics);
    process.externalPlayer = made->externalPlayer.get();
    process.windowHints = std::move(inputs.windowHints);
    process.memoryPages = std::move(inputs.memoryPages);
    process.application = inputs.application;
    process.made = std::move(made);
    return process;
}

PlaybackServices EngineProcess::playback() const
{
    return PlaybackServices{*scheduler, host, random, *undecodable, *reviewPrompts, *displaySleep, displaySleepReason,
                            *notifications, analytics, preferences, store};
}

ViewServices EngineProcess::views() const
{
    return ViewServices{host->isKioskMode(),
                        host,
                        *scheduler,
                        *tags,
                        *imageLoader,
                        *heartbeats,
                        *wallsShown,
                        random,
                        *inputMonitor,
                        *externalPlayer,
                        *undecodable,
                        analytics,
                        preferences,
                        overlay->load(*storage),
                        *logos,
                        *posters,
                        *decodes,
                        *lookAhead,
                        *layerBands,
                        *notifications,
                        store,
                        controls,
                        application};
}

} // namespace engine
