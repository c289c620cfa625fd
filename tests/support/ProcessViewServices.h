#pragma once

#include "DisplayEngine/Collage/CollageHeartbeats.h"
#include "DisplayEngine/Collage/Views/CollageImageLoader.h"
#include "DisplayEngine/Collage/Views/CollageWallsShown.h"
#include "DisplayEngine/Core/BrandOverlayFile.h"
#include "DisplayEngine/Core/BrandOverlayImageCache.h"
#include "support/ProcessSlots.h"
#include "DisplayEngine/Core/TagManager.h"
#include "DisplayEngine/Core/UndecodableMedia.h"
#include "DisplayEngine/Core/UniformRandom.h"
#include "DisplayEngine/ExternalPlayer/ExternalPlayerLauncher.h"
#include "DisplayEngine/MediaViews/MediaTasks.h"
#include "DisplayEngine/Screen/LayerBands.h"
#include "DisplayEngine/Screen/LookAheadSchedule.h"
#include "DisplayEngine/Screen/SlideshowInputMonitor.h"
#include "DisplayEngine/Screen/ViewServices.h"
#include "Platform/KeyValueStore.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Scheduler.h"
#include "support/ProcessPosters.h"
#include "support/ProcessTags.h"
#include "support/ProcessUndecodable.h"

#include <QThread>

#include <algorithm>

namespace testing_support {

// The walls' loader the views of a test program share, on the process's posters; kept until the
// process ends, as a program's start-up keeps its own.
inline engine::CollageImageLoader& processImageLoader()
{
    static auto* loader = new engine::CollageImageLoader(processPosters());
    return *loader;
}

// When the windows of a test program decode their coming photos, and when the pointer last
// moved over one of them; each kept until the process ends, as a program's are.
inline engine::LookAheadSchedule& processLookAhead()
{
    static auto* schedule = new engine::LookAheadSchedule(engine::lookAheadTasks(), engine::playingFrameTasks());
    return *schedule;
}

inline engine::CollageHeartbeats& processHeartbeats()
{
    static auto* heartbeats = new engine::CollageHeartbeats;
    return *heartbeats;
}

inline engine::CollageWallsShown& processWallsShown()
{
    static auto* walls = new engine::CollageWallsShown;
    return *walls;
}

inline engine::SlideshowInputMonitor& processInputMonitor()
{
    static auto* monitor = new engine::SlideshowInputMonitor;
    return *monitor;
}

// The players a test program's views hand videos to, on the process's preferences and
// analytics as they are when first asked; kept until the process ends, as a program's is.
inline engine::ExternalPlayerLauncher& processExternalPlayer()
{
    static auto* launcher =
        new engine::ExternalPlayerLauncher(platform::KeyValueStore::standardShared(), testing_support::ProcessSlots::analytics());
    return *launcher;
}

// The threads the views of a test program draw their moving layers' bands on, one for each core
// as a program's are, kept until the process ends.
inline engine::LayerBands& processLayerBands()
{
    static auto* bands = new engine::LayerBands(std::max(1, QThread::idealThreadCount()));
    return *bands;
}

// What a program's window factory hands the views, taken from the process as the test has set
// it up (the engine's slots read now), on `scheduler`. The programs take theirs from their
// `EngineProcess`, made once; a test library below the window factory cannot.
inline engine::ViewServices processViewServices(platform::Scheduler& scheduler)
{
    auto host = testing_support::ProcessSlots::hostShell();
    const bool kiosk = host->isKioskMode();
    return engine::ViewServices{kiosk,
                                std::move(host),
                                scheduler,
                                processTags(),
                                processImageLoader(),
                                processHeartbeats(),
                                processWallsShown(),
                                engine::systemUniformRandom(),
                                processInputMonitor(),
                                processExternalPlayer(),
                                testing_support::processUndecodable(),
                                testing_support::ProcessSlots::analytics(),
                                testing_support::ProcessSlots::settings(),
                                engine::BrandOverlayFile::load(engine::EngineStorage(
                                    platform::StorageLocations::current(), std::string(engine::EngineStorage::defaultAppName))),
                                engine::BrandOverlayImageCache::shared(),
                                processPosters(),
                                engine::mediaTasks(),
                                processLookAhead(),
                                processLayerBands(),
                                platform::NotificationCenter::shared(),
                                platform::KeyValueStore::standardShared(),
                                {},
                                qGuiApp};
}

} // namespace testing_support
