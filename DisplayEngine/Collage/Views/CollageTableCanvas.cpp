#include "DisplayEngine/Collage/Views/CollageTableCanvas.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace engine {

namespace {

// Where `cards` is `before` with one card taken out, the place of that card in `before`.
std::optional<std::size_t> takenOut(const std::vector<CollageTableCanvas::Card>& before,
                                    const std::vector<CollageTableCanvas::Card>& cards)
{
    if (cards.size() + 1 != before.size())
        return std::nullopt;
    const auto differ = std::mismatch(cards.begin(), cards.end(), before.begin()).second;
    const auto at = static_cast<std::size_t>(differ - before.begin());
    if (!std::equal(cards.begin() + static_cast<std::ptrdiff_t>(at), cards.end(), differ + 1))
        return std::nullopt;
    return at;
}

} // namespace

QRect CollageTableCanvas::pixelsOf(const Card& card) const
{
    const double ratio = m_image.devicePixelRatio();
    const QRectF reach = card.reach;
    return QRect(QPoint(static_cast<int>(std::floor(reach.left() * ratio)), static_cast<int>(std::floor(reach.top() * ratio))),
                 QPoint(static_cast<int>(std::ceil(reach.right() * ratio)), static_cast<int>(std::ceil(reach.bottom() * ratio))))
        .intersected(m_image.rect());
}

void CollageTableCanvas::update(QSize size, double devicePixelRatio, QColor ground, const std::vector<Card>& cards,
                                const DrawCard& draw)
{
    const QSize pixels(static_cast<int>(std::ceil(size.width() * devicePixelRatio)),
                       static_cast<int>(std::ceil(size.height() * devicePixelRatio)));
    const bool samePicture = m_image.size() == pixels && m_image.devicePixelRatio() == devicePixelRatio && ground == m_ground;
    const bool extends = cards.size() >= m_cards.size() && std::equal(m_cards.begin(), m_cards.end(), cards.begin());
    if (samePicture && !extends) {
        if (const auto gone = takenOut(m_cards, cards)) {
            // Only where the card lay changes: the ground there, and the cards that reach into it.
            const QRect place = pixelsOf(m_cards[*gone]);
            const QRectF logical(QPointF(place.topLeft()) / devicePixelRatio, QSizeF(place.size()) / devicePixelRatio);
            QPainter painter(&m_image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setClipRect(logical);
            painter.fillRect(logical, ground);
            for (std::size_t index = 0; index < cards.size(); ++index) {
                if (cards[index].reach.intersects(logical)) {
                    draw(painter, index);
                    ++m_cardsDrawn;
                }
            }
            m_cards = cards;
            ++m_changes;
            return;
        }
    }
    std::size_t from = m_cards.size();
    if (!samePicture || !extends) {
        // Opaque, so a frame copies it rather than blending it.
        if (m_image.size() != pixels)
            m_image = QImage(pixels, QImage::Format_RGB32);
        m_image.setDevicePixelRatio(devicePixelRatio);
        m_image.fill(ground);
        m_ground = ground;
        from = 0;
        ++m_changes;
    }
    if (from < cards.size()) {
        QPainter painter(&m_image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(QRectF(QPointF(0, 0), QSizeF(size)));
        for (std::size_t index = from; index < cards.size(); ++index) {
            draw(painter, index);
            ++m_cardsDrawn;
        }
        ++m_changes;
    }
    m_cards = cards;
}

void CollageTableCanvas::clear()
{
    m_image = QImage();
    m_cards.clear();
    ++m_changes;
}

} // namespace engine
