#include "DisplayEngine/Collage/Views/CollageWallPainters.h"

#include <array>
#include <cstddef>
#include <utility>

namespace engine {

using MakePainter = std::unique_ptr<CollageWallPainter> (*)(CollageWallPainter::Host&);

// Each layout's maker, defined in its painter's own file: declared here from the rows, so that
// a layout's header needs no line in this file.
#define ORVELLA_WALL_LAYOUT(layout, stored, wire, caption, menuEntry, menuWeight, style, startsStyle, cyclesTiles, \
                            arrangement, painter)                                                                 \
    std::unique_ptr<CollageWallPainter> make##painter(CollageWallPainter::Host&);
#include "DisplayEngine/Core/CollageLayouts.def"
#undef ORVELLA_WALL_LAYOUT

namespace {

constexpr std::array painters{
#define ORVELLA_WALL_LAYOUT(layout, stored, wire, caption, menuEntry, menuWeight, style, startsStyle, cyclesTiles, \
                            arrangement, painter)                                                                 \
    std::pair<CollageLayout, MakePainter>{CollageLayout::layout, &make##painter},
#include "DisplayEngine/Core/CollageLayouts.def"
#undef ORVELLA_WALL_LAYOUT
};

static_assert(registersEveryLayoutInOrder(painters), "one painter per layout, in the layouts' order");

} // namespace

std::unique_ptr<CollageWallPainter> makeCollageWallPainter(CollageLayout layout, CollageWallPainter::Host& host)
{
    return painters[std::size_t(layout)].second(host);
}

} // namespace engine
