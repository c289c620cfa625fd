#pragma once

#include "DisplayEngine/Core/ImageFilter.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QTransform>

#include <optional>

class QPainter;

namespace engine {

// What a still item view paints, as plain values: the same picture can be painted again on any
// thread, so the picture a moving layer is drawn from is made before its transition starts
// instead of on the frame that needs it.
struct StillPainting {
    QImage image; // as decoded; the filter is applied when painting
    ImageFilter filter = ImageFilter::none;
    QSize viewSize;
    double devicePixelRatio = 1;
    QRectF pictureRect;   // where the picture goes before zoom and pan
    QTransform transform; // zoom and pan
    std::optional<QRectF> clip;
    // A badge drawn over the picture by the view (its whole area is then kept).
    bool hasOverlay = false;

    // Two paintings of one picture in one place paint the same pixels.
    bool operator==(const StillPainting& other) const;
    // Whether the other paints its picture in the same place, decoded alike or not (a sharper
    // decode of the same photo).
    bool isInPlaceOf(const StillPainting& other) const;

    // Paints into a painter set up in the view's coordinates; `filtered` is the image through
    // the filter.
    void paint(QPainter& painter, const QImage& filtered) const;
};

// A still layer's picture as a moving layer draws it: only the part of the view where the photo
// is (bars beside a photo of another shape would be filtered every frame for nothing), and
// without alpha when fully opaque, so the raster engine copies rather than blends it where the
// layer is fully shown.
struct LayerPicture {
    QImage image;
    QPointF offset; // where the picture's top left sits in the view, in view points
    bool isNull() const { return image.isNull(); }
};

// Paints the painting into a layer picture; runs on any thread. A picture decoded at the very
// size and place it shows, with no filter, is kept as it is, without a copy.
LayerPicture makeLayerPicture(const StillPainting& painting);

// The smallest rectangle holding every pixel of the image that is not fully transparent; empty
// when none is.
QRect visibleBounds(const QImage& image);

// Whether every pixel is fully opaque.
bool isFullyOpaque(const QImage& image);

} // namespace engine
