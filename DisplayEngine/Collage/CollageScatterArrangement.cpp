/*
 * Deals cards onto a table and keeps them in the wall's list of drops, where the last one counts
 * as the newest. `advance` draws a photo, lets `emptiestPoint` find it a spot, appends the card,
 * then announces and broadcasts the change. Each card's size is drawn one deal ahead, so
 * `comingNext` can name the next photo and its size without touching the deck. `place` only turns
 * the list into tiles.
 */
#include "DisplayEngine/Collage/CollageScatterArrangement.h"

#include "DisplayEngine/Collage/CollageDropList.h"

#include <algorithm>
#include <limits>

namespace engine {

CollageScatterArrangement::CollageScatterArrangement(CollageWallHost& wall, UniformRandom& random)
    : CollageArrangement(wall)
    , m_random(random)
{
}

std::set<QUuid> CollageScatterArrangement::newestPhotos() const
{
    const std::vector<CollageDrop>& drops = m_wall.content().drops;
    std::set<QUuid> newest;
    // With 7 cards this takes those at 3 to 6; with four or fewer it takes them all.
    for (std::size_t index = drops.size() > 4 ? drops.size() - 4 : 0; index < drops.size(); ++index)
        newest.insert(drops[index].item.id);
    return newest;
}

std::optional<CollageComingCard> CollageScatterArrangement::comingNext() const
{
    // The exclusions are the same as in `advance`, so the peek and the later draw agree on the
    // card while deck and drops stay as they are.
    const std::optional<ImageItem> item = m_wall.peekDeck(newestPhotos());
    if (!item || !m_nextScale)
        return std::nullopt;
    return CollageComingCard{*item, *m_nextScale};
}

void CollageScatterArrangement::advance(bool)
{
    std::vector<CollageDrop>& drops = m_wall.content().drops;
    const std::optional<ImageItem> item = m_wall.drawFromDeck(newestPhotos());
    if (!item)
        return;
    // Point, turn, size and next size are drawn in this order; changing it would give a seeded
    // table other cards.
    const QPointF unit = emptiestPoint();
    const double rotation = m_random(-largestTurn, largestTurn);
    const double scale = m_nextScale ? *m_nextScale : m_random(smallestScale, largestScale);
    // The next card's size is known from now on, so that a view can make that card while the
    // table rests rather than in the frame it falls in.
    m_nextScale = m_random(smallestScale, largestScale);
    // If this draw took the last card, the deck is shuffled now, since a peek into an empty deck
    // finds nothing.
    m_wall.shuffleEmptiedDeck();
    drops = appendDrop(std::move(drops), CollageDrop{QUuid::createUuid(), *item, unit, rotation, scale}, maximumCards);
    m_wall.emitChange(CollageAnimation::spring, 0.45);
    m_wall.broadcast(CollageMutationKind::scatterDrop);
}

bool CollageScatterArrangement::stepBack()
{
    std::vector<CollageDrop>& drops = m_wall.content().drops;
    // True even for an empty table: the step is dealt with, and the wall must not go on to undo
    // slot changes.
    if (drops.empty())
        return true;
    drops.pop_back();
    m_wall.emitChange(CollageAnimation::easeOut, 0.35);
    m_wall.broadcast(CollageMutationKind::scatterDrop);
    return true;
}

QPointF CollageScatterArrangement::emptiestPoint()
{
    const std::vector<CollageDrop>& drops = m_wall.content().drops;
    const auto candidate = [this] {
        // `x` has a statement of its own because C++ does not fix the order in which arguments are
        // evaluated, and a seeded source would then give different points.
        const double x = m_random(0.16, 0.84);
        return QPointF(x, m_random(0.18, 0.82));
    };
    QPointF best = candidate();
    if (!drops.empty()) {
        // The squared distance to the nearest card, in unit coordinates; comparing needs no root.
        // With cards at (0.2, 0.2) and (0.8, 0.8), the point (0.5, 0.2) scores 0.09.
        const auto score = [&drops](QPointF point) {
            double nearest = std::numeric_limits<double>::infinity();
            for (const CollageDrop& drop : drops) {
                const QPointF d = point - drop.unit;
                nearest = std::min(nearest, d.x() * d.x() + d.y() * d.y());
            }
            return nearest;
        };
        double bestScore = score(best);
        // Nineteen more candidates compete with the first; a tie keeps the earlier one.
        for (int index = 1; index < 20; ++index) {
            const QPointF next = candidate();
            const double nextScore = score(next);
            if (nextScore > bestScore) {
                best = next;
                bestScore = nextScore;
            }
        }
    }
    m_lastPoint = best;
    return best;
}

void CollageScatterArrangement::place(QSizeF size, double /*time*/, CollageWallLayout& layout) const
{
    layout.cardBase = collageCardBase(size);
    const auto& drops = m_wall.content().drops;
    for (std::size_t index = 0; index < drops.size(); ++index)
        layout.tiles.push_back(placeCollageCard(drops[index], static_cast<int>(index), size));
}

std::unique_ptr<CollageArrangement> makeCollageScatterArrangement(CollageWallHost& wall,
                                                                const CollageArrangementServices& services)
{
    return std::make_unique<CollageScatterArrangement>(wall, services.random);
}

} // namespace engine
