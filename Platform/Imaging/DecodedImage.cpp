/*
 * Holds the size, orientation and colour steps that decoders share to finish an image.
 * Orientations are EXIF values, and those outside 2 to 8 leave the image as it is. The size
 * functions work without pixels, so a decoder can plan its scaling first and get the same
 * dimensions scaledToLongEdge would give.
 */
#include "Platform/Imaging/DecodedImage.h"

#include <QColorSpace>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace platform {

QSize orientedSize(QSize storedSize, int orientation)
{
    return orientation >= 5 && orientation <= 8 ? storedSize.transposed() : storedSize;
}

QImage orientedImage(const QImage& image, int orientation)
{
    switch (orientation) {
    case 2: return image.mirrored(true, false);
    case 3: return image.mirrored(true, true);
    case 4: return image.mirrored(false, true);
    // A clockwise quarter turn and then a left-right mirror swap rows with columns, which is
    // orientation 5.
    case 5: return image.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6: return image.transformed(QTransform().rotate(90));
    case 7: return image.transformed(QTransform().rotate(90)).mirrored(false, true);
    case 8: return image.transformed(QTransform().rotate(270));
    default: return image;
    }
}

// Never enlarges, and a limit of zero or less means none. 6000x4000 at 1920 gives 1920x1280;
// 10000x2 at 1000 would round to a height of 0, so 1 is kept.
QSize sizeForLongEdge(QSize size, int longEdge)
{
    const int longSide = std::max(size.width(), size.height());
    if (longEdge <= 0 || longSide <= longEdge || size.isEmpty())
        return size;
    const int shortSide = std::min(size.width(), size.height());
    const int scaledShort =
        std::max(1, int(std::floor(double(shortSide) * longEdge / longSide + 0.5)));
    return size.width() >= size.height() ? QSize(longEdge, scaledShort) : QSize(scaledShort, longEdge);
}

QImage scaledToLongEdge(const QImage& image, int longEdge)
{
    const QSize target = sizeForLongEdge(image.size(), longEdge);
    if (target == image.size())
        return image;
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage normalizedImage(QImage image)
{
    if (image.isNull())
        return image;
    const bool alpha = image.hasAlphaChannel();
    const QColorSpace colorSpace = image.colorSpace();
    if (colorSpace.isValid() && colorSpace != QColorSpace(QColorSpace::SRgb)) {
        // Convert before premultiplying: the transfer function works on straight values.
        image.convertTo(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    }
    // An image without a valid colour space gets here with its values unchanged.
    image.convertTo(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return image;
}

} // namespace platform
