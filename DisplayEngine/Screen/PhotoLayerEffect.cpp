#include "DisplayEngine/Screen/PhotoLayerEffect.h"

#include "DisplayEngine/Screen/LayerCompositor.h"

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
    // Drawn elsewhere, the layer's part of the window is not painted again for every frame.
    if (!m_drawnElsewhere)
        update();
}

void PhotoLayerEffect::setDrawnElsewhere(bool elsewhere)
{
    if (elsewhere == m_drawnElsewhere)
        return;
    m_drawnElsewhere = elsewhere;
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
    if (m_motion.opacity <= 0 || m_drawnElsewhere)
        return;
    if (m_motion.isIdentity()) {
        drawSource(painter);
        return;
    }
    const QSizeF size = boundingRect().size();
    LayerPicture picture = m_pictureSource ? m_pictureSource() : LayerPicture{};
    if (picture.isNull() && m_waiting && m_waiting()) {
        // Painted into a picture of the whole layer to be moved, the mark cost a frame of its
        // own on the thread that paints every monitor, at every frame until the photo came.
        const double opacity = painter->opacity();
        painter->setOpacity(opacity * m_motion.opacity);
        drawSource(painter);
        painter->setOpacity(opacity);
        return;
    }
    if (picture.isNull()) {
        QPoint offset;
        picture.image = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad).toImage();
        picture.offset = offset;
        ++m_renderCount;
    }
    if (picture.isNull())
        return;
    m_compositor.drawLayer(*painter, {picture.image, picture.offset, transform(m_motion, size), m_motion.opacity});
}

} // namespace engine
