#pragma once

#include <QImage>
#include <QRectF>

class QPainter;

namespace orvella {

// Draws the image over the whole frame, proportions kept, cropping what overflows (never
// letterboxed).
void drawFilling(QPainter& painter, const QImage& image, const QRectF& frame);
// The image's rectangle fitted inside the box, proportions kept, centred.
QRectF fittedRect(QSizeF image, const QRectF& box);

} // namespace orvella
