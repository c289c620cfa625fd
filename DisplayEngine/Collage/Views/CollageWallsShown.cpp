#include "DisplayEngine/Collage/Views/CollageWallsShown.h"

#include "DisplayEngine/Collage/Views/CollageWallView.h"

#include <algorithm>

namespace engine {

bool CollageWallsShown::othersChange(const CollageWallView& view) const
{
    return std::any_of(m_views.begin(), m_views.end(),
                       [&view](const CollageWallView* other) { return other != &view && other->changing(); });
}

} // namespace engine
