/*
 * Gathers what an engine process is started with, around a scheduler and a host that the caller
 * supplies. The analytics sink, settings provider and overlay choice are made afresh at each call,
 * while the task queues, the notification center and the image cache are the ones the whole
 * process shares. Two calls therefore give inputs that still meet in that shared state.
 */
#pragma once

#include "DisplayEngine/Core/AnalyticsSink.h"
#include "DisplayEngine/Core/BrandOverlayFile.h"
#include "DisplayEngine/Core/BrandOverlayImageCache.h"
#include "DisplayEngine/Core/SettingsProviding.h"
#include "DisplayEngine/Manager/Views/EngineProcess.h"
#include "DisplayEngine/MediaViews/MediaTasks.h"
#include "Platform/DisplaySleepInhibitor.h"
#include "Platform/KeyValueStore.h"
#include "Platform/MemoryPages.h"
#include "Platform/NotificationCenter.h"
#include "Platform/StorageLocations.h"
#include "Platform/WindowHints.h"

#include <QGuiApplication>

#include <memory>
#include <string>

namespace testing_support {

// What the programs' start-ups hand the engine, on the given scheduler and host; the tests' and
// the benchmarks' own start.
inline engine::EngineProcess::Inputs processInputs(std::shared_ptr<platform::Scheduler> scheduler,
                                                   std::shared_ptr<engine::HostShell> host)
{
    // The values fill the fields by position, so their order must follow the declaration of
    // `Inputs`. The display sleep inhibitor is whichever is current at this call, so a test
    // installs its own beforehand. `qGuiApp` is null until the application object exists.
    return {std::move(scheduler),
            std::move(host),
            std::make_shared<engine::NullAnalyticsSink>(),
            std::make_shared<engine::InertSettingsProvider>(),
            platform::KeyValueStore::standardShared(),
            engine::EngineStorage(platform::StorageLocations::current(), std::string(engine::EngineStorage::defaultAppName)),
            &platform::NotificationCenter::shared(),
            &engine::mediaTasks(),
            &engine::lookAheadTasks(),
            &engine::playingFrameTasks(),
            &platform::DisplaySleepInhibitor::current(),
            "Slideshow is active",
            &engine::BrandOverlayImageCache::shared(),
            std::make_shared<engine::BrandOverlayChoice>(),
            platform::WindowHints::currentShared(),
            platform::MemoryPages::makeLane(),
            qGuiApp};
}

} // namespace testing_support
