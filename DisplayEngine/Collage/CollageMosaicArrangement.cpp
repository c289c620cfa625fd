/*
 * Lays out a wall of at most six tiles by scaling unit rectangles to the wall's size. The photos
 * and the variant index live in the wall's content; the only state kept here is the clock that
 * turns the variant. `startAfresh` fills the slots from the deck, `tick` and `advance` ask the
 * wall to make a change and announce it, and `place` reads whatever content results.
 */
#include "DisplayEngine/Collage/CollageMosaicArrangement.h"

namespace engine {

CollageMosaicArrangement::CollageMosaicArrangement(CollageWallHost& wall, CollageSlideshowSettingsStore& settings)
    : CollageArrangement(wall)
    , m_settings(settings)
{
}

const std::vector<QRectF>& CollageMosaicArrangement::baseTemplate()
{
    static const std::vector<QRectF> rectangles{
        {0, 0, 0.6, 0.62},      {0.6, 0, 0.4, 0.31},   {0.6, 0.31, 0.4, 0.31},
        {0, 0.62, 0.3, 0.38},   {0.3, 0.62, 0.3, 0.38}, {0.6, 0.62, 0.4, 0.38},
    };
    return rectangles;
}

std::vector<QRectF> CollageMosaicArrangement::variant(int index)
{
    // The second modulo brings negative indices into 0 to 3: -1 stays -1, becomes 3 and remains 3.
    const int which = ((index % 4) + 4) % 4;
    std::vector<QRectF> rectangles = baseTemplate();
    for (QRectF& r : rectangles) {
        double x = r.x();
        double y = r.y();
        // Variants 1 and 3 mirror left to right, 2 and 3 top to bottom. The first rectangle, 0.6
        // wide at x 0, moves to x 0.4 in variant 1.
        if (which == 1 || which == 3)
            x = 1 - (r.x() + r.width());
        if (which == 2 || which == 3)
            y = 1 - (r.y() + r.height());
        r.moveTo(x, y);
    }
    return rectangles;
}

void CollageMosaicArrangement::startAfresh()
{
    // Photos are appended, so the slots have to be empty by now; `CollageWall::startAfresh` clears
    // them first.
    std::vector<ImageItem>& wallSlots = m_wall.content().slotItems;
    std::set<QUuid> chosen;
    for (std::size_t index = 0; index < baseTemplate().size(); ++index) {
        // A pool of fewer than six photos still fills all the slots, with repeats, because a draw
        // falls back on an excluded card when it finds no other.
        const std::optional<ImageItem> item = m_wall.drawFromDeck(chosen);
        if (!item)
            break;
        chosen.insert(item->id);
        wallSlots.push_back(*item);
    }
}

void CollageMosaicArrangement::tick(double elapsed)
{
    if (m_settings.shuffleVariedLayout() && collageClockReaches(m_layoutClock, elapsed, m_settings.variedLayoutInterval()))
        m_wall.reshuffleVariant();
}

void CollageMosaicArrangement::advance(bool)
{
    CollageWallContent& content = m_wall.content();
    if (content.slotItems.empty())
        return;
    // The batch makes this change one unit for the wall's step back.
    content.wallHistory.beginBatch();
    m_wall.advanceSlot();
}

void CollageMosaicArrangement::place(QSizeF size, double /*time*/, CollageWallLayout& layout) const
{
    const std::vector<QRectF> rectangles = variant(m_wall.content().variantIndex);
    const std::size_t count = std::min(rectangles.size(), m_wall.content().slotItems.size());
    for (std::size_t slot = 0; slot < count; ++slot) {
        const QRectF& r = rectangles[slot];
        // The spacing comes off around an unchanged centre, half on each side, so neighbours end
        // up one spacing apart and the outer tiles half a spacing from the wall's edge.
        const double width = r.width() * size.width() - collageTileSpacing;
        const double height = r.height() * size.height() - collageTileSpacing;
        const QPointF centre(r.center().x() * size.width(), r.center().y() * size.height());
        layout.tiles.push_back({static_cast<int>(slot), -1,
                                QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height), 0,
                                static_cast<int>(slot)});
    }
}

std::unique_ptr<CollageArrangement> makeCollageMosaicArrangement(CollageWallHost& wall,
                                                                const CollageArrangementServices& services)
{
    return std::make_unique<CollageMosaicArrangement>(wall, services.settings);
}

} // namespace engine
