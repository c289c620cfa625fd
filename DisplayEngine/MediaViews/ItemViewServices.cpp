/*
 * Bundles the process-wide services an item view uses with the scheduler the caller passes in. The
 * values follow the struct's member order; `random` is left out and so is initialised from an
 * empty list.
 */
#include "DisplayEngine/MediaViews/ItemViewServices.h"

#include "DisplayEngine/Core/EngineServices.h"
#include "DisplayEngine/Core/UndecodableMedia.h"
#include "DisplayEngine/MediaViews/MediaTasks.h"
#include "DisplayEngine/MediaViews/VideoPreviewFrameExtractor.h"

namespace engine {

ItemViewServices ItemViewServices::ofProcess(platform::Scheduler& scheduler)
{
    return ItemViewServices{scheduler, EngineServices::hostShell(), UndecodableMedia::shared(),
                            VideoPreviewFrameExtractor::shared(), mediaTasks(),
                            platform::NotificationCenter::shared(), platform::KeyValueStore::standardShared()};
}

} // namespace engine
