#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace platform {

struct ImageHeader {
    QByteArray format;      // "jpeg", "png", "gif", "webp", "tiff", "heif", "raw", ...
    QSize storedSize;       // pixels as stored in the file, before orientation
    QSize displayedSize;    // with the orientation applied
    int orientation = 1;    // EXIF orientation (1 to 8) that the decoder applies to the stored pixels
    bool hasAlpha = false;  // the pixel format carries alpha (not whether any pixel is see-through)
};

struct DecodedImage {
    QImage image;           // upright, sRGB, Format_RGB32 or Format_ARGB32_Premultiplied
    ImageHeader header;
};

// The steps every decoder takes with the pixels it made, whatever library made them.

// The size whose longer side is longEdge, the shorter side rounded half up and at least 1;
// the size itself when it already fits or longEdge is 0 or below.
QSize sizeForLongEdge(QSize size, int longEdge);

// Smoothly scaled down so the longer side is longEdge; never enlarged.
QImage scaledToLongEdge(const QImage& image, int longEdge);

// Converts to sRGB (when the image carries another colour space) and to Format_RGB32, or to
// Format_ARGB32_Premultiplied when the format has alpha.
QImage normalizedImage(QImage image);

// Applies an EXIF orientation (1 to 8) to stored pixels.
QImage orientedImage(const QImage& image, int orientation);

// The size after an EXIF orientation: 5 to 8 swap the sides.
QSize orientedSize(QSize storedSize, int orientation);

} // namespace platform
