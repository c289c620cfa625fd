#pragma once

#include "DisplayEngine/Collage/CollageArrangement.h"
#include "DisplayEngine/Core/UniformRandom.h"

#include <QPointF>

#include <memory>
#include <optional>
#include <set>

namespace engine {

// The Memory Table: cards dropped one by one where the table is emptiest, at most twelve, the
// oldest leaving first; a step back takes the newest card away.
class CollageScatterArrangement final : public CollageArrangement {
public:
    static constexpr int maximumCards = 12;
    // A card's size against an unscaled one's, drawn at random between these.
    static constexpr double smallestScale = 0.85;
    static constexpr double largestTurn = 13; // degrees either way
    static constexpr double largestScale = 1.15;

    CollageScatterArrangement(CollageWallHost& wall, UniformRandom& random);

    std::optional<QPointF> lastPoint() const { return m_lastPoint; }

    // A table starts with its first card.
    void started() override { advance(true); }
    void advance(bool automatic) override;
    void place(QSizeF size, double time, CollageWallLayout& layout) const override;
    std::optional<CollageComingCard> comingNext() const override;
    bool stepBack() override;

private:
    // The photos of the newest cards, which the next card may not repeat.
    std::set<QUuid> newestPhotos() const;
    QPointF emptiestPoint();

    UniformRandom& m_random;
    std::optional<QPointF> m_lastPoint;
    // The size of the card dealt next, drawn as the card before it is dealt.
    std::optional<double> m_nextScale;
};

// Made for its layout's row (`Core/CollageLayouts.def`).
std::unique_ptr<CollageArrangement> makeCollageScatterArrangement(CollageWallHost& wall,
                                                                const CollageArrangementServices& services);

} // namespace engine
