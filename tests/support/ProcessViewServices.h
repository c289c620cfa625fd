#pragma once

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
#include "DisplayEngine/Screen/ViewServices.h"
#include "Platform/KeyValueStore.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Scheduler.h"

namespace testing_support {

// What a program's window factory hands the views, taken from the process as the test has set
// it up (the engine's slots read now), on `scheduler`. The programs take theirs from their
// `EngineProcess`, made once; a test library below the window factory cannot.
inline engine::ViewServices processViewServices(platform::Scheduler& scheduler)
{
    auto host = engine::EngineServices::hostShell();
    const bool kiosk = host->isKioskMode();
    return engine::ViewServices{kiosk,
                                std::move(host),
                                scheduler,
                                engine::TagManager::shared(),
                                engine::CollageImageLoader::shared(),
                                engine::SlideshowInputMonitor::shared(),
                                engine::ExternalPlayerLauncher::shared(),
                                engine::UndecodableMedia::shared(),
                                engine::EngineServices::analytics(),
                                engine::EngineServices::settings(),
                                engine::BrandOverlayFile::load(),
                                engine::BrandOverlayImageCache::shared(),
                                engine::VideoPreviewFrameExtractor::shared(),
                                engine::mediaTasks(),
                                engine::LookAheadSchedule::shared(),
                                platform::NotificationCenter::shared(),
                                platform::KeyValueStore::standardShared(),
                                {}};
}

} // namespace testing_support
