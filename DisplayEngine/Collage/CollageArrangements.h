#pragma once

#include "DisplayEngine/Collage/CollageArrangement.h"
#include "DisplayEngine/Core/CollageTypes.h"

#include <memory>

namespace engine {

// The arrangement of `layout`, as its row in `Core/CollageLayouts.def` names it.
std::unique_ptr<CollageArrangement> makeCollageArrangement(CollageLayout layout, CollageWallHost& wall,
                                                           const CollageArrangementServices& services);

} // namespace engine
