#include "DisplayEngine/Manager/Views/EngineProcess.h"

#include "DisplayEngine/Collage/Views/CollageImageLoader.h"
#include "DisplayEngine/Core/BrandOverlayFile.h"
#include "DisplayEngine/Core/BrandOverlayImageCache.h"
#include "DisplayEngine/Core/EngineServices.h"
#include "DisplayEngine/Core/ReviewPromptManager.h"
#include "DisplayEngine/Core/TagManager.h"
#include "DisplayEngine/Core/UndecodableMedia.h"
#include "DisplayEngine/ExternalPlayer/ExternalPlayerLauncher.h"
#include "DisplayEngine/MediaViews/MediaTasks.h"
#include "DisplayEngine/MediaViews/VideoPreviewFrameExtractor.h"
#include "DisplayEngine/Screen/LookAheadSchedule.h"
#include "DisplayEngine/Screen/SlideshowInputMonitor.h"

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
    process.random = systemUniformRandom();
    process.notifications = &platform::NotificationCenter::shared();
    process.decodes = &mediaTasks();
    process.undecodable = &UndecodableMedia::shared();
    process.reviewPrompts = &ReviewPromptManager::shared();
    process.tags = &TagManager::shared();
    process.logos = &BrandOverlayImageCache::shared();
    process.posters = &VideoPreviewFrameExtractor::shared();
    process.imageLoader = &CollageImageLoader::shared();
    process.lookAhead = &LookAheadSchedule::shared();
    process.inputMonitor = &SlideshowInputMonitor::shared();
    process.externalPlayer = &ExternalPlayerLauncher::shared();
    return process;
}

PlaybackServices EngineProcess::playback() const
{
    return PlaybackServices{*scheduler, host,          random,    *undecodable, *reviewPrompts,
                            *notifications, analytics, preferences};
}

ViewServices EngineProcess::views() const
{
    return ViewServices{host->isKioskMode(),
                        host,
                        *scheduler,
                        *tags,
                        *imageLoader,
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
                        *notifications,
                        store,
                        controls};
}

} // namespace engine
