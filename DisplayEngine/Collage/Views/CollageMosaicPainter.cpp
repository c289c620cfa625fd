/*
 * Draws the mosaic's tiles where the layout puts them, or on their way there after an animated
 * change of template. `wallChanged` remembers the template being left with the start and length of
 * the move, and `paint` works out each tile's place from the time it is given, so the move needs
 * no state per tile.
 */
#include "DisplayEngine/Collage/Views/CollageMosaicPainter.h"

#include "DisplayEngine/Collage/CollageWall.h"

namespace engine {

namespace {

QRectF mix(const QRectF& from, const QRectF& to, double t)
{
    return QRectF(from.x() + (to.x() - from.x()) * t, from.y() + (to.y() - from.y()) * t,
                  from.width() + (to.width() - from.width()) * t, from.height() + (to.height() - from.height()) * t);
}

} // namespace

CollageMosaicPainter::CollageMosaicPainter(Host& host) : CollageWallPainter(host)
{
    m_lastTemplate = m_host.wall().currentTemplate();
}

// Read afresh, so that a template changed while the wall was away is not taken for a change to
// animate.
void CollageMosaicPainter::appeared() { m_lastTemplate = m_host.wall().currentTemplate(); }

void CollageMosaicPainter::wallChanged(const CollageWallChange& change, double now)
{
    const std::vector<QRectF> current = m_host.wall().currentTemplate();
    // A change that leaves the template as it was, such as a new picture, does not restart a move
    // under way.
    if (change.animation != CollageAnimation::none && change.duration > 0 && current != m_lastTemplate) {
        m_fromTemplate = m_lastTemplate;
        m_variantStart = now;
        m_variantDuration = change.duration;
    }
    m_lastTemplate = current;
}

void CollageMosaicPainter::paint(QPainter& painter, CollageWallLayout& layout, double now)
{
    const bool variantMoving = !m_fromTemplate.empty() && now < m_variantStart + m_variantDuration;
    const QSize size = m_host.wallSize();
    for (const CollagePlacedTile& tile : layout.tiles) {
        QRectF target = tile.rect;
        // A slot that the old template did not have goes straight to its new place.
        if (variantMoving && tile.slot < static_cast<int>(m_fromTemplate.size())) {
            const QRectF& unit = m_fromTemplate[static_cast<std::size_t>(tile.slot)];
            // Template rectangles are fractions of the wall. Half the spacing is taken off at each
            // side: x 0.5 and width 0.5 on a wall 1000 wide start at 500 plus half the spacing and
            // span 500 less the whole.
            const QRectF old(unit.x() * size.width() + CollageWall::flowSpacing / 2,
                             unit.y() * size.height() + CollageWall::flowSpacing / 2,
                             unit.width() * size.width() - CollageWall::flowSpacing,
                             unit.height() * size.height() - CollageWall::flowSpacing);
            target = mix(old, tile.rect, collageEaseInOut((now - m_variantStart) / m_variantDuration));
        }
        m_host.drawTile(painter, tile, target, now);
    }
}

std::unique_ptr<CollageWallPainter> makeCollageMosaicPainter(CollageWallPainter::Host& host)
{
    return std::make_unique<CollageMosaicPainter>(host);
}

} // namespace engine
