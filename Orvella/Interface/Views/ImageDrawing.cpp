/*
 * Places an image in a rectangle with its proportions kept, either covering it or fitting inside
 * it.
 */
#include "Orvella/Interface/Views/ImageDrawing.h"

#include <QPainter>

#include <algorithm>

namespace orvella {

void drawFilling(QPainter& painter, const QImage& image, const QRectF& frame)
{
    if (image.isNull() || frame.isEmpty())
        return;
    const QSizeF source = image.size();
    // The larger ratio covers both sides. A 400 by 300 image in an 88 by 60 frame gets 0.22, so
    // its full width and about 273 rows show, with some 14 cropped above and below.
    const double scale = std::max(frame.width() / source.width(), frame.height() / source.height());
    const QSizeF shown(frame.width() / scale, frame.height() / scale);
    painter.drawImage(frame, image,
                      QRectF(QPointF((source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2), shown));
}

QRectF fittedRect(QSizeF image, const QRectF& box)
{
    if (image.isEmpty())
        return {};
    const QSizeF fitted = image.scaled(box.size(), Qt::KeepAspectRatio);
    return {box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted};
}

} // namespace orvella
