/*
 * Builds the arrangement for a layout by table lookup. The layouts' rows are included twice under
 * different macros: the first pass declares one maker per row, the second fills an array that
 * pairs each layout with its maker.
 */
#include "DisplayEngine/Collage/CollageArrangements.h"

#include <array>
#include <cstddef>
#include <utility>

namespace engine {

using MakeArrangement = std::unique_ptr<CollageArrangement> (*)(CollageWallHost&, const CollageArrangementServices&);

// Each layout's maker, defined in its arrangement's own file: declared here from the rows, so
// that a layout's header needs no line in this file.
#define ORVELLA_WALL_LAYOUT(layout, stored, wire, caption, menuEntry, menuWeight, style, startsStyle, cyclesTiles, \
                            arrangement, painter)                                                                 \
    std::unique_ptr<CollageArrangement> make##arrangement(CollageWallHost&, const CollageArrangementServices&);
#include "DisplayEngine/Core/CollageLayouts.def"
#undef ORVELLA_WALL_LAYOUT

namespace {

constexpr std::array arrangements{
#define ORVELLA_WALL_LAYOUT(layout, stored, wire, caption, menuEntry, menuWeight, style, startsStyle, cyclesTiles, \
                            arrangement, painter)                                                                 \
    std::pair<CollageLayout, MakeArrangement>{CollageLayout::layout, &make##arrangement},
#include "DisplayEngine/Core/CollageLayouts.def"
#undef ORVELLA_WALL_LAYOUT
};

// The lookup below uses the layout's numeric value as the array index, so a row out of order would
// build another layout's arrangement; this check stops the build instead.
static_assert(registersEveryLayoutInOrder(arrangements), "one arrangement per layout, in the layouts' order");

} // namespace

std::unique_ptr<CollageArrangement> makeCollageArrangement(CollageLayout layout, CollageWallHost& wall,
                                                           const CollageArrangementServices& services)
{
    // The index is not range-checked, so layout must be a value that has a row.
    return arrangements[std::size_t(layout)].second(wall, services);
}

} // namespace engine
