#include "DisplayEngine/Screen/PhotoLayerEffect.h"

#include <QPainter>

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace engine {

void PhotoLayerEffect::setMotion(const Motion& motion)
{
    if (motion == m_motion)
        return;
    m_motion = motion;
    update();
}

QTransform PhotoLayerEffect::transform(const Motion& motion, QSizeF size)
{
    const QPointF centre(size.width() / 2, size.height() / 2);
    QTransform transform;
    transform.translate(centre.x() + motion.offset.width(), centre.y() + motion.offset.height());
    if (motion.rotationDegrees != 0) {
        // A turn about the vertical axis seen from `depth` away, as QTransform::rotate does for
        // its fixed distance.
        const double depth = std::max(size.width(), size.height()) / perspective;
        const double radians = qDegreesToRadians(motion.rotationDegrees);
        const QTransform turn(std::cos(radians), 0, -std::sin(radians) / depth, 0, 1, 0, 0, 0, 1);
        transform = turn * transform;
    }
    transform.scale(motion.scale, motion.scale);
    transform.translate(-centre.x(), -centre.y());
    return transform;
}

void PhotoLayerEffect::draw(QPainter* painter)
{
    if (m_motion.opacity <= 0)
        return;
    if (m_motion.isIdentity()) {
        drawSource(painter);
        return;
    }
    const QSizeF size = boundingRect().size();
    // A widget's picture is painted afresh for every frame unless kept here: the layer's photo
    // does not change while it moves, only where it is drawn.
    const std::optional<std::size_t> key = m_contentKey ? m_contentKey() : std::nullopt;
    if (!key || key != m_pictureKey || size != m_pictureSize || m_picture.isNull()) {
        m_picture = sourcePixmap(Qt::LogicalCoordinates, &m_pictureOffset, QGraphicsEffect::NoPad);
        m_pictureKey = key;
        m_pictureSize = size;
        ++m_renderCount;
    }
    const QPixmap picture = m_picture;
    const QPoint offset = m_pictureOffset;
    if (!key)
        m_picture = QPixmap();
    if (picture.isNull())
        return;
    painter->save();
    painter->setOpacity(painter->opacity() * std::min(1.0, m_motion.opacity));
    const QTransform moved = transform(m_motion, size) * painter->worldTransform();
    if (moved.type() <= QTransform::TxTranslate) {
        // At its own size the picture is copied to whole pixels (a fade, a slide): filtering
        // would cost as much as a zoom and show no difference in motion.
        painter->setWorldTransform(QTransform::fromTranslate(std::round(moved.dx()), std::round(moved.dy())));
    } else {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->setWorldTransform(moved);
    }
    painter->drawPixmap(offset, picture);
    painter->restore();
}

} // namespace engine
