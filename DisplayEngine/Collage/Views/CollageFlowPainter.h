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
    void appeared() override;
    void wallChanged(const CollageWallChange& change, double now) override;
    void paint(QPainter& painter, CollageWallLayout& layout, double now) override;
    // A scrolling line is moved as it is in the window's picture, and what scrolls in and the
    // tiles that change or take other places in it are drawn: drawing and sending a whole 4K
    // frame for a slide of a pixel or two cost more than the frame's time, and so did a whole
    // line for one tile's new photo or length.
    Frame nextFrame(const CollageWallLayout& layout, double now, double devicePixelRatio) override;
    bool prefetch(const CollageWallLayout& layout) override;

private:
    // A tile of a scrolling line where the window's picture shows it.
    struct ShownTile {
        int slot = -1;
        double photo = 0;
        QRectF rect;
        bool settled = false; // drawn as it will stay, so a move carries it
    };
    // A scrolling line as the window's picture holds it.
    struct ShownLine {
        // What it was laid out from: a paint of the same lays it where the frame put it.
        std::vector<double> signature;
        int shift = 0; // how far it has slid, in whole device pixels
        double slid = 0; // and unrounded
        QRect window;
        std::vector<ShownTile> tiles;
    };
    // How a line's window goes from what it showed to `next`: moved by `by` along the line, and
    // `region` drawn.
    struct LinePlan {
        int by = 0;
        QRegion region;
        bool sends() const { return by != 0 || !region.isEmpty(); }
    };
    LinePlan planLine(const CollageFlowLine& line, const ShownLine* before, const ShownLine& next, const QRect& window,
                      const QRect& reach) const;
    std::vector<ShownTile> shownTilesOf(const CollageFlowLine& line, int shift, double devicePixelRatio);
    // Flow tiles in the middle of a change of length, with their lines' phase.
    void blendLengths(CollageWallLayout& layout, double now);
    void drawLine(QPainter& painter, const CollageFlowLine& line, int shift, const QRegion& clip);
    void fillGround(QPainter& painter, const CollageWallLayout& layout, const std::map<int, int>& shifts);
    // The ground of a line's window between the tiles in `m_covered`.
    void fillBetween(QPainter& painter, const QRect& window, bool horizontal);
    // Where the line has slid to now, in whole device pixels.
    static int shiftOf(const CollageFlowLine& line, double devicePixelRatio);
    static double slideOf(const CollageFlowLine& line, double devicePixelRatio);
    std::vector<double> signatureOf(const CollageFlowLine& line) const;
    double photoOf(int slot) const;
    // Calls `tile` with each tile of the line that reaches into its window, where it is drawn
    // when the line has slid `shift` device pixels: on whole pixels that move together, so that
    // a slide moves the line's picture as it is.
    template <typename Tile>
    static void forEachShownTile(const CollageFlowLine& line, int shift, double devicePixelRatio, Tile tile);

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
    std::map<int, ShownLine> m_shown; // by line
    // When the frame not yet painted was planned; a paint long after it draws the wall as it is.
    std::optional<double> m_plannedAt;
    static constexpr double planHolds = 0.1;
    int m_flowGeneration = 0;
};

// Made for its layout's row (`Core/CollageLayouts.def`).
std::unique_ptr<CollageWallPainter> makeCollageFlowPainter(CollageWallPainter::Host& host);

} // namespace engine
