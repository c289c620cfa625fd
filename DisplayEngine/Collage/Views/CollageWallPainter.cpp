#include "DisplayEngine/Collage/Views/CollageWallPainter.h"

#include <QPainter>
#include <QPainterPath>

namespace engine {

namespace {

// Covers `target` with the picture, cropping what overhangs (the tiles of a flow wall already
// have the picture's proportions, so nothing is lost there).
QRectF coverSource(QSizeF picture, const QRectF& target)
{
    const double scale = std::max(target.width() / picture.width(), target.height() / picture.height());
    const QSizeF shown(target.width() / scale, target.height() / scale);
    return QRectF((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2, shown.width(),
                  shown.height());
}

// A picture decoded to cover a size is drawn unscaled when it covers it within a pixel or two.
bool coversWithoutScaling(QSize picture, QSize pixels)
{
    return picture.width() >= pixels.width() - 2 && picture.height() >= pixels.height() - 2
           && (picture.width() <= pixels.width() + 2 || picture.height() <= pixels.height() + 2);
}

} // namespace

QSize CollageWallPainter::pictureBox(QSizeF size, double devicePixelRatio) const
{
    return QSize(std::max(1, qRound(size.width() * devicePixelRatio)), std::max(1, qRound(size.height() * devicePixelRatio)));
}

QImage collageCornerPicture(int side, const QColor& outside, double devicePixelRatio)
{
    QImage quarters(2 * side, 2 * side, QImage::Format_ARGB32_Premultiplied);
    quarters.fill(Qt::transparent);
    QPainter paint(&quarters);
    paint.setRenderHint(QPainter::Antialiasing);
    QPainterPath around;
    around.addRect(quarters.rect());
    QPainterPath circle;
    circle.addEllipse(QRectF(quarters.rect()));
    paint.fillPath(around.subtracted(circle), outside);
    paint.end();
    quarters.setDevicePixelRatio(devicePixelRatio);
    return quarters;
}

void drawCollageCorners(QPainter& painter, const QRectF& rect, const QImage& corners)
{
    const int side = corners.width() / 2;
    const double logical = side / corners.devicePixelRatio();
    const auto put = [&](double x, double y, int column, int row) {
        painter.drawImage(QRectF(x, y, logical, logical), corners, QRectF(column * side, row * side, side, side));
    };
    put(rect.left(), rect.top(), 0, 0);
    put(rect.right() - logical, rect.top(), 1, 0);
    put(rect.left(), rect.bottom() - logical, 0, 1);
    put(rect.right() - logical, rect.bottom() - logical, 1, 1);
}

void drawCollageInStrips(QPainter& painter, const QRectF& rect, const std::function<void()>& draw)
{
    const QTransform& device = painter.deviceTransform();
    const QRect pixels = device.mapRect(rect).toAlignedRect();
    if (pixels.height() <= collageStripRows || device.type() > QTransform::TxScale) {
        draw();
        return;
    }
    const QTransform logical = device.inverted();
    for (int top = pixels.top(); top <= pixels.bottom(); top += collageStripRows) {
        painter.save();
        painter.setClipRect(logical.mapRect(QRectF(pixels.left(), top, pixels.width(), collageStripRows)), Qt::IntersectClip);
        draw();
        painter.restore();
    }
}

void drawCollageStill(QPainter& painter, const QImage& picture, const QRectF& rect, const QColor& outside,
                      const QImage& corners)
{
    // The size comes from the rectangle's own size, not from its pixel-aligned bounds, so a tile
    // sliding by fractions of a pixel keeps one size.
    const double ratio = painter.device()->devicePixelRatioF();
    const QSize pixels(std::max(1, qRound(rect.width() * ratio)), std::max(1, qRound(rect.height() * ratio)));
    const QPointF at(std::round(rect.x() * ratio) / ratio, std::round(rect.y() * ratio) / ratio);
    const QRectF target(at, QSizeF(pixels) / ratio);
    const QSize size = picture.size();
    // What shows through a photo's transparency is what lies around the picture.
    if (picture.hasAlphaChannel())
        painter.fillRect(target, outside);
    if (coversWithoutScaling(size, pixels)) {
        // Decoded at the tile's own size: a copy of its middle, no scaling.
        const QSize drawn = size.boundedTo(pixels);
        const QPoint from((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2);
        const QRectF where(at, QSizeF(drawn) / ratio);
        drawCollageInStrips(painter, where, [&] { painter.drawImage(where, picture, QRectF(from, QSizeF(drawn))); });
    } else {
        // Another size (an old photo fading out of a tile that changed length, a card smaller than
        // the largest): scaled as it is drawn rather than kept twice.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        drawCollageInStrips(painter, target, [&] {
            painter.drawImage(target, picture, coverSource(QSizeF(size), QRectF(QPointF(), QSizeF(pixels))));
        });
    }
    drawCollageCorners(painter, target, corners);
}

} // namespace engine
