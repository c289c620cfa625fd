/*
 * Keeps a table of overlapping cards as one opaque picture, drawn from the first card up, and
 * repaints as little of it as a change needs. `update` appends cards, repairs the place of one
 * removed card or redraws the whole, while `redrawMoving` renews a moving card between two cached
 * layers. Costly drawing can be done ahead: a begin step copies what it needs out of the canvas, a
 * draw step works on that copy and can run on another thread, and a finish step takes the result
 * back. `m_changes` ties them together, as a finish step refuses work begun under an older count.
 */
#include "DisplayEngine/Collage/Views/CollageTableCanvas.h"

#include "Platform/Tasks.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace engine {

namespace {

// Where `cards` is `before` with one card taken out, the place of that card in `before`.
std::optional<std::size_t> takenOut(const std::vector<CollageTableCanvas::Card>& before,
                                    const std::vector<CollageTableCanvas::Card>& cards)
{
    if (cards.size() + 1 != before.size())
        return std::nullopt;
    // `before` is one longer, so the comparison cannot run past its end. From A B C D to A C D the
    // lists part at 1, and C D must then match what follows B. If the last card went, the match
    // runs through `cards` and the answer is its size.
    const auto differ = std::mismatch(cards.begin(), cards.end(), before.begin()).second;
    const auto at = static_cast<std::size_t>(differ - before.begin());
    if (!std::equal(cards.begin() + static_cast<std::ptrdiff_t>(at), cards.end(), differ + 1))
        return std::nullopt;
    return at;
}

} // namespace

QRect CollageTableCanvas::pixelsOf(const Card& card) const
{
    // Rounded outwards, so edges that cover part of a pixel are included: at ratio 2 a reach from
    // 10.3 to 50.2 takes pixels 20 to 101, both counted. The cut to the picture keeps the row
    // copies elsewhere inside its memory.
    const double ratio = m_image.devicePixelRatio();
    const QRectF reach = card.reach;
    return QRect(QPoint(static_cast<int>(std::floor(reach.left() * ratio)), static_cast<int>(std::floor(reach.top() * ratio))),
                 QPoint(static_cast<int>(std::ceil(reach.right() * ratio)), static_cast<int>(std::ceil(reach.bottom() * ratio))))
        .intersected(m_image.rect());
}

QRectF CollageTableCanvas::logical(const QRect& pixels) const
{
    // Starting from whole pixels, this gives an area whose edges fall on pixel borders, so
    // clipping to it leaves no half-covered rim.
    const double ratio = m_image.devicePixelRatio();
    return QRectF(QPointF(pixels.topLeft()) / ratio, QSizeF(pixels.size()) / ratio);
}

void CollageTableCanvas::forgetLayersAt(const QRect& place)
{
    // Layers hold neighbouring cards as well, so they are stale wherever something changed in
    // their place. `m_cards` must contain the cards the layers were made for; a layer whose card
    // is not found goes too.
    std::erase_if(m_layers, [&](const auto& entry) {
        const auto card = std::find_if(m_cards.begin(), m_cards.end(), [&](const Card& held) { return held.id == entry.first; });
        return card == m_cards.end() || pixelsOf(*card).intersects(place);
    });
}

std::optional<CollageTableCanvas::LayersToDraw> CollageTableCanvas::layersToDraw(std::size_t index) const
{
    if (index >= m_cards.size() || !m_cards[index].moving || m_layers.count(m_cards[index].id))
        return std::nullopt;
    LayersToDraw wanted;
    wanted.card = m_cards[index].id;
    wanted.index = index;
    wanted.place = pixelsOf(m_cards[index]);
    wanted.devicePixelRatio = m_image.devicePixelRatio();
    wanted.ground = m_ground;
    // The indexes gathered below hold for this state of `m_cards`; the count lets `finishLayers`
    // notice that it has changed since.
    wanted.changes = m_changes;
    const QRectF area = logical(wanted.place);
    for (std::size_t other = 0; other < m_cards.size(); ++other) {
        if (other == index || !m_cards[other].reach.intersects(area))
            continue;
        // Another moving card reaching in: everything there is drawn each time, nothing ahead.
        if (m_cards[other].moving)
            return std::nullopt;
        (other < index ? wanted.under : wanted.over).push_back(other);
    }
    return wanted;
}

void CollageTableCanvas::drawLayers(LayersToDraw& wanted, const DrawCard& draw)
{
    // Reads nothing but `wanted`, so it may run away from the painting thread, provided that
    // `draw` may too.
    const double ratio = wanted.devicePixelRatio;
    const QRectF area(QPointF(wanted.place.topLeft()) / ratio, QSizeF(wanted.place.size()) / ratio);
    const auto drawn = [&](QImage& layer, const std::vector<std::size_t>& cards, bool withStillPart) {
        layer.setDevicePixelRatio(ratio);
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing);
        // Shifts the card's place to the layer's origin, so `draw` uses the same table coordinates
        // as for the full picture.
        painter.translate(-area.topLeft());
        painter.setClipRect(area);
        for (const std::size_t card : cards)
            draw(painter, card, Part::whole);
        // The still part of the moving card lies above the cards beneath it and below its changing
        // frame, so it ends the lower layer.
        if (withStillPart)
            draw(painter, wanted.index, Part::still);
    };
    Layers& layers = wanted.layers;
    // Opaque, since it replaces what the picture shows there, old frame included; the layer above
    // needs alpha to let the frame show through.
    layers.under = QImage(wanted.place.size(), QImage::Format_RGB32);
    layers.under.fill(wanted.ground);
    drawn(layers.under, wanted.under, true);
    // Left null when no card lies on top, which spares `redrawMoving` a blend for each frame.
    layers.over = QImage();
    if (!wanted.over.empty()) {
        layers.over = QImage(wanted.place.size(), QImage::Format_ARGB32_Premultiplied);
        layers.over.fill(Qt::transparent);
        drawn(layers.over, wanted.over, false);
    }
    wanted.drawnOnPaintingThread = platform::isMainThread();
}

bool CollageTableCanvas::finishLayers(LayersToDraw wanted)
{
    // The canvas changed while the layers were drawn, so they may show neighbours that have moved
    // or gone; they are thrown away and the caller is told.
    if (wanted.changes != m_changes || wanted.index >= m_cards.size() || m_cards[wanted.index].id != wanted.card)
        return false;
    m_layersDrawnOnPaintingThread += wanted.drawnOnPaintingThread ? 1 : 0;
    m_layers[wanted.card] = std::move(wanted.layers);
    return true;
}

bool CollageTableCanvas::holdsLayers(std::size_t index) const
{
    return index < m_cards.size() && m_layers.count(m_cards[index].id);
}

CollageTableCanvas::Layers CollageTableCanvas::layersFor(std::size_t index, const DrawCard& draw) const
{
    auto wanted = layersToDraw(index);
    // With another moving card reaching in, nothing can be kept ahead; the `whole` mark makes
    // `redrawMoving` draw the place in full.
    if (!wanted)
        return Layers{QImage(), QImage(), true};
    drawLayers(*wanted, draw);
    m_layersDrawnOnPaintingThread += wanted->drawnOnPaintingThread ? 1 : 0;
    return std::move(wanted->layers);
}

void CollageTableCanvas::redrawMoving(std::size_t index, const DrawCard& draw)
{
    if (index >= m_cards.size() || !m_cards[index].moving)
        return;
    auto found = m_layers.find(m_cards[index].id);
    // Not prepared in time, so the layers are made here at the cost of this frame. A `whole` mark
    // is stored as well and holds until `forgetLayersAt` or a full redraw removes it.
    if (found == m_layers.end())
        found = m_layers.emplace(m_cards[index].id, layersFor(index, draw)).first;
    const Layers& layers = found->second;
    const QRectF area = logical(pixelsOf(m_cards[index]));
    QPainter painter(&m_image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(area);
    if (layers.whole) {
        // Start from the ground and redraw the cards that reach in, in order; the clip keeps the
        // rest of the picture untouched.
        painter.fillRect(area, m_ground);
        for (std::size_t card = 0; card < m_cards.size(); ++card) {
            if (m_cards[card].reach.intersects(area))
                draw(painter, card, Part::whole);
        }
        return;
    }
    // The lower layer wipes out the previous frame, the new frame goes on it, and the cards above
    // cover it again. `m_changes` is not raised, so work prepared for other places remains valid.
    painter.drawImage(area.topLeft(), layers.under);
    draw(painter, index, Part::frame);
    if (!layers.over.isNull())
        painter.drawImage(area.topLeft(), layers.over);
}

void CollageTableCanvas::prepareTakingOut(std::size_t index, const DrawCard& draw)
{
    auto takingOut = beginTakingOut(index);
    if (!takingOut)
        return;
    // The three steps in one go, on the caller's thread.
    drawTakingOut(*takingOut, [&](QPainter& painter, std::size_t card) { draw(painter, card, Part::whole); });
    finishTakingOut(std::move(*takingOut));
}

std::optional<CollageTableCanvas::TakingOut> CollageTableCanvas::beginTakingOut(std::size_t index)
{
    // Just one removal is prepared at a time; beginning another gives up the last, even if the
    // index turns out to be out of range.
    m_takingOut.reset();
    m_placeMemory.reset();
    if (index >= m_cards.size() || m_image.isNull())
        return std::nullopt;
    TakingOut takingOut;
    takingOut.card = m_cards[index].id;
    takingOut.place = pixelsOf(m_cards[index]);
    takingOut.devicePixelRatio = m_image.devicePixelRatio();
    takingOut.ground = m_ground;
    takingOut.format = m_image.format();
    takingOut.changes = m_changes;
    // Frames drawn by `redrawMoving` do not raise `m_changes`, so pixels prepared where a moving
    // card reaches could go stale unnoticed. There only the memory for `placeNow` is prepared.
    takingOut.drawsPlace = std::none_of(m_cards.begin(), m_cards.end(), [&](const Card& card) {
        return card.moving && pixelsOf(card).intersects(takingOut.place);
    });
    const QRectF area = logical(takingOut.place);
    for (std::size_t card = 0; card < m_cards.size(); ++card) {
        if (card == index)
            continue;
        // The list that `update` must be given for the prepared pixels to fit, while `drawn` holds
        // indexes into the list as it is now, with the card still in it.
        takingOut.after.push_back(m_cards[card]);
        if (takingOut.drawsPlace && m_cards[card].reach.intersects(area))
            takingOut.drawn.push_back(card);
    }
    return takingOut;
}

void CollageTableCanvas::drawTakingOut(TakingOut& takingOut, const std::function<void(QPainter&, std::size_t)>& draw)
{
    takingOut.memory = QImage(takingOut.place.size(), takingOut.format);
    // The fill writes to the whole buffer, so its pages are already in place when `placeNow`
    // copies into it.
    takingOut.memory.fill(takingOut.ground);
    if (!takingOut.drawsPlace)
        return;
    const double ratio = takingOut.devicePixelRatio;
    const QRectF area(QPointF(takingOut.place.topLeft()) / ratio, QSizeF(takingOut.place.size()) / ratio);
    QImage pixels(takingOut.place.size(), QImage::Format_RGB32);
    pixels.setDevicePixelRatio(ratio);
    pixels.fill(takingOut.ground);
    QPainter painter(&pixels);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-area.topLeft());
    painter.setClipRect(area);
    for (const std::size_t card : takingOut.drawn)
        draw(painter, card);
    // The painter must let go of the image before it is moved away.
    painter.end();
    takingOut.pixels = std::move(pixels);
    takingOut.drawnOnPaintingThread = platform::isMainThread();
}

bool CollageTableCanvas::finishTakingOut(TakingOut takingOut)
{
    if (takingOut.changes != m_changes || m_image.isNull())
        return false;
    // Kept whether or not the place was drawn, since `placeNow` can use the buffer either way.
    m_placeMemory = PlaceMemory{takingOut.card, takingOut.place, std::move(takingOut.memory)};
    if (takingOut.drawsPlace) {
        m_cardsDrawn += static_cast<int>(takingOut.drawn.size());
        m_placesDrawnOnPaintingThread += takingOut.drawnOnPaintingThread ? 1 : 0;
        m_takingOut = std::move(takingOut);
    }
    return true;
}

QImage CollageTableCanvas::placeNow(const Card& card)
{
    const QRect place = pixelsOf(card);
    // The prepared buffer fits this card at this place alone; otherwise a new copy is made and
    // counted.
    if (!m_placeMemory || m_placeMemory->card != card.id || m_placeMemory->place != place) {
        ++m_placesIntoFreshMemory;
        return m_image.copy(place);
    }
    // Handed over to the caller, so it serves once and the next call needs another preparation.
    QImage pixels = std::move(m_placeMemory->pixels);
    m_placeMemory.reset();
    // Both pictures have 4 bytes a pixel, so a place starting at column 20 lies 80 bytes into its
    // row.
    const auto rowBytes = static_cast<std::size_t>(place.width()) * sizeof(QRgb);
    for (int row = 0; row < place.height(); ++row)
        std::memcpy(pixels.scanLine(row),
                    m_image.constScanLine(place.top() + row) + static_cast<std::size_t>(place.left()) * sizeof(QRgb), rowBytes);
    pixels.setDevicePixelRatio(m_image.devicePixelRatio());
    return pixels;
}

QSize CollageTableCanvas::pixelsFor(QSize size, double devicePixelRatio)
{
    // Rounded up so the picture covers the last part of a pixel: 101x50 at ratio 1.5 gives 152x75.
    return {static_cast<int>(std::ceil(size.width() * devicePixelRatio)),
            static_cast<int>(std::ceil(size.height() * devicePixelRatio))};
}

QImage CollageTableCanvas::groundPicture(QSize pixels, double devicePixelRatio, QColor ground)
{
    // Touches no member, so the picture can be made elsewhere beforehand and given to
    // `takeGround`, which spares `update` the allocation.
    QImage picture(pixels, QImage::Format_RGB32);
    picture.setDevicePixelRatio(devicePixelRatio);
    picture.fill(ground);
    return picture;
}

void CollageTableCanvas::takeGround(QImage picture, QColor ground)
{
    m_takingOut.reset();
    m_placeMemory.reset();
    // The picture must already be filled with `ground`: the next `update` compares size, ratio and
    // colour, not the pixels. With the card list empty, it then draws its cards from the first one
    // on.
    m_image = std::move(picture);
    m_ground = ground;
    m_cards.clear();
    m_layers.clear();
    ++m_changes;
}

void CollageTableCanvas::update(QSize size, double devicePixelRatio, QColor ground, const std::vector<Card>& cards,
                                const DrawCard& draw)
{
    const QSize pixels = pixelsFor(size, devicePixelRatio);
    const bool samePicture = m_image.size() == pixels && m_image.devicePixelRatio() == devicePixelRatio && ground == m_ground;
    // True when the cards held are an unchanged beginning of the new list, so new ones can be
    // drawn on top. The size is tested first, as `std::equal` would otherwise read past a shorter
    // list.
    const bool extends = cards.size() >= m_cards.size() && std::equal(m_cards.begin(), m_cards.end(), cards.begin());
    if (samePicture && !extends) {
        if (const auto gone = takenOut(m_cards, cards)) {
            // Only where the card lay changes: the ground there, and the cards that reach into it.
            const QRect place = pixelsOf(m_cards[*gone]);
            // The prepared pixels are used if the same card left the same place, nothing changed
            // in between and the remaining cards are those expected; then no card needs drawing.
            if (m_takingOut && m_takingOut->card == m_cards[*gone].id && m_takingOut->changes == m_changes
                && m_takingOut->place == place && m_takingOut->after == cards) {
                const auto rowBytes = static_cast<std::size_t>(place.width()) * sizeof(QRgb);
                for (int row = 0; row < place.height(); ++row)
                    std::memcpy(m_image.scanLine(place.top() + row) + static_cast<std::size_t>(place.left()) * sizeof(QRgb),
                                m_takingOut->pixels.constScanLine(row), rowBytes);
            } else {
                const QRectF logical(QPointF(place.topLeft()) / devicePixelRatio, QSizeF(place.size()) / devicePixelRatio);
                QPainter painter(&m_image);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setClipRect(logical);
                painter.fillRect(logical, ground);
                // These are indexes into the new list, in order from the bottom, so the overlaps
                // come out as before.
                for (std::size_t index = 0; index < cards.size(); ++index) {
                    if (cards[index].reach.intersects(logical)) {
                        draw(painter, index, Part::whole);
                        ++m_cardsDrawn;
                    }
                }
            }
            m_takingOut.reset();
            // Done while `m_cards` still has the removed card, so that its own layers are found by
            // place along with its neighbours'.
            forgetLayersAt(place);
            m_cards = cards;
            ++m_changes;
            return;
        }
    }
    // Cards before this index are already in the picture. With an unchanged list nothing is drawn
    // and `m_changes` stays, so prepared work survives.
    std::size_t from = m_cards.size();
    if (!samePicture || !extends) {
        // Opaque, so a frame copies it rather than blending it.
        if (m_image.size() != pixels) {
            // Allocated for a new size only; a change of ratio, colour or cards refills the memory
            // there is.
            m_image = QImage(pixels, QImage::Format_RGB32);
            ++m_picturesMadeOnPaintingThread;
        }
        m_image.setDevicePixelRatio(devicePixelRatio);
        m_image.fill(ground);
        m_ground = ground;
        from = 0;
        ++m_changes;
        m_layers.clear();
    }
    if (from < cards.size()) {
        // Set before the call below, which looks up the layers' cards in it. Layers under a new
        // card were drawn without it, so they go.
        m_cards = cards;
        for (std::size_t index = from; index < cards.size(); ++index)
            forgetLayersAt(pixelsOf(cards[index]));
        QPainter painter(&m_image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(QRectF(QPointF(0, 0), QSizeF(size)));
        for (std::size_t index = from; index < cards.size(); ++index) {
            draw(painter, index, Part::whole);
            ++m_cardsDrawn;
        }
        ++m_changes;
    }
    // Needed where the block above was skipped, as when a full redraw leaves an empty list: the
    // old cards must not be taken as still drawn.
    m_cards = cards;
}

void CollageTableCanvas::clear()
{
    m_takingOut.reset();
    m_placeMemory.reset();
    m_image = QImage();
    m_cards.clear();
    m_layers.clear();
    // Work still being drawn elsewhere carries the old count, so its finish step will turn it
    // away.
    ++m_changes;
}

} // namespace engine
