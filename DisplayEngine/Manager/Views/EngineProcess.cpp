#include "DisplayEngine/Manager/Views/EngineProcess.h"

#include "DisplayEngine/Collage/CollageHeartbeats.h"
#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Collage/Views/CollageImageLoader.h"
#include "DisplayEngine/Collage/Views/CollageWallsShown.h"
#include "DisplayEngine/Core/BrandOverlayFile.h"
#include "DisplayEngine/Core/BrandOverlayImageCache.h"
#include "DisplayEngine/Core/EngineServices.h"
#include "DisplayEngine/Core/ReviewPromptManager.h"
#include "DisplayEngine/Core/TagManager.h"
#include "DisplayEngine/Core/UndecodableMedia.h"
#include "DisplayEngine/ExternalPlayer/ExternalPlayerLauncher.h"
#include "DisplayEngine/MediaViews/MediaTasks.h"
#include "DisplayEngine/MediaViews/VideoPreviewFrameExtractor.h"
#include "DisplayEngine/Screen/LayerBands.h"
#include "DisplayEngine/Screen/LookAheadSchedule.h"
#include "DisplayEngine/Screen/SlideshowInputMonitor.h"
#include "Platform/Log.h"

#include <QThread>

#include <algorithm>

namespace engine {

EngineProcess EngineProcess::start(std::shared_ptr<platform::Scheduler> scheduler)
{
    // The one place the process's objects are made: the buses and stores first, then what
    // posts to them, then the workers that decode and the views' caches.
    EngineProcess process;
    process.scheduler = std::move(scheduler);
    process.host = EngineServices::hostShell();
    process.analytics = EngineServices::analytics();
    process.preferences = EngineServices::settings();
    process.store = platform::KeyValueStore::standardShared();
    static auto* collageSettings = new CollageSlideshowSettingsStore(process.store);
    process.collageSettings = collageSettings;
    process.random = systemUniformRandom();
    process.notifications = &platform::NotificationCenter::shared();
    process.decodes = &mediaTasks();
    static auto* undecodable = new UndecodableMedia(process.host);
    process.undecodable = undecodable;
    static auto* reviewPrompts = new ReviewPromptManager(process.store, process.scheduler, process.analytics, [] {
        platform::Logger("review").info("A review request is due; this host shows none");
    });
    process.reviewPrompts = reviewPrompts;
    process.displaySleep = &platform::DisplaySleepInhibitor::current();
    static auto* tags = new TagManager(process.store, process.scheduler, process.analytics);
    process.tags = tags;
    process.logos = &BrandOverlayImageCache::shared();
    // Their chosen moments in the program's preferences; kept until the process ends, as the
    // decodes that fill them run until then.
    static auto* posterMoments = new VideoPreviewFrameStore(process.store);
    static auto* posters = new VideoPreviewFrameExtractor(*posterMoments, *process.undecodable, *process.decodes,
                                                          *process.notifications, process.random);
    process.posters = posters;
    // Never destroyed: walls may beat until exit.
    static auto* heartbeats = new CollageHeartbeats;
    process.heartbeats = heartbeats;
    // Wall views go as their windows close, which may be after the statics at exit.
    static auto* wallsShown = new CollageWallsShown;
    process.wallsShown = wallsShown;
    // Kept until the process ends, as its posters are.
    static auto* imageLoader = new CollageImageLoader(*process.posters);
    process.imageLoader = imageLoader;
    // On the look-ahead workers of the media views; windows use it until the process ends.
    static auto* lookAhead = new LookAheadSchedule(lookAheadTasks());
    process.lookAhead = lookAhead;
    // A thread for each core beside the painting one, asleep between frames.
    static auto* layerBands = new LayerBands(std::max(1, QThread::idealThreadCount()));
    process.layerBands = layerBands;
    static auto* inputMonitor = new SlideshowInputMonitor;
    process.inputMonitor = inputMonitor;
    static auto* externalPlayer = new ExternalPlayerLauncher(process.store, process.analytics);
    process.externalPlayer = externalPlayer;
    process.windowHints = platform::WindowHints::currentShared();
    return process;
}

PlaybackServices EngineProcess::playback() const
{
    return PlaybackServices{*scheduler,     host,      random,      *undecodable, *reviewPrompts, *displaySleep,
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
                        BrandOverlayFile::load(),
                        *logos,
                        *posters,
                        *decodes,
                        *lookAhead,
                        *layerBands,
                        *notifications,
                        store,
                        controls};
}

} // namespace engine
