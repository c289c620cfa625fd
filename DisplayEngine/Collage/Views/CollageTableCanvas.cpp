#include "DisplayEngine/Collage/Views/CollageTableCanvas.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace engine {

void CollageTableCanvas::update(QSize size, double devicePixelRatio, QColor ground, const std::vector<Card>& cards,
                                const DrawCard& draw)
{
    const QSize pixels(static_cast<int>(std::ceil(size.width() * devicePixelRatio)),
                       static_cast<int>(std::ceil(size.height() * devicePixelRatio)));
    const bool extends = cards.size() >= m_cards.size() && std::equal(m_cards.begin(), m_cards.end(), cards.begin());
    std::size_t from = m_cards.size();
    if (m_image.size() != pixels || m_image.devicePixelRatio() != devicePixelRatio || ground != m_ground || !extends) {
        // Opaque, so a frame copies it rather than blending it.
        if (m_image.size() != pixels)
            m_image = QImage(pixels, QImage::Format_RGB32);
        m_image.setDevicePixelRatio(devicePixelRatio);
        m_image.fill(ground);
        m_ground = ground;
        from = 0;
    }
    if (from < cards.size()) {
        QPainter painter(&m_image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(QRectF(QPointF(0, 0), QSizeF(size)));
        for (std::size_t index = from; index < cards.size(); ++index) {
            draw(painter, index);
            ++m_cardsDrawn;
        }
    }
    m_cards = cards;
}

void CollageTableCanvas::clear()
{
    m_image = QImage();
    m_cards.clear();
}

} // namespace engine
