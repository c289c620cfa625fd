#include "DisplayEngine/Collage/Views/CollageWallPainter.h"

namespace engine {

QSize CollageWallPainter::pictureBox(QSizeF size, double devicePixelRatio) const
{
    return QSize(std::max(1, qRound(size.width() * devicePixelRatio)), std::max(1, qRound(size.height() * devicePixelRatio)));
}

} // namespace engine
