#pragma once

#include "support/ProcessSlots.h"
#include "DisplayEngine/Core/UndecodableMedia.h"
#include "DisplayEngine/Core/UniformRandom.h"
#include "DisplayEngine/MediaViews/ItemViewServices.h"
#include "DisplayEngine/MediaViews/MediaTasks.h"
#include "Platform/KeyValueStore.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Scheduler.h"
#include "support/ProcessPosters.h"
#include "support/ProcessUndecodable.h"

namespace testing_support {

// What the photo layers hand their item views, taken from the process as the test has set it up
// (the engine's slots read now), on `scheduler`. The programs' come from their `EngineProcess`,
// made once; a test library below the window factory cannot reach it.
inline engine::ItemViewServices processItemViewServices(platform::Scheduler& scheduler)
{
    return engine::ItemViewServices{scheduler,
                                    testing_support::ProcessSlots::hostShell(),
                                    testing_support::processUndecodable(),
                                    processPosters(),
                                    engine::mediaTasks(),
                                    platform::NotificationCenter::shared(),
                                    platform::KeyValueStore::standardShared(),
                                    engine::systemUniformRandom()};
}

} // namespace testing_support
