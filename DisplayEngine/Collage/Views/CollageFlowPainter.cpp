#include "DisplayEngine/Collage/Views/CollageFlowPainter.h"

#include "DisplayEngine/Collage/CollageWall.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <utility>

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

// Lines take their whole-pixel steps at frames of their own: lines that all stepped at once would
// leave the frames between their steps with nothing that moved.
double stagger(int line)
{
    double whole = 0;
    return std::modf(line * 0.6180339887, &whole);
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
        m_shown.clear();
    } else if (m_paintedFlow && change.animation != CollageAnimation::none && change.duration > 0) {
        LengthMotion motion{*m_paintedFlow, {}, now, change.duration};
        for (const CollageFlowLine& line : layoutCollageWall(wall, m_host.wallSize(), now).lines)
            motion.startPhase[line.index] = line.phase;
        m_lengthMotion = std::move(motion);
    }
}

void CollageFlowPainter::appeared() { m_shown.clear(); }

void CollageFlowPainter::paint(QPainter& painter, CollageWallLayout& layout, double now)
{
    // The paint of a frame draws it as it was planned a moment before: tiles changing length,
    // laid out a few milliseconds on, would match neither what the frame moved nor what it left
    // to draw.
    if (const auto planned = std::exchange(m_plannedAt, std::nullopt);
        planned && *planned != now && std::abs(now - *planned) < planHolds) {
        now = *planned;
        layout = layoutCollageWall(m_host.wall(), m_host.wallSize(), now);
    }
    blendLengths(layout, now);
    m_paintedFlow = layout;
    const double ratio = painter.device()->devicePixelRatioF();
    const QRect wall(QPoint(0, 0), m_host.wallSize());
    const QRegion clip = painter.hasClipping() ? painter.clipRegion() : QRegion(wall);
    // A line is drawn where the window shows it, unless what it holds changed since: the frames
    // alone move it. Drawn otherwise, the window no longer holds it as the frames left it, and the
    // next frame draws it whole.
    std::map<int, int> shifts;
    for (const CollageFlowLine& line : layout.lines) {
        const auto shown = m_shown.find(line.index);
        if (shown != m_shown.end() && shown->second.signature == signatureOf(line)) {
            shifts[line.index] = shown->second.shift;
            continue;
        }
        shifts[line.index] = shiftOf(line, ratio);
        if (shown != m_shown.end())
            m_shown.erase(shown);
    }
    fillGround(painter, layout, shifts);
    for (const CollagePlacedTile& tile : layout.tiles)
        m_host.drawTile(painter, tile, tile.rect, now);
    for (const CollageFlowLine& line : layout.lines)
        drawLine(painter, line, shifts[line.index], clip);
}

CollageWallPainter::Frame CollageFlowPainter::nextFrame(const CollageWallLayout& laidOut, double now, double ratio)
{
    const QRect wall(QPoint(0, 0), m_host.wallSize());
    // Only scrolling lines on whole pixels slide.
    if (ratio != 1 || !laidOut.tiles.empty() || laidOut.lines.empty()) {
        m_shown.clear();
        m_plannedAt.reset();
        return {{}, QRegion(wall)};
    }
    m_plannedAt = now;
    // As it will be painted: the tiles of a line whose lengths change take new places.
    CollageWallLayout layout = laidOut;
    blendLengths(layout, now);
    struct Planned {
        const CollageFlowLine* line = nullptr;
        ShownLine next;
        // A copy, none when the line is drawn whole: a photo's proportions noted while its tiles
        // are looked at may change the wall and empty what was shown beneath the plan.
        std::optional<ShownLine> before;
        QRect window;
        QRect reach;
        LinePlan plan;
    };
    std::vector<Planned> planned;
    bool sends = false;
    for (const CollageFlowLine& line : layout.lines) {
        Planned plan{&line, {signatureOf(line), shiftOf(line, ratio), slideOf(line, ratio), {}, {}}, std::nullopt,
                     pixelsWithin(line.frame) & wall, line.frame.toAlignedRect() & wall, {}};
        const auto before = m_shown.find(line.index);
        plan.next.window = plan.window;
        if (before != m_shown.end() && before->second.window == plan.window && !plan.window.isEmpty()) {
            plan.before = before->second;
            const ShownLine& was = *plan.before;
            // A line never steps back, though it stepped early or its clock wavers.
            if (plan.next.slid > was.slid)
                plan.next.shift = std::max(plan.next.shift, was.shift);
            else if (plan.next.slid < was.slid)
                plan.next.shift = std::min(plan.next.shift, was.shift);
        }
        plan.next.tiles = shownTilesOf(line, plan.next.shift, ratio);
        plan.plan = planLine(line, plan.before ? &*plan.before : nullptr, plan.next, plan.window, plan.reach);
        sends = sends || plan.plan.sends();
        planned.push_back(std::move(plan));
    }
    // Lines sliding slower than a pixel a frame step at frames of their own, and where none would
    // step at this one the line nearest its step takes it now rather than leave the monitor a frame
    // without a change.
    if (!sends) {
        Planned* nearest = nullptr;
        double nearestLeft = 1;
        for (Planned& plan : planned) {
            const double towards = plan.next.slid - plan.before->slid;
            const double left = towards > 0   ? plan.before->shift + 0.5 - plan.next.slid
                                : towards < 0 ? plan.next.slid - (plan.before->shift - 0.5)
                                              : 1;
            if (left < nearestLeft) {
                nearestLeft = left;
                nearest = &plan;
            }
        }
        if (nearest) {
            nearest->next.shift = nearest->before->shift + (nearest->next.slid > nearest->before->slid ? 1 : -1);
            nearest->next.tiles = shownTilesOf(*nearest->line, nearest->next.shift, ratio);
            nearest->plan = planLine(*nearest->line, &*nearest->before, nearest->next, nearest->window, nearest->reach);
        }
    }
    Frame frame;
    std::map<int, ShownLine> shown;
    for (Planned& plan : planned) {
        const CollageFlowLine& line = *plan.line;
        if (plan.plan.by != 0) {
            frame.moves.push_back({plan.window, line.horizontal ? QPoint(plan.plan.by, 0) : QPoint(0, plan.plan.by)});
            // The window's edges lie on fractions of a pixel, which a move would carry inwards.
            frame.region += QRegion(plan.reach) - plan.window;
        }
        frame.region += plan.plan.region;
        shown[line.index] = std::move(plan.next);
    }
    m_shown = std::move(shown);
    return frame;
}

CollageFlowPainter::LinePlan CollageFlowPainter::planLine(const CollageFlowLine& line, const ShownLine* before,
                                                          const ShownLine& next, const QRect& window, const QRect& reach) const
{
    if (!before)
        return {0, QRegion(reach)};
    const auto along = [&line](const QRectF& rect) { return line.horizontal ? rect.left() : rect.top(); };
    const auto extent = [&line](const QRectF& rect) { return line.horizontal ? rect.width() : rect.height(); };
    const int room = line.horizontal ? window.width() : window.height();
    // A tile shown before and now, drawn as it stays, that moved by `by` along the line.
    const auto carried = [&](const ShownTile& was, const ShownTile& is, int by) {
        const QPointF step = line.horizontal ? QPointF(by, 0) : QPointF(0, by);
        return was.settled && is.settled && was.slot == is.slot && was.photo == is.photo
               && was.rect.translated(step) == is.rect;
    };
    // The window moves as most of what it shows moved: the whole line as it slides, the tiles
    // that keep their places to one another while others change length.
    std::map<int, double> moved;
    for (const ShownTile& is : next.tiles) {
        for (const ShownTile& was : before->tiles) {
            const double by = along(is.rect) - along(was.rect);
            if (std::abs(by) < room && by == std::round(by) && carried(was, is, int(by)))
                moved[int(by)] += extent(is.rect);
        }
    }
    if (moved.empty())
        return {0, QRegion(reach)};
    const auto most = std::max_element(moved.begin(), moved.end(), [](const auto& one, const auto& other) {
        return one.second < other.second || (one.second == other.second && std::abs(one.first) > std::abs(other.first));
    });
    LinePlan plan{most->first, {}};
    // What the move does not carry is drawn: the tiles that change or take other places, where
    // they are now and where the move leaves what they showed.
    for (const ShownTile& is : next.tiles) {
        if (std::none_of(before->tiles.begin(), before->tiles.end(), [&](const ShownTile& was) { return carried(was, is, plan.by); }))
            plan.region += is.rect.toAlignedRect() & reach;
    }
    const QPoint by = line.horizontal ? QPoint(plan.by, 0) : QPoint(0, plan.by);
    for (const ShownTile& was : before->tiles) {
        if (std::none_of(next.tiles.begin(), next.tiles.end(), [&](const ShownTile& is) { return carried(was, is, plan.by); }))
            plan.region += was.rect.toAlignedRect().translated(by) & reach;
    }
    return plan;
}

double CollageFlowPainter::slideOf(const CollageFlowLine& line, double ratio)
{
    return line.travelled * ratio + stagger(line.index);
}

int CollageFlowPainter::shiftOf(const CollageFlowLine& line, double ratio)
{
    return static_cast<int>(std::lround(slideOf(line, ratio)));
}

std::vector<CollageFlowPainter::ShownTile> CollageFlowPainter::shownTilesOf(const CollageFlowLine& line, int shift, double ratio)
{
    std::vector<ShownTile> tiles;
    forEachShownTile(line, shift, ratio, [&](const CollagePlacedTile& tile, const QRectF& rect) {
        tiles.push_back({tile.slot, photoOf(tile.slot), rect, m_host.tileSettled(tile.slot, rect.size())});
    });
    return tiles;
}

double CollageFlowPainter::photoOf(int slot) const
{
    const auto& wallSlots = m_host.wall().slotItems();
    return slot >= 0 && slot < static_cast<int>(wallSlots.size()) ? double(qHash(wallSlots[std::size_t(slot)].id)) : -1.0;
}

std::vector<double> CollageFlowPainter::signatureOf(const CollageFlowLine& line) const
{
    std::vector<double> signature{line.frame.x(), line.frame.y(), line.frame.width(), line.frame.height(),
                                  line.horizontal ? 1.0 : 0.0, line.period, double(line.copies)};
    signature.reserve(signature.size() + 6 * line.tiles.size());
    for (const CollagePlacedTile& tile : line.tiles) {
        signature.insert(signature.end(),
                         {double(tile.slot), photoOf(tile.slot), tile.rect.x(), tile.rect.y(), tile.rect.width(), tile.rect.height()});
    }
    return signature;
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
        // A line whose tiles keep their lengths slides on as it is.
        if (old->period == line.period && lengthsOf(old->tiles) == lengthsOf(line.tiles))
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
        line.travelled = phase;
        const double window = length(line.frame);
        line.copies = std::max(2, static_cast<int>(std::ceil((window + CollageWall::flowSpacing) / period + 1)));
    }
}

template <typename Tile>
void CollageFlowPainter::forEachShownTile(const CollageFlowLine& line, int shift, double ratio, Tile tile)
{
    if (line.tiles.empty() || !(line.period > 0))
        return;
    // Each tile of each lap of the line has its own whole pixel, which the slide moves back: the
    // same arithmetic at every frame, so the tiles of a line keep their pixels between them.
    const double laps = std::floor(shift / ratio / line.period);
    const double start = line.horizontal ? line.frame.left() : line.frame.top();
    for (int copy = 0; copy < line.copies; ++copy) {
        const double lap = start + (laps + copy) * line.period;
        for (const CollagePlacedTile& placed : line.tiles) {
            const double along = line.horizontal ? placed.rect.left() : placed.rect.top();
            const double at = (std::round((lap + along) * ratio) - shift) / ratio;
            const QRectF rect = line.horizontal
                                    ? QRectF(at, line.frame.top() + placed.rect.top(), placed.rect.width(), placed.rect.height())
                                    : QRectF(line.frame.left() + placed.rect.left(), at, placed.rect.width(), placed.rect.height());
            if (rect.intersects(line.frame))
                tile(placed, rect);
        }
    }
}

void CollageFlowPainter::fillGround(QPainter& painter, const CollageWallLayout& layout, const std::map<int, int>& shifts)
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
        const double ratio = painter.device()->devicePixelRatioF();
        forEachShownTile(line, shifts.at(line.index), ratio, [&](const CollagePlacedTile& tile, const QRectF& rect) {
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

void CollageFlowPainter::drawLine(QPainter& painter, const CollageFlowLine& line, int shift, const QRegion& clip)
{
    // Every tile's picture was decoded at the very pixels it shows, so a frame only moves them:
    // the tiles that reach into the line's window are copied at their place in the loop.
    painter.save();
    painter.setClipRect(line.frame, Qt::IntersectClip);
    const auto& wallSlots = m_host.wall().slotItems();
    const double now = m_host.wall().now();
    const double ratio = painter.device()->devicePixelRatioF();
    forEachShownTile(line, shift, ratio, [&](const CollagePlacedTile& tile, const QRectF& rect) {
        if (!clip.intersects(rect.toAlignedRect()))
            return;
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
