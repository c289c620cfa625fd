/*
 * Gathers the process's shared objects into the bundle that a slideshow window's views are handed.
 * The kiosk answer and the logo settings are read during the call, so a later change to either
 * does not reach a bundle already made. The scheduler is the caller's own and is held by
 * reference, so it must outlive the bundle.
 */
#include "DisplayEngine/Screen/ViewServices.h"

#include "DisplayEngine/Collage/Views/CollageImageLoader.h"
#include "DisplayEngine/Core/BrandOverlayFile.h"
#include "DisplayEngine/Core/BrandOverlayImageCache.h"
#include "DisplayEngine/Core/EngineServices.h"
#include "DisplayEngine/Core/TagManager.h"
#include "DisplayEngine/Core/UndecodableMedia.h"
#include "DisplayEngine/ExternalPlayer/ExternalPlayerLauncher.h"
#include "DisplayEngine/MediaViews/MediaTasks.h"
#include "DisplayEngine/MediaViews/VideoPreviewFrameExtractor.h"
#include "DisplayEngine/Screen/LookAheadSchedule.h"
#include "DisplayEngine/Screen/SlideshowInputMonitor.h"

namespace engine {

ViewServices ViewServices::ofProcess(platform::Scheduler& scheduler)
{
    auto host = EngineServices::hostShell();
    // Asked before the host is moved into the bundle: the move leaves this local pointer null, so
    // asking afterwards would dereference nothing.
    const bool kiosk = host->isKioskMode();
    return ViewServices{kiosk,
                        std::move(host),
                        scheduler,
                        TagManager::shared(),
                        CollageImageLoader::shared(),
                        SlideshowInputMonitor::shared(),
                        ExternalPlayerLauncher::shared(),
                        UndecodableMedia::shared(),
                        EngineServices::analytics(),
                        EngineServices::settings(),
                        BrandOverlayFile::load(),
                        BrandOverlayImageCache::shared(),
                        VideoPreviewFrameExtractor::shared(),
                        mediaTasks(),
                        LookAheadSchedule::shared(),
                        platform::NotificationCenter::shared(),
                        platform::KeyValueStore::standardShared()};
}

} // namespace engine
