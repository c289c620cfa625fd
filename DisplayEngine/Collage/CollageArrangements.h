#pragma once

#include "DisplayEngine/Collage/CollageArrangement.h"
#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Core/CollageTypes.h"
#include "DisplayEngine/Core/UniformRandom.h"
#include "Platform/Scheduler.h"

#include <memory>

namespace engine {

// What the wall hands the arrangement it makes; each takes what it uses.
struct CollageArrangementServices {
    CollageSlideshowSettingsStore& settings;
    platform::Scheduler& scheduler;
    UniformRandom& random;
};

// The arrangement of `layout`, as its row in `CollageArrangements.cpp` makes it.
std::unique_ptr<CollageArrangement> makeCollageArrangement(CollageLayout layout, CollageWallHost& wall,
                                                           const CollageArrangementServices& services);

} // namespace engine
