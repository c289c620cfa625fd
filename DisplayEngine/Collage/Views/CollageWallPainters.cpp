#include "DisplayEngine/Collage/Views/CollageWallPainters.h"

#include "DisplayEngine/Collage/Views/CollageFlowPainter.h"
#include "DisplayEngine/Collage/Views/CollageMosaicPainter.h"
#include "DisplayEngine/Collage/Views/CollageTablePainter.h"

#include <array>
#include <cstddef>
#include <utility>

namespace engine {

namespace {

using MakePainter = std::unique_ptr<CollageWallPainter> (*)(CollageWallPainter::Host&);

template <typename Painter>
std::unique_ptr<CollageWallPainter> makePainter(CollageWallPainter::Host& host)
{
    return std::make_unique<Painter>(host);
}

// One row per layout, in the order of `collageLayoutRows`.
constexpr std::array<std::pair<CollageLayout, MakePainter>, collageLayoutRows.size()> painters{{
    {CollageLayout::collage, &makePainter<CollageMosaicPainter>},
    {CollageLayout::flow, &makePainter<CollageFlowPainter>},
    {CollageLayout::scatter, &makePainter<CollageTablePainter>},
}};

static_assert(registersEveryLayoutInOrder(painters), "one painter per layout, in the layouts' order");

} // namespace

std::unique_ptr<CollageWallPainter> makeCollageWallPainter(CollageLayout layout, CollageWallPainter::Host& host)
{
    return painters[std::size_t(layout)].second(host);
}

} // namespace engine
