#include "DisplayEngine/Collage/Views/CollageFlowPainter.h"

#include "DisplayEngine/Collage/CollageWall.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// The whole pixels inside `rect`.
QRect pixelsWithin(const QRectF& rect)
{
    return QRect(QPoint(int(std::ceil(rect.left())), int(std::ceil(rect.top()))),
                 QPoint(int(std::floor(rect.right())) - 1, int(std::floor(rect.bottom())) - 1));
}

// The pixels a tile's picture covers whatever it shows: a photo drawn at whole pixels from its
// rounded corner, or the black a photo still coming lies on, whose edges are blended.
QRect pixelsCovered(const QRectF& rect)
{
    const QRect drawn(int(std::round(rect.x())), int(std::round(rect.y())), qRound(rect.width()), qRound(rect.height()));
    return drawn & pixelsWithin(rect);
}
} // namespace

QSize CollageFlowPainter::pictureBox(QSizeF size, double devicePixelRatio) const
{
    // Flow tiles are as wide as their column (as high as their row) whatever the photo's
    // proportions, so one decode serves before and after its aspect is known, at the very
    // pixels the tile shows, so painting never scales it.
    return m_host.wall().isHorizontal() ? QSize(0, std::max(1, qRound(size.height() * devicePixelRatio)))
                                        : QSize(std::max(1, qRound(size.width() * devicePixelRatio)), 0);
}

void CollageFlowPainter::wallChanged(const CollageWallChange& change, double now)
{
    CollageWall& wall = m_host.wall();
    if (wall.flowLayoutGeneration() != m_flowGeneration) {
        // Tiles laid out anew take their places at once.
        m_flowGeneration = wall.flowLayoutGeneration();
        m_lengthMotion.reset();
        m_paintedFlow.reset();
    } else if (m_paintedFlow && change.animation != CollageAnimation::none && change.duration > 0) {
        LengthMotion motion{*m_paintedFlow, {}, now, change.duration};
        for (const CollageFlowLine& line : layoutCollageWall(wall, m_host.wallSize(), now).lines)
            motion.startPhase[line.index] = line.phase;
        m_lengthMotion = std::move(motion);
    }
}

void CollageFlowPainter::paint(QPainter& painter, CollageWallLayout& layout, double now)
{
    blendLengths(layout, now);
    m_paintedFlow = layout;
    fillGround(painter, layout);
    for (const CollagePlacedTile& tile : layout.tiles)
        m_host.drawTile(painter, tile, tile.rect, now);
    for (const CollageFlowLine& line : layout.lines)
        drawLine(painter, line);
}

bool CollageFlowPainter::prefetch(const CollageWallLayout& layout)
{
    // Every tile of a scrolling line is decoded before it scrolls in, after the ones on screen:
    // no spinner at the edge, no reflow as it arrives, and the wall holds all its pictures from
    // its first seconds on rather than growing lap by lap.
    const auto& wallSlots = m_host.wall().slotItems();
    for (const CollageFlowLine& line : layout.lines) {
        for (const CollagePlacedTile& tile : line.tiles) {
            if (tile.slot >= 0 && tile.slot < static_cast<int>(wallSlots.size()))
                m_host.prefetch(wallSlots[static_cast<std::size_t>(tile.slot)], tile.rect.size());
        }
    }
    return true;
}

void CollageFlowPainter::blendLengths(CollageWallLayout& layout, double now)
{
    if (!m_lengthMotion)
        return;
    const LengthMotion& motion = *m_lengthMotion;
    const double progress = (now - motion.start) / motion.duration;
    if (!(progress < 1)) {
        m_lengthMotion.reset();
        return;
    }
    const double eased = collageEaseInOut(progress);
    const bool horizontal = m_host.wall().isHorizontal();
    const auto along = [horizontal](const QRectF& rect) { return horizontal ? rect.left() : rect.top(); };
    const auto length = [horizontal](const QRectF& rect) { return horizontal ? rect.width() : rect.height(); };
    const auto across = [horizontal](const QRectF& rect) { return horizontal ? rect.top() : rect.left(); };
    const auto placed = [horizontal](const QRectF& rect, double start, double extent) {
        return horizontal ? QRectF(start, rect.top(), extent, rect.height()) : QRectF(rect.left(), start, rect.width(), extent);
    };
    const auto lengthsOf = [&](const std::vector<CollagePlacedTile>& tiles) {
        std::map<int, double> lengths;
        for (const CollagePlacedTile& tile : tiles)
            lengths[tile.slot] = length(tile.rect);
        return lengths;
    };
    // Each tile takes a length between the old and the new one and the tiles after it follow on,
    // so nothing in a line overlaps or parts while it changes.
    const auto relay = [&](std::vector<CollagePlacedTile>& tiles, const std::map<int, double>& before, double from) {
        double at = from;
        std::optional<double> line;
        for (CollagePlacedTile& tile : tiles) {
            if (line && *line != across(tile.rect))
                at = from;
            line = across(tile.rect);
            const auto old = before.find(tile.slot);
            const double extent = old == before.end() ? length(tile.rect)
                                                      : old->second + (length(tile.rect) - old->second) * eased;
            tile.rect = placed(tile.rect, at, extent);
            at += extent + CollageWall::flowSpacing;
        }
        return at;
    };
    if (!layout.tiles.empty() && !motion.from.tiles.empty())
        relay(layout.tiles, lengthsOf(motion.from.tiles), along(layout.tiles.front().rect));
    const auto wrapped = [](double value, double period) { return value - period * std::floor(value / period + 0.5); };
    for (CollageFlowLine& line : layout.lines) {
        const auto old = std::find_if(motion.from.lines.begin(), motion.from.lines.end(), [&line](const CollageFlowLine& from) {
            return from.index == line.index && from.frame == line.frame && from.horizontal == line.horizontal;
        });
        const auto startPhase = motion.startPhase.find(line.index);
        if (old == motion.from.lines.end() || startPhase == motion.startPhase.end() || !(line.period > 0)
            || !(old->period > 0))
            continue;
        const double period = relay(line.tiles, lengthsOf(old->tiles), 0);
        if (!(period > 0))
            continue;
        // The line keeps sliding as the scroll goes, and its phase moves from the old to the new
        // one with the lengths, so the point at the window's start stays where a reflow keeps it.
        const double travelled = wrapped(line.phase - startPhase->second, line.period);
        const double towards = wrapped(startPhase->second - old->phase, line.period);
        double phase = std::fmod(old->phase + towards * eased + travelled, period);
        if (phase < 0)
            phase += period;
        line.period = period;
        line.phase = phase;
        const double window = length(line.frame);
        line.copies = std::max(2, static_cast<int>(std::ceil((window + CollageWall::flowSpacing) / period + 1)));
    }
}

template <typename Tile>
void CollageFlowPainter::forEachShownTile(const CollageFlowLine& line, Tile tile)
{
    if (line.tiles.empty() || !(line.period > 0))
        return;
    for (int copy = 0; copy < line.copies; ++copy) {
        const double along = copy * line.period - line.phase;
        const QPointF origin = line.frame.topLeft() + (line.horizontal ? QPointF(along, 0) : QPointF(0, along));
        for (const CollagePlacedTile& placed : line.tiles) {
            const QRectF rect = placed.rect.translated(origin);
            if (rect.intersects(line.frame))
                tile(placed, rect);
        }
    }
}

void CollageFlowPainter::fillGround(QPainter& painter, const CollageWallLayout& layout)
{
    const QRect wall(QPoint(0, 0), m_host.wallSize());
    if (painter.device()->devicePixelRatioF() != 1) {
        painter.fillRect(wall, Qt::black);
        return;
    }
    // A tile whose photo cross-fades lets the ground through.
    const auto covered = [this](const CollagePlacedTile& tile, const QRectF& rect) {
        return m_host.fadeOf(tile.slot) != nullptr ? QRect() : pixelsCovered(rect);
    };
    // The standing tiles, and what lies around the lines' windows, as one region: a few rectangles.
    QRegion ground(wall);
    for (const CollagePlacedTile& tile : layout.tiles)
        ground -= covered(tile, tile.rect);
    for (const CollageFlowLine& line : layout.lines)
        ground -= pixelsWithin(line.frame);
    for (const QRect& gap : ground)
        painter.fillRect(gap, Qt::black);
    // Inside a line's window the tiles follow one another along it: the ground is what lies
    // between them, found by walking them in order. Subtracting every tile of every line from one
    // region cut the wall into hundreds of bands and cost more than the copy of a tile.
    for (const CollageFlowLine& line : layout.lines) {
        const QRect window = pixelsWithin(line.frame);
        m_covered.clear();
        forEachShownTile(line, [&](const CollagePlacedTile& tile, const QRectF& rect) {
            if (const QRect part = covered(tile, rect) & window; !part.isEmpty())
                m_covered.push_back(part);
        });
        fillBetween(painter, window, line.horizontal);
    }
}

void CollageFlowPainter::fillBetween(QPainter& painter, const QRect& window, bool horizontal)
{
    // Along the line and across it, as the tiles and the window lie.
    const auto start = [horizontal](const QRect& rect) { return horizontal ? rect.left() : rect.top(); };
    const auto end = [horizontal](const QRect& rect) { return horizontal ? rect.right() + 1 : rect.bottom() + 1; };
    const auto crossStart = [horizontal](const QRect& rect) { return horizontal ? rect.top() : rect.left(); };
    const auto crossEnd = [horizontal](const QRect& rect) { return horizontal ? rect.bottom() + 1 : rect.right() + 1; };
    const auto fill = [&](int from, int to, int crossFrom, int crossTo) {
        if (from >= to || crossFrom >= crossTo)
            return;
        painter.fillRect(horizontal ? QRect(from, crossFrom, to - from, crossTo - crossFrom)
                                    : QRect(crossFrom, from, crossTo - crossFrom, to - from),
                         Qt::black);
    };
    std::sort(m_covered.begin(), m_covered.end(),
              [&](const QRect& one, const QRect& other) { return start(one) < start(other); });
    int reached = start(window);
    for (const QRect& tile : m_covered) {
        fill(reached, start(tile), crossStart(window), crossEnd(window));
        // A tile a pixel narrower than its window leaves a sliver beside it.
        fill(start(tile), end(tile), crossStart(window), crossStart(tile));
        fill(start(tile), end(tile), crossEnd(tile), crossEnd(window));
        reached = std::max(reached, end(tile));
    }
    fill(reached, end(window), crossStart(window), crossEnd(window));
}

void CollageFlowPainter::drawLine(QPainter& painter, const CollageFlowLine& line)
{
    // Every tile's picture was decoded at the very pixels it shows, so a frame only moves them:
    // the tiles that reach into the line's window are copied at their place in the loop.
    painter.save();
    painter.setClipRect(line.frame, Qt::IntersectClip);
    const auto& wallSlots = m_host.wall().slotItems();
    const double now = m_host.wall().now();
    forEachShownTile(line, [&](const CollagePlacedTile& tile, const QRectF& rect) {
        m_host.drawPicture(painter, wallSlots[static_cast<std::size_t>(tile.slot)], rect, collageTileRadius, Qt::black);
        // A tile that changed fades its old photo out over the new one.
        if (const CollageTileFade* fade = m_host.fadeOf(tile.slot)) {
            painter.setOpacity(1 - collageEaseInOut((now - fade->start) / fade->duration));
            m_host.drawPicture(painter, fade->from, rect, collageTileRadius, Qt::black);
            painter.setOpacity(1);
        }
        m_host.drawTileControls(painter, tile.slot, rect, now);
    });
    painter.restore();
}

std::unique_ptr<CollageWallPainter> makeCollageFlowPainter(CollageWallPainter::Host& host)
{
    return std::make_unique<CollageFlowPainter>(host);
}

} // namespace engine
