#pragma once

#include "DisplayEngine/Collage/Views/CollageWallPainter.h"

#include <QRect>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace engine {

// The flow: standing tiles, or lines that scroll as loops of tiles. Each tile is as wide as its
// column (as high as its row) and as long as its photo; a change of length eases the tile from
// what was last painted to its new length, the tiles after it following on.
class CollageFlowPainter final : public CollageWallPainter {
public:
    using CollageWallPainter::CollageWallPainter;

    // The ground shows only between the tiles: filling the whole wall under them too cost a sixth
    // of a scrolling frame.
    bool paintsGround() const override { return true; }
    QSize pictureBox(QSizeF size, double devicePixelRatio) const override;
    void wallChanged(const CollageWallChange& change, double now) override;
    void paint(QPainter& painter, CollageWallLayout& layout, double now) override;
    bool prefetch(const CollageWallLayout& layout) override;

private:
    // Flow tiles in the middle of a change of length, with their lines' phase.
    void blendLengths(CollageWallLayout& layout, double now);
    void drawLine(QPainter& painter, const CollageFlowLine& line);
    void fillGround(QPainter& painter, const CollageWallLayout& layout);
    // The ground of a line's window between the tiles in `m_covered`.
    void fillBetween(QPainter& painter, const QRect& window, bool horizontal);
    // Calls `tile` with each tile of the line that reaches into its window, where it is drawn.
    template <typename Tile>
    static void forEachShownTile(const CollageFlowLine& line, Tile tile);

    // A change of flow tile lengths, eased from what was last painted to the wall's layout.
    struct LengthMotion {
        CollageWallLayout from;
        std::map<int, double> startPhase; // each scrolling line's phase in the new layout at the start
        double start = 0;
        double duration = 0;
    };
    std::optional<LengthMotion> m_lengthMotion;
    std::optional<CollageWallLayout> m_paintedFlow;
    std::vector<QRect> m_covered; // the tiles of the line whose ground is filled; kept for its room
    int m_flowGeneration = 0;
};

// Made for its layout's row (`Core/CollageLayouts.def`).
std::unique_ptr<CollageWallPainter> makeCollageFlowPainter(CollageWallPainter::Host& host);

} // namespace engine
