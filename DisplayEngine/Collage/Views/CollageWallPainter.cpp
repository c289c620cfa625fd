#include "DisplayEngine/Collage/Views/CollageWallPainter.h"

#include "DisplayEngine/Collage/Views/CollageFlowPainter.h"
#include "DisplayEngine/Collage/Views/CollageMosaicPainter.h"
#include "DisplayEngine/Collage/Views/CollageTablePainter.h"

namespace engine {

QSize CollageWallPainter::pictureBox(QSizeF size, double devicePixelRatio) const
{
    return QSize(std::max(1, qRound(size.width() * devicePixelRatio)), std::max(1, qRound(size.height() * devicePixelRatio)));
}

std::unique_ptr<CollageWallPainter> makeCollageWallPainter(CollageLayout layout, CollageWallPainter::Host& host)
{
    switch (layout) {
    case CollageLayout::collage:
        return std::make_unique<CollageMosaicPainter>(host);
    case CollageLayout::flow:
        return std::make_unique<CollageFlowPainter>(host);
    case CollageLayout::scatter:
        return std::make_unique<CollageTablePainter>(host);
    }
    return std::make_unique<CollageMosaicPainter>(host);
}

} // namespace engine
