#include "DisplayEngine/Screen/SlideshowViewRouting.h"

#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"

namespace engine {

// Without a manager of its own to ask, every wall follows the shared setting.
FlowOrientation SlideshowViewRouting::flowOrientation(const SlideshowViewModel&) const
{
    return CollageSlideshowSettingsStore::shared().flowOrientation();
}

void SlideshowViewRouting::setFlowOrientation(FlowOrientation orientation, SlideshowViewModel&)
{
    CollageSlideshowSettingsStore::shared().setFlowOrientation(orientation);
}

} // namespace engine
