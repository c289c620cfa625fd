#include "DisplayEngine/Collage/CollageArrangements.h"

#include "DisplayEngine/Collage/CollageFlowArrangement.h"
#include "DisplayEngine/Collage/CollageMosaicArrangement.h"
#include "DisplayEngine/Collage/CollageScatterArrangement.h"

#include <array>
#include <cstddef>
#include <utility>

namespace engine {

namespace {

using MakeArrangement = std::unique_ptr<CollageArrangement> (*)(CollageWallHost&, const CollageArrangementServices&);

// One row per layout, in the order of `collageLayoutRows`.
constexpr std::array<std::pair<CollageLayout, MakeArrangement>, collageLayoutRows.size()> arrangements{{
    {CollageLayout::collage,
     [](CollageWallHost& wall, const CollageArrangementServices& services) -> std::unique_ptr<CollageArrangement> {
         return std::make_unique<CollageMosaicArrangement>(wall, services.settings);
     }},
    {CollageLayout::flow,
     [](CollageWallHost& wall, const CollageArrangementServices& services) -> std::unique_ptr<CollageArrangement> {
         return std::make_unique<CollageFlowArrangement>(wall, services.settings, services.scheduler, services.random);
     }},
    {CollageLayout::scatter,
     [](CollageWallHost& wall, const CollageArrangementServices& services) -> std::unique_ptr<CollageArrangement> {
         return std::make_unique<CollageScatterArrangement>(wall, services.random);
     }},
}};

static_assert(registersEveryLayoutInOrder(arrangements), "one arrangement per layout, in the layouts' order");

} // namespace

std::unique_ptr<CollageArrangement> makeCollageArrangement(CollageLayout layout, CollageWallHost& wall,
                                                           const CollageArrangementServices& services)
{
    return arrangements[std::size_t(layout)].second(wall, services);
}

} // namespace engine
