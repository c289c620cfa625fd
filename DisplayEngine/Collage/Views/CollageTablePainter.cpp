#include "DisplayEngine/Collage/Views/CollageTablePainter.h"

#include "DisplayEngine/Collage/CollageScatterArrangement.h"
#include "DisplayEngine/Collage/CollageWall.h"
#include "Platform/Tasks.h"

#include <QPainter>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

namespace {

constexpr double cardRadius = 2;
// The shadow under a card: black at 0.45, blurred over 14 points, 8 points down.
constexpr double shadowOpacity = 0.45;
constexpr double shadowRadius = 14;
constexpr double shadowDrop = 8;
// As far as the blur reaches in eight bits beside the card, and a clear pixel so that a turned
// card's edges are smoothed.
constexpr double cardFacePad = 1.5 * shadowRadius + 1;
constexpr double cardLanding = 0.45; // seconds a new card takes to fade and settle in
constexpr double cardDeparture = 0.35; // seconds a card that leaves the table takes to fade out
constexpr double landingScale = 1.25;  // a new card falls from this size to its own
constexpr double faceWait = 1;         // seconds a card dealt before its face came waits for it

QRectF faceBounds(const QRectF& card) { return card.adjusted(-cardFacePad, -cardFacePad, cardFacePad, cardFacePad + shadowDrop); }

// The blur's deviation is half its radius. A Gaussian blur of a rectangle is the product of its
// blurred edges across and down (the card's small rounded corners vanish under it), so the shadow
// costs one pass over its pixels, once per card.
QImage cardShadow(const QRectF& card, double ratio)
{
    const QRectF bounds = faceBounds(card);
    QImage shadow(static_cast<int>(std::ceil(bounds.width() * ratio)), static_cast<int>(std::ceil(bounds.height() * ratio)),
                  QImage::Format_ARGB32_Premultiplied);
    shadow.setDevicePixelRatio(ratio);
    const double deviation = shadowRadius / 2;
    const auto edges = [&](int pixels, double origin, double low, double high) {
        std::vector<double> cover(static_cast<std::size_t>(pixels));
        for (int pixel = 0; pixel < pixels; ++pixel) {
            const double at = origin + (pixel + 0.5) / ratio;
            const auto below = [&](double edge) { return 0.5 * std::erfc((edge - at) / (deviation * std::sqrt(2.0))); };
            cover[static_cast<std::size_t>(pixel)] = below(low) - below(high);
        }
        return cover;
    };
    const QRectF cast = card.translated(0, shadowDrop);
    const std::vector<double> across = edges(shadow.width(), bounds.left(), cast.left(), cast.right());
    const std::vector<double> down = edges(shadow.height(), bounds.top(), cast.top(), cast.bottom());
    for (int y = 0; y < shadow.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        const double row = 255 * shadowOpacity * down[static_cast<std::size_t>(y)];
        // Rounded by adding a half (the cover is never negative): far cheaper than a call a pixel.
        for (int x = 0; x < shadow.width(); ++x)
            line[x] = static_cast<QRgb>(row * across[static_cast<std::size_t>(x)] + 0.5) << 24;
    }
    return shadow;
}

// The card's shadow and its white print.
void drawPrint(QPainter& painter, const QRectF& card, const QImage& shadow)
{
    painter.drawImage(faceBounds(card).topLeft(), shadow);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(card, 3, 3);
}

QRectF innerOf(const QRectF& card)
{
    return card.adjusted(collageCardMargin, collageCardMargin, -collageCardMargin, -collageCardMargin);
}

// Draws a card's picture within its print.
using DrawPicture = std::function<void(QPainter& painter, const QRectF& inner)>;

// A card's face unturned: its shadow, its white print and its picture where one is drawn (a card
// that plays frames has them laid on its print each frame). Any thread where `picture` may run.
QImage faceImage(const QRectF& card, const QImage& shadow, double ratio, const DrawPicture& picture)
{
    const QRectF bounds = faceBounds(card);
    QImage image(static_cast<int>(std::ceil(bounds.width() * ratio)), static_cast<int>(std::ceil(bounds.height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter paint(&image);
    paint.setRenderHint(QPainter::Antialiasing);
    paint.translate(-bounds.topLeft());
    drawPrint(paint, card, shadow);
    if (picture)
        picture(paint, innerOf(card));
    return image;
}

// Lays a card's face where the painter puts the card's centre: on whole pixels, unsampled, where it
// is neither turned nor scaled. Any thread.
void layFace(QPainter& painter, const QImage& face, const QRectF& card)
{
    const double ratio = face.devicePixelRatio();
    QPointF at = faceBounds(card).topLeft();
    if (painter.transform().type() <= QTransform::TxTranslate) {
        const QPointF device = painter.transform().map(at);
        at += QPointF(std::round(device.x() * ratio) / ratio - device.x(), std::round(device.y() * ratio) / ratio - device.y());
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    painter.drawImage(at, face);
}

// All a card's drawing touches where it lies at `scale`, its shadow and a pixel for the smoothing of
// a turned face included.
QRectF cardReach(const CollagePlacedTile& tile, double scale)
{
    const QRectF card(-tile.rect.width() / 2, -tile.rect.height() / 2, tile.rect.width(), tile.rect.height());
    QTransform placed;
    placed.translate(tile.rect.center().x(), tile.rect.center().y());
    placed.rotate(tile.rotation);
    placed.scale(scale, scale);
    return placed.mapRect(faceBounds(card)).adjusted(-1, -1, 1, 1);
}

// Memory for the face of `card` turned as far as a card is dealt turned, every page touched.
QImage turnMemory(const QRectF& card, double ratio)
{
    QTransform turn;
    turn.rotate(CollageScatterArrangement::largestTurn);
    turn.scale(ratio, ratio);
    const QRectF bounds = turn.mapRect(faceBounds(card));
    // A pixel for where the centre lies within its pixel, one for the rounding out and two for the
    // border the turn keeps clear.
    QImage memory(static_cast<int>(std::ceil(bounds.width())) + 4, static_cast<int>(std::ceil(bounds.height())) + 4,
                  QImage::Format_ARGB32_Premultiplied);
    memory.fill(Qt::transparent);
    return memory;
}

bool holds(const QImage& memory, QSize size)
{
    return !memory.isNull() && memory.width() >= size.width() && memory.height() >= size.height();
}

// A clear image of `size`, in `memory` where that is large enough (which it then holds).
QImage clearImage(QImage& memory, QSize size)
{
    if (!holds(memory, size)) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }
    auto* held = new QImage(std::exchange(memory, QImage()));
    // Cleared when it was made, and nothing has drawn in it since.
    return QImage(held->bits(), size.width(), size.height(), held->bytesPerLine(), QImage::Format_ARGB32_Premultiplied,
                  [](void* info) { delete static_cast<QImage*>(info); }, held);
}

// The whole pixels that hold a rectangle of the wall.
QRect wholePixels(const QRectF& rect)
{
    return QRect(QPoint(static_cast<int>(std::floor(rect.left())), static_cast<int>(std::floor(rect.top()))),
                 QPoint(static_cast<int>(std::ceil(rect.right())), static_cast<int>(std::ceil(rect.bottom()))));
}

} // namespace

CollageTablePainter::CollageTablePainter(Host& host) : CollageWallPainter(host), m_lastDrops(host.wall().drops()) {}

void CollageTablePainter::appeared()
{
    m_lastDrops = m_host.wall().drops();
    m_groundAsked = false;
}

void CollageTablePainter::wallChanged(const CollageWallChange& change, double now)
{
    const auto& drops = m_host.wall().drops();
    for (const CollageDrop& drop : drops) {
        if (m_appearedAt.count(drop.id))
            continue;
        m_appearedAt[drop.id] = change.animation == CollageAnimation::none ? now - 10 : now;
        if (!m_coming || drop.item.id != m_coming->item.id || drop.scale != m_coming->scale)
            continue;
        if (m_comingFace) {
            m_cardFaces[drop.id] = *m_comingFace;
        } else if (m_making && !m_making->card && change.animation != CollageAnimation::none) {
            // Its face is on its way: the card lands once it has come, not as an empty print.
            m_making->card = drop.id;
            m_making->dealtAt = now;
            m_appearedAt[drop.id] = std::numeric_limits<double>::infinity();
        }
    }
    if (change.animation != CollageAnimation::none) {
        for (std::size_t index = 0; index < m_lastDrops.size(); ++index) {
            const CollageDrop& left = m_lastDrops[index];
            if (std::any_of(drops.begin(), drops.end(), [&left](const CollageDrop& drop) { return drop.id == left.id; }))
                continue;
            Departure departure{left, now, {}, false, {}, {}};
            for (std::size_t below = 0; below < index; ++below)
                departure.below.insert(m_lastDrops[below].id);
            m_departures.push_back(std::move(departure));
        }
        m_host.animateUntil(now + std::max(cardLanding, cardDeparture));
    }
    m_lastDrops = drops;
    m_coming.reset();
    m_comingFace.reset();
    if (m_making && !m_making->card)
        m_making.reset();
    // A service of some hours drops thousands of cards; only those still in sight are remembered.
    std::erase_if(m_appearedAt, [this](const auto& entry) { return !onTableOrLeaving(entry.first); });
}

CollageTablePainter::Plan CollageTablePainter::plan(const CollageWallLayout& layout, double now)
{
    const auto& drops = m_host.wall().drops();
    Plan plan;
    std::size_t cut = layout.tiles.size();
    for (const Departure& departure : m_departures) {
        std::size_t at = 0;
        for (std::size_t index = 0; index < drops.size(); ++index) {
            if (departure.below.count(drops[index].id))
                at = index + 1;
        }
        plan.departsAt.push_back(at);
        if (departure.with.isNull())
            cut = std::min(cut, at);
    }
    for (std::size_t index = 0; index < cut; ++index) {
        const auto card = landedCard(layout.tiles[index], now);
        if (!card)
            break;
        plan.landed.push_back(*card);
    }
    return plan;
}

bool CollageTablePainter::tableFits(double ratio) const
{
    const QSize size = m_host.wallSize();
    return m_table.image().devicePixelRatio() == ratio
           && m_table.image().size() == QSize(static_cast<int>(std::ceil(size.width() * ratio)),
                                              static_cast<int>(std::ceil(size.height() * ratio)));
}

std::vector<CollageTableCanvas::Card> CollageTablePainter::settleDepartures(double now, double ratio)
{
    std::erase_if(m_departures, [now](const Departure& departure) { return now >= departure.start + cardDeparture; });
    // A card that just left: its place as the picture shows it, while the picture still has it.
    std::vector<CollageTableCanvas::Card> expected = m_table.cards();
    const bool current = tableFits(ratio);
    for (Departure& departure : m_departures) {
        const auto held = std::find_if(expected.begin(), expected.end(),
                                       [&departure](const CollageTableCanvas::Card& card) { return card.id == departure.drop.id; });
        if (departure.looked) {
            if (held != expected.end() && !departure.with.isNull())
                expected.erase(held);
            continue;
        }
        departure.looked = true;
        if (!current || held == expected.end())
            continue;
        departure.place = m_table.pixelsOf(*held);
        departure.with = m_table.placeNow(*held);
        expected.erase(held);
    }
    // Two places that overlap would each show the other card; those cards are drawn instead.
    for (Departure& departure : m_departures) {
        for (const Departure& other : m_departures) {
            if (&other != &departure && !departure.with.isNull() && !other.with.isNull()
                && departure.place.intersects(other.place))
                departure.with = QImage();
        }
    }
    return expected;
}

CollageTablePainter::Plan CollageTablePainter::planFrame(const CollageWallLayout& layout, double now, double ratio)
{
    const std::vector<CollageTableCanvas::Card> expected = settleDepartures(now, ratio);
    Plan planned = plan(layout, now);
    const bool blends = std::any_of(m_departures.begin(), m_departures.end(),
                                    [](const Departure& departure) { return !departure.with.isNull(); });
    if (blends && planned.landed != expected) {
        // The picture changes in some other way too: the places it gave are no longer its own.
        for (Departure& departure : m_departures)
            departure.with = QImage();
        planned = plan(layout, now);
    }
    return planned;
}

void CollageTablePainter::askForGround(QSize size, double ratio)
{
    if (m_groundAsked)
        return;
    m_groundAsked = true;
    auto made = std::make_shared<QImage>();
    m_host.offPaintingThread(
        [made, pixels = CollageTableCanvas::pixelsFor(size, ratio), ratio] {
            *made = CollageTableCanvas::groundPicture(pixels, ratio, Qt::black);
        },
        [this, made] {
            if (m_table.image().isNull())
                m_table.takeGround(std::move(*made), Qt::black);
        });
}

QRegion CollageTablePainter::frameRegion(const CollageWallLayout& layout, double now, double ratio)
{
    const QRect wall(QPoint(0, 0), m_host.wallSize());
    // Nothing but the ground until the picture comes, and the ground is there already.
    if (m_table.image().isNull() && m_groundAsked)
        return {};
    if (!tableFits(ratio))
        return wall;
    const Plan planned = planFrame(layout, now, ratio);
    const std::vector<CollageTableCanvas::Card>& held = m_table.cards();
    QRegion region = m_lastDrawnOnTheirOwn;
    // What the picture gains or loses.
    const std::size_t same = static_cast<std::size_t>(
        std::mismatch(held.begin(), held.end(), planned.landed.begin(), planned.landed.end()).first - held.begin());
    if (same == held.size()) {
        for (std::size_t index = same; index < planned.landed.size(); ++index)
            region += wholePixels(planned.landed[index].reach);
    } else if (held.size() == planned.landed.size() + 1
               && std::equal(held.begin() + static_cast<std::ptrdiff_t>(same) + 1, held.end(),
                             planned.landed.begin() + static_cast<std::ptrdiff_t>(same))) {
        region += wholePixels(held[same].reach);
    } else {
        return wall; // drawn again from the bottom card up
    }
    const QSize size = m_host.wallSize();
    for (std::size_t index = 0; index < m_departures.size(); ++index) {
        const Departure& departure = m_departures[index];
        region += departure.with.isNull() ? wholePixels(cardReach(placeCollageCard(departure.drop, 0, size), 1))
                                          : wholePixels(QRectF(QPointF(departure.place.topLeft()) / ratio,
                                                               QSizeF(departure.place.size()) / ratio));
    }
    for (std::size_t index = 0; index < planned.landed.size(); ++index) {
        const CollageTableCanvas::Card& card = planned.landed[index];
        if (!card.moving)
            continue;
        const auto frame = movingFrame(layout.tiles[index]);
        const auto drawn = m_movingFrames.find(card.id);
        if (frame && (drawn == m_movingFrames.end() || drawn->second != *frame))
            region += wholePixels(card.reach);
    }
    for (std::size_t index = planned.landed.size(); index < layout.tiles.size(); ++index)
        region += wholePixels(cardReach(layout.tiles[index], landingScale)); // as large as it falls from
    return region.intersected(wall);
}

void CollageTablePainter::paint(QPainter& painter, CollageWallLayout& layout, double now)
{
    m_cardsDrawnLastFrame = 0;
    m_lastDrawnOnTheirOwn = QRegion();
    const auto& drops = m_host.wall().drops();
    const double ratio = painter.device()->devicePixelRatioF();
    m_ratio = ratio;
    const QSize size = m_host.wallSize();
    const QRegion clip = painter.hasClipping() ? painter.clipRegion() : QRegion(QRect(QPoint(0, 0), size));
    if (m_table.image().isNull()) {
        // A new table: the bare ground shows until its picture comes from a worker.
        askForGround(size, ratio);
        for (const QRect& rect : clip)
            painter.fillRect(rect, Qt::black);
        return;
    }
    const Plan planned = planFrame(layout, now, ratio);
    const std::vector<CollageTableCanvas::Card>& landed = planned.landed;
    const auto dropOf = [&drops](const CollagePlacedTile& tile) -> const CollageDrop& {
        return drops[static_cast<std::size_t>(tile.drop)];
    };
    const auto drawLanded = [&](QPainter& table, std::size_t index, CollageTableCanvas::Part part) {
        drawCard(table, dropOf(layout.tiles[index]), layout.tiles[index], now, 1, part);
    };
    m_table.update(size, ratio, Qt::black, landed, drawLanded);
    // A card that lies in the picture is drawn again only when the picture is, rarely: its
    // turned face goes, and such a draw turns the face as it goes.
    for (const CollageTableCanvas::Card& card : landed) {
        if (const auto face = m_cardFaces.find(card.id); face != m_cardFaces.end())
            face->second.turned = {};
    }
    // A moving card is drawn again once it shows another frame, and only where this paint reaches,
    // so that what the picture holds is what is sent.
    for (std::size_t index = 0; index < landed.size(); ++index) {
        if (!landed[index].moving)
            continue;
        const auto frame = movingFrame(layout.tiles[index]);
        const QRect place = wholePixels(landed[index].reach);
        if (!frame || m_movingFrames[landed[index].id] == *frame || !(QRegion(place) - clip).isEmpty())
            continue;
        if (!m_table.holdsLayers(index) && m_table.layersToDraw(index)) {
            // Shows the frame it holds until what lies under and over it comes from a worker.
            drawLayersOffPaintingThread(layout, index);
            if (m_layersAsked.count(landed[index].id))
                continue;
        }
        m_table.redrawMoving(index, drawLanded);
        m_movingFrames[landed[index].id] = *frame;
    }
    // Copied rectangle by rectangle: only what is shown again is handed on.
    for (const QRect& rect : clip) {
        const QRect pixels(QPoint(static_cast<int>(std::floor(rect.left() * ratio)), static_cast<int>(std::floor(rect.top() * ratio))),
                           QPoint(static_cast<int>(std::ceil((rect.right() + 1) * ratio)) - 1,
                                  static_cast<int>(std::ceil((rect.bottom() + 1) * ratio)) - 1));
        const QRect source = pixels.intersected(m_table.image().rect());
        painter.drawImage(QRectF(QPointF(source.topLeft()) / ratio, QSizeF(source.size()) / ratio), m_table.image(), source);
    }
    for (const Departure& departure : m_departures) {
        if (departure.with.isNull())
            continue;
        const QRectF where(QPointF(departure.place.topLeft()) / ratio, QSizeF(departure.place.size()) / ratio);
        m_lastDrawnOnTheirOwn += wholePixels(where);
        if (!clip.intersects(wholePixels(where)))
            continue;
        painter.setOpacity(1 - collageEaseOut((now - departure.start) / cardDeparture));
        painter.drawImage(where.topLeft(), departure.with);
        painter.setOpacity(1);
    }
    const auto drawOnItsOwn = [&](const CollageDrop& drop, const CollagePlacedTile& tile, double opacity) {
        const QRect reach = wholePixels(cardReach(tile, landingScale));
        m_lastDrawnOnTheirOwn += reach;
        if (!clip.intersects(reach))
            return;
        drawCard(painter, drop, tile, now, opacity);
        ++m_cardsDrawnLastFrame;
    };
    const auto drawDepartures = [&](std::size_t at) {
        for (std::size_t index = 0; index < m_departures.size(); ++index) {
            const Departure& departure = m_departures[index];
            if (planned.departsAt[index] != at || !departure.with.isNull())
                continue;
            drawOnItsOwn(departure.drop, placeCollageCard(departure.drop, 0, size),
                         1 - collageEaseOut((now - departure.start) / cardDeparture));
        }
    };
    for (std::size_t index = landed.size(); index < layout.tiles.size(); ++index) {
        drawDepartures(index);
        drawOnItsOwn(dropOf(layout.tiles[index]), layout.tiles[index], 1);
    }
    drawDepartures(layout.tiles.size());
    std::erase_if(m_cardFaces, [this](const auto& entry) { return !onTableOrLeaving(entry.first); });
    std::erase_if(m_movingFrames, [this](const auto& entry) { return !onTableOrLeaving(entry.first); });
}

std::optional<qint64> CollageTablePainter::movingFrame(const CollagePlacedTile& tile)
{
    const auto& drops = m_host.wall().drops();
    if (tile.drop < 0 || tile.drop >= static_cast<int>(drops.size()))
        return std::nullopt;
    const QRectF inner = QRectF(QPointF(0, 0), tile.rect.size())
                             .adjusted(collageCardMargin, collageCardMargin, -collageCardMargin, -collageCardMargin);
    if (inner.isEmpty())
        return std::nullopt;
    const auto shown = m_host.shownPicture(drops[static_cast<std::size_t>(tile.drop)].item, inner.size());
    if (!shown || !shown->moving)
        return std::nullopt;
    return shown->frame;
}

QSize CollageTablePainter::pictureBox(QSizeF, double devicePixelRatio) const
{
    // Every card's photo is decoded for the largest card the table deals, so the next one can be
    // decoded before its size is drawn; a smaller card scales it once, as its face is made.
    const int side = std::max(1, static_cast<int>(std::ceil(collageCardBase(QSizeF(m_host.wallSize()))
                                                            * CollageScatterArrangement::largestScale * devicePixelRatio)));
    return QSize(side, side);
}

bool CollageTablePainter::prefetch(const CollageWallLayout&)
{
    // Decoded while the table rests, not while a card lands or leaves, so the decode never
    // competes with a frame and the card lands with its photo.
    if (!m_departures.empty() || !m_lastDrawnOnTheirOwn.isEmpty())
        return false;
    m_coming = m_host.wall().comingNext();
    m_comingFace.reset();
    if (m_making && !m_making->card)
        m_making.reset();
    m_takingOutPrepared = false;
    if (m_coming)
        m_host.prefetch(m_coming->item, QSizeF(m_host.wallSize()));
    return true;
}

std::vector<ImageItem> CollageTablePainter::picturesShown() const
{
    std::vector<ImageItem> shown;
    for (const Departure& departure : m_departures)
        shown.push_back(departure.drop.item);
    if (m_coming)
        shown.push_back(m_coming->item);
    return shown;
}

bool CollageTablePainter::onTableOrLeaving(const QUuid& card) const
{
    const auto& drops = m_host.wall().drops();
    return std::any_of(drops.begin(), drops.end(), [&card](const CollageDrop& drop) { return drop.id == card; })
           || std::any_of(m_departures.begin(), m_departures.end(),
                          [&card](const Departure& departure) { return departure.drop.id == card; });
}

std::size_t CollageTablePainter::rememberedCards() const { return std::max(m_appearedAt.size(), m_cardFaces.size()); }

void CollageTablePainter::drawCard(QPainter& painter, const CollageDrop& drop, const CollagePlacedTile& tile, double now,
                                   double opacity, CollageTableCanvas::Part part)
{
    if (waitsForFace(drop.id)) {
        // Shown once whole, never as an empty print; a face lost on its way is not waited for
        // beyond the wall's pace, and is made here.
        if (now - m_making->dealtAt < faceWait)
            return;
        m_appearedAt[drop.id] = now;
        m_making.reset();
    }
    const auto landed = m_appearedAt.find(drop.id);
    const double age = landed == m_appearedAt.end() ? 1 : (now - landed->second) / cardLanding;
    const double settle = collageEaseInOut(age);
    const double scale = landingScale - (landingScale - 1) * settle;
    painter.save();
    painter.setOpacity(std::clamp(age, 0.0, 1.0) * opacity);
    painter.translate(tile.rect.center());
    const QTransform unturned = painter.transform();
    painter.rotate(tile.rotation);
    painter.scale(scale, scale);
    const QRectF card(-tile.rect.width() / 2, -tile.rect.height() / 2, tile.rect.width(), tile.rect.height());
    const QRectF inner = card.adjusted(collageCardMargin, collageCardMargin, -collageCardMargin, -collageCardMargin);
    std::optional<Host::ShownPicture> shown;
    if (!inner.isEmpty())
        shown = m_host.shownPicture(drop.item, inner.size());
    const double ratio = painter.device()->devicePixelRatioF();
    CardFace& face = m_cardFaces[drop.id];
    if (face.shadow.isNull() || face.size != card.size() || face.shadow.devicePixelRatio() != ratio) {
        face.shadow = cardShadow(card, ratio);
        face.image = QImage();
        face.size = card.size();
    }
    if (!shown) {
        // A spinner changes every frame: drawn as it is.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        drawCardFace(painter, drop.item, card, face.shadow);
        painter.restore();
        return;
    }
    // A card that plays frames keeps its print without the photo, which is laid on it each frame.
    const bool moving = shown->moving;
    if (!moving && part == CollageTableCanvas::Part::frame) {
        painter.restore();
        return;
    }
    const qint64 picture = moving ? 0 : shown->key;
    if (face.image.isNull() || face.picture != picture) {
        // Rarely here: a table drawn again at another size, a new display filter, a photo that
        // came after its card was dealt.
        face.image = faceImage(card, face.shadow, ratio, moving ? DrawPicture() : hostPicture(drop.item));
        face.picture = picture;
        ++m_facesMade;
        ++m_facesMadeOnPaintingThread;
    }
    if (part != CollageTableCanvas::Part::frame) {
        // The face's clear border already smooths a turned card's edges as it is sampled: the
        // painter's own edge smoothing would add half again to the frame's largest draw.
        const bool smoothEdges = painter.testRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::Antialiasing, false);
        if (tile.rotation != 0 && unturned.type() <= QTransform::TxTranslate
            && (age < 1 || !face.turned.image.isNull())) {
            painter.save();
            painter.setTransform(unturned);
            drawTurnedFace(painter, face, card, tile.rotation, scale, ratio);
            painter.restore();
        } else {
            layFace(painter, face.image, card);
        }
        painter.setRenderHint(QPainter::Antialiasing, smoothEdges);
    }
    if (moving) {
        // The black its frames are fitted on stays; only the frame over it changes.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (part != CollageTableCanvas::Part::frame)
            painter.fillRect(inner, Qt::black);
        if (part != CollageTableCanvas::Part::still)
            m_host.drawPictureFrame(painter, drop.item, inner, cardRadius, Qt::white);
    }
    painter.restore();
}

void CollageTablePainter::drawTurnedFace(QPainter& painter, CardFace& face, const QRectF& card, double rotation,
                                         double scale, double ratio)
{
    const QPointF centre = painter.transform().map(QPointF(0, 0)) * ratio;
    const QPointF fraction(centre.x() - std::floor(centre.x()), centre.y() - std::floor(centre.y()));
    CardFace::Turned& turned = face.turned;
    if (turned.image.isNull() || turned.rotation != rotation || turned.fraction != fraction
        || turned.face != face.image.cacheKey()) {
        // Turned about where the centre lies within its pixel, so that the image's pixels are the
        // screen's once the card lies at its own size.
        QTransform turn;
        turn.translate(fraction.x(), fraction.y());
        turn.rotate(rotation);
        turn.scale(ratio, ratio);
        const QRect bounds = turn.mapRect(faceBounds(card)).toAlignedRect().adjusted(-1, -1, 1, 1);
        m_turnsIntoFreshMemory += holds(face.turnMemory, bounds.size()) ? 0 : 1;
        QImage image = clearImage(face.turnMemory, bounds.size());
        QPainter paint(&image);
        paint.setRenderHint(QPainter::SmoothPixmapTransform);
        paint.translate(-bounds.topLeft());
        paint.setTransform(turn, true);
        paint.drawImage(faceBounds(card).topLeft(), face.image);
        paint.end();
        image.setDevicePixelRatio(ratio);
        turned = {std::move(image), rotation, fraction, face.image.cacheKey(), bounds.topLeft()};
        ++m_turnsMade;
    }
    // Scaled about the centre; at its own size, placed on whole pixels and laid in unsampled.
    painter.scale(scale, scale);
    painter.translate(-fraction.x() / ratio, -fraction.y() / ratio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scale != 1);
    painter.drawImage(QPointF(turned.origin) / ratio, turned.image);
}

std::optional<CollageTableCanvas::Card> CollageTablePainter::landedCard(const CollagePlacedTile& tile, double now)
{
    const auto& drops = m_host.wall().drops();
    if (tile.drop < 0 || tile.drop >= static_cast<int>(drops.size()))
        return std::nullopt;
    const CollageDrop& drop = drops[static_cast<std::size_t>(tile.drop)];
    const auto landed = m_appearedAt.find(drop.id);
    if (landed != m_appearedAt.end() && now - landed->second < cardLanding)
        return std::nullopt;
    const QRectF inner = QRectF(QPointF(0, 0), tile.rect.size())
                             .adjusted(collageCardMargin, collageCardMargin, -collageCardMargin, -collageCardMargin);
    if (inner.isEmpty())
        return std::nullopt;
    // A spinner changes every frame, and is drawn over the picture until the photo comes.
    const auto face = m_host.shownPicture(drop.item, inner.size());
    if (!face)
        return std::nullopt;
    return CollageTableCanvas::Card{drop.id, tile.rect, tile.rotation, face->key, cardReach(tile, 1), face->moving};
}

void CollageTablePainter::prepareTakingOutOldest()
{
    // A full table's next card pushes its oldest out: where that card lies is drawn without it
    // now, on a worker, not in the frame the new card falls in.
    const auto& drops = m_host.wall().drops();
    const std::vector<CollageTableCanvas::Card>& held = m_table.cards();
    if (m_takingOutPrepared || static_cast<int>(drops.size()) < CollageScatterArrangement::maximumCards
        || held.size() != drops.size()
        || !std::equal(held.begin(), held.end(), drops.begin(),
                       [](const CollageTableCanvas::Card& card, const CollageDrop& drop) { return card.id == drop.id; }))
        return;
    m_takingOutPrepared = true;
    auto takingOut = m_table.beginTakingOut(0);
    if (!takingOut)
        return;
    const double now = m_host.wall().now();
    const CollageWallLayout layout = layoutCollageWall(m_host.wall(), QSizeF(m_host.wallSize()), now);
    auto laid = laidCards(layout, takingOut->drawn, std::nullopt, takingOut->devicePixelRatio);
    if (!laid) {
        // A face to make first, as rarely as a display filter changes: drawn here.
        m_table.prepareTakingOut(0, [&](QPainter& painter, std::size_t at, CollageTableCanvas::Part part) {
            drawCard(painter, drops[at], layout.tiles[at], now, 1, part);
        });
        return;
    }
    auto made = std::make_shared<CollageTableCanvas::TakingOut>(std::move(*takingOut));
    m_host.offPaintingThread(
        [made, laid = std::move(*laid)] {
            CollageTableCanvas::drawTakingOut(*made, [&](QPainter& painter, std::size_t index) { laid.at(index).draw(painter); });
        },
        [this, made] {
            if (!m_table.finishTakingOut(std::move(*made)))
                m_takingOutPrepared = false; // the table changed meanwhile: drawn again as it rests
        });
}

std::optional<std::map<std::size_t, CollageTablePainter::LaidCard>>
CollageTablePainter::laidCards(const CollageWallLayout& layout, const std::vector<std::size_t>& indexes,
                               std::optional<std::size_t> moving, double ratio)
{
    const auto& drops = m_host.wall().drops();
    std::map<std::size_t, LaidCard> laid;
    for (const std::size_t index : indexes) {
        if (index >= layout.tiles.size() || layout.tiles[index].drop < 0
            || layout.tiles[index].drop >= static_cast<int>(drops.size()))
            return std::nullopt;
        const CollagePlacedTile& tile = layout.tiles[index];
        const CollageDrop& drop = drops[static_cast<std::size_t>(tile.drop)];
        const QRectF card(-tile.rect.width() / 2, -tile.rect.height() / 2, tile.rect.width(), tile.rect.height());
        const auto face = m_cardFaces.find(drop.id);
        const auto shown = innerOf(card).isEmpty() ? std::nullopt : m_host.shownPicture(drop.item, innerOf(card).size());
        const bool still = index == moving;
        if (face == m_cardFaces.end() || face->second.image.isNull() || face->second.size != card.size()
            || face->second.image.devicePixelRatio() != ratio || !shown || shown->moving != still
            || face->second.picture != (still ? 0 : shown->key))
            return std::nullopt;
        laid[index] = LaidCard{face->second.image, card, tile.rect.center(), tile.rotation, still};
    }
    return laid;
}

void CollageTablePainter::LaidCard::draw(QPainter& painter) const
{
    painter.save();
    painter.translate(centre);
    painter.rotate(rotation);
    const bool smoothEdges = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing, false);
    layFace(painter, face, card);
    painter.setRenderHint(QPainter::Antialiasing, smoothEdges);
    if (blackInner)
        painter.fillRect(innerOf(card), Qt::black);
    painter.restore();
}

void CollageTablePainter::drawLayersOffPaintingThread(const CollageWallLayout& layout, std::size_t index)
{
    auto wanted = m_table.layersToDraw(index);
    if (!wanted || m_layersAsked.count(wanted->card))
        return;
    std::vector<std::size_t> cards = wanted->under;
    cards.insert(cards.end(), wanted->over.begin(), wanted->over.end());
    cards.push_back(index);
    auto laid = laidCards(layout, cards, index, wanted->devicePixelRatio);
    if (!laid)
        return; // drawn where it is first drawn again
    m_layersAsked.insert(wanted->card);
    auto made = std::make_shared<CollageTableCanvas::LayersToDraw>(std::move(*wanted));
    m_host.offPaintingThread(
        [made, laid = std::move(*laid)] {
            CollageTableCanvas::drawLayers(*made, [&](QPainter& painter, std::size_t at, CollageTableCanvas::Part) {
                laid.at(at).draw(painter);
            });
        },
        [this, made] {
            m_layersAsked.erase(made->card);
            m_table.finishLayers(std::move(*made));
        });
}

void CollageTablePainter::prepare()
{
    if (!(m_ratio > 0))
        return;
    prepareTakingOutOldest();
    // The next card's face is made on a worker once its photo has come: at 4K its shadow, print,
    // scaled photo and the memory it is turned into take tens of milliseconds, which on three
    // monitors would always fall in some wall's change. The frame it falls in only turns and
    // places it.
    if (!m_coming || m_comingFace || m_making)
        return;
    const double side = collageCardBase(QSizeF(m_host.wallSize())) * m_coming->scale + 2 * collageCardMargin;
    const QRectF card(-side / 2, -side / 2, side, side);
    if (innerOf(card).isEmpty())
        return;
    const auto shown = m_host.shownPicture(m_coming->item, innerOf(card).size());
    if (!shown)
        return;
    m_making = FaceInMaking{++m_facesAsked, m_coming->item.id, m_coming->scale, std::nullopt, 0};
    struct Made {
        CardFace face;
        bool onPaintingThread = false;
    };
    auto made = std::make_shared<Made>();
    made->face.size = card.size();
    made->face.picture = shown->moving ? 0 : shown->key;
    const auto make = [made, card, ratio = m_ratio](const DrawPicture& picture) {
        made->face.shadow = cardShadow(card, ratio);
        made->face.image = faceImage(card, made->face.shadow, ratio, picture);
        made->face.turnMemory = turnMemory(card, ratio);
        made->onPaintingThread = platform::isMainThread();
    };
    const auto deliver = [this, made, number = m_making->number] {
        faceMade(number, std::move(made->face), made->onPaintingThread);
    };
    if (!shown->moving && shown->still.isNull()) {
        // A picture only the wall draws (an animated file of a single frame): made here, as rarely
        // as such files come.
        make(hostPicture(m_coming->item));
        deliver();
        return;
    }
    DrawPicture still;
    if (!shown->moving) {
        still = [picture = shown->still, ratio = m_ratio](QPainter& painter, const QRectF& inner) {
            const int corner = std::max(1, static_cast<int>(std::ceil(cardRadius * ratio)));
            drawCollageStill(painter, picture, inner, Qt::white, collageCornerPicture(corner, Qt::white, ratio));
        };
    }
    m_host.offPaintingThread([make, still] { make(still); }, deliver);
}

std::function<void(QPainter&, const QRectF&)> CollageTablePainter::hostPicture(const ImageItem& item)
{
    return [this, item](QPainter& painter, const QRectF& inner) {
        m_host.drawPicture(painter, item, inner, cardRadius, Qt::white);
    };
}

void CollageTablePainter::faceMade(std::uint64_t number, CardFace face, bool onPaintingThread)
{
    if (!m_making || m_making->number != number)
        return; // for a card no longer coming
    ++m_facesMade;
    m_facesMadeOnPaintingThread += onPaintingThread ? 1 : 0;
    const FaceInMaking making = *std::exchange(m_making, std::nullopt);
    if (!making.card) {
        m_comingFace = std::move(face);
        return;
    }
    if (!onTableOrLeaving(*making.card))
        return;
    // The card dealt meanwhile lands from now.
    const double now = m_host.wall().now();
    m_cardFaces[*making.card] = std::move(face);
    m_appearedAt[*making.card] = now;
    m_host.animateUntil(now + cardLanding);
}

bool CollageTablePainter::waitsForFace(const QUuid& card) const { return m_making && m_making->card == card; }

void CollageTablePainter::drawCardFace(QPainter& painter, const ImageItem& item, const QRectF& card, const QImage& shadow)
{
    drawPrint(painter, card, shadow);
    hostPicture(item)(painter, innerOf(card));
}

std::unique_ptr<CollageWallPainter> makeCollageTablePainter(CollageWallPainter::Host& host)
{
    return std::make_unique<CollageTablePainter>(host);
}

} // namespace engine
