#pragma once

#include "DisplayEngine/Collage/Views/CollageWallPainter.h"
#include "DisplayEngine/Core/CollageTypes.h"

#include <memory>

namespace engine {

// The painter of `layout`, as its row in `Core/CollageLayouts.def` names it.
std::unique_ptr<CollageWallPainter> makeCollageWallPainter(CollageLayout layout, CollageWallPainter::Host& host);

} // namespace engine
