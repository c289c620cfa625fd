#include "DisplayEngine/Collage/Views/CollageWallsShown.h"

#include <algorithm>

namespace engine {

bool CollageWallsShown::othersChange(const Wall& wall) const
{
    return std::any_of(m_walls.begin(), m_walls.end(),
                       [&wall](const Wall* other) { return other != &wall && other->changing(); });
}

} // namespace engine
