#include "DisplayEngine/Screen/PhotoLayerEffect.h"

#include <QPainter>

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

bool isOpaque(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return true;
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_ARGB32)
        return isOpaque(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QRgb all = 0xff000000;
        for (int x = 0; x < image.width(); ++x)
            all &= line[x];
        if (qAlpha(all) != 255)
            return false;
    }
    return true;
}

} // namespace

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

QRect PhotoLayerEffect::visibleBounds(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return image.rect();
    const QImage pixels = image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_ARGB32
        ? image
        : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const auto seen = [&](int x, int y) { return qAlpha(reinterpret_cast<const QRgb*>(pixels.constScanLine(y))[x]) != 0; };
    const auto rowSeen = [&](int y, int left, int right) {
        for (int x = left; x <= right; ++x) {
            if (seen(x, y))
                return true;
        }
        return false;
    };
    const auto columnSeen = [&](int x, int top, int bottom) {
        for (int y = top; y <= bottom; ++y) {
            if (seen(x, y))
                return true;
        }
        return false;
    };
    int top = 0;
    int bottom = pixels.height() - 1;
    while (top <= bottom && !rowSeen(top, 0, pixels.width() - 1))
        ++top;
    if (top > bottom)
        return QRect();
    while (!rowSeen(bottom, 0, pixels.width() - 1))
        --bottom;
    int left = 0;
    int right = pixels.width() - 1;
    while (!columnSeen(left, top, bottom))
        ++left;
    while (!columnSeen(right, top, bottom))
        --right;
    return QRect(QPoint(left, top), QPoint(right, bottom));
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
        QPoint offset;
        QImage picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad).toImage();
        if (key && picture.devicePixelRatio() == 1) {
            // A photo of another shape leaves bars of nothing beside or above it; every frame
            // would filter them at full cost.
            const QRect content = visibleBounds(picture);
            if (content.isEmpty()) {
                picture = QImage();
            } else if (content != picture.rect()) {
                picture = picture.copy(content);
                offset += content.topLeft();
            }
        }
        // An opaque picture is held without alpha: the raster engine then copies instead of
        // blending where the layer is fully shown, and the format needs no conversion per frame.
        if (key && !picture.isNull() && picture.format() != QImage::Format_RGB32 && isOpaque(picture))
            picture = picture.convertToFormat(QImage::Format_RGB32);
        m_picture = std::move(picture);
        m_pictureOffset = offset;
        m_pictureKey = key;
        m_pictureSize = size;
        ++m_renderCount;
    }
    const QImage picture = m_picture;
    const QPoint offset = m_pictureOffset;
    if (!key)
        m_picture = QImage();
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
    painter->drawImage(offset, picture);
    painter->restore();
}

} // namespace engine
