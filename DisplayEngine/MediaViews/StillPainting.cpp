/*
 * Turns a still painting, given as plain values, into the cropped picture a moving layer draws. A
 * photo that would be copied pixel for pixel is passed through; otherwise the painting is drawn
 * into a transparent image covering just the device pixels it can touch, then trimmed and stripped
 * of alpha where possible. The offset returned with the picture is in view points, so every crop
 * has to move it too. The comparisons tell a caller whether a picture made earlier still fits.
 */
#include "DisplayEngine/MediaViews/StillPainting.h"

#include <QPainter>

#include <cmath>

namespace engine {

namespace {

// Both formats keep a pixel as a 32-bit QRgb with its alpha in the same place, so the scans below
// can read scan lines directly.
bool isArgb32(const QImage& image)
{
    return image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_ARGB32;
}

bool isWhole(double value) { return std::abs(value - std::round(value)) < 1e-9; }

// Drawn at its own pixels on whole pixels inside the view: painting it would only copy it.
bool paintsUnchanged(const StillPainting& painting)
{
    // An image with alpha is ruled out because the shortcut hands the picture on as RGB32, which
    // has none.
    if (painting.filter != ImageFilter::none || painting.hasOverlay || painting.devicePixelRatio != 1
        || !painting.transform.isIdentity() || painting.image.hasAlphaChannel())
        return false;
    const QRectF& rect = painting.pictureRect;
    if (!isWhole(rect.x()) || !isWhole(rect.y()) || rect.size() != QSizeF(painting.image.size()))
        return false;
    if (painting.clip && !painting.clip->contains(rect))
        return false;
    // The shortcut does not crop, so the picture must lie wholly inside the view.
    return QRectF(QPointF(0, 0), QSizeF(painting.viewSize)).contains(rect);
}

} // namespace

// The cache key stands for shared image data, not for content: two separate decodes of one file
// compare unequal, and pixels are never read.
bool StillPainting::operator==(const StillPainting& other) const
{
    return image.cacheKey() == other.image.cacheKey() && isInPlaceOf(other);
}

bool StillPainting::isInPlaceOf(const StillPainting& other) const
{
    return filter == other.filter && viewSize == other.viewSize && devicePixelRatio == other.devicePixelRatio
           && pictureRect == other.pictureRect && transform == other.transform && clip == other.clip
           && hasOverlay == other.hasOverlay;
}

void StillPainting::paint(QPainter& painter, const QImage& filtered) const
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Combining with the painter's present transform, rather than replacing it, keeps the shift
    // makeLayerPicture has set.
    painter.setTransform(transform, true);
    // A fill crops to the view's frame before zoom and pan, so the crop moves with them.
    if (clip)
        painter.setClipRect(*clip, Qt::IntersectClip);
    painter.drawImage(pictureRect, filtered);
    painter.restore();
}

LayerPicture makeLayerPicture(const StillPainting& painting)
{
    if (painting.image.isNull() || painting.viewSize.isEmpty())
        return {};
    if (paintsUnchanged(painting)) {
        QImage image = painting.image;
        if (image.format() != QImage::Format_RGB32)
            image = image.convertToFormat(QImage::Format_RGB32);
        return {image, painting.pictureRect.topLeft()};
    }
    const double ratio = painting.devicePixelRatio;
    const QRectF view(QPointF(0, 0), QSizeF(painting.viewSize));
    // The clip is in coordinates before zoom and pan, so it is applied before mapRect, and the
    // view's bounds after it.
    QRectF shown = painting.clip ? painting.pictureRect & *painting.clip : painting.pictureRect;
    shown = painting.hasOverlay ? view : painting.transform.mapRect(shown) & view;
    const QRect viewPixels(QPoint(0, 0), (QSizeF(painting.viewSize) * ratio).toSize());
    // Rounding outwards keeps partly covered edge pixels. At ratio 1.5, a 300 x 300 photo at x
    // 50.5 in a 400 x 300 view spans 75.75 to 525.75, so pixels 75 up to 526 are taken: 451 wide,
    // with an offset of 75 / 1.5 = 50 points.
    const QRect pixels = QRectF(shown.topLeft() * ratio, shown.size() * ratio).toAlignedRect() & viewPixels;
    if (pixels.isEmpty())
        return {};
    QImage picture(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; clear ones are also what visibleBounds needs to find
    // the unpainted edges.
    picture.fill(Qt::transparent);
    picture.setDevicePixelRatio(ratio);
    {
        QPainter painter(&picture);
        // Brings the crop's top left to the image's origin. The painter works in points because
        // the image carries the ratio, hence the division.
        painter.translate(-QPointF(pixels.topLeft()) / ratio);
        painting.paint(painter, applyingImageFilter(painting.image, painting.filter));
    }
    QPointF offset = QPointF(pixels.topLeft()) / ratio;
    if (!painting.hasOverlay) {
        // Smoothed edges of a photo placed between pixels can leave a clear row or column.
        const QRect content = visibleBounds(picture);
        if (content.isEmpty())
            return {};
        if (content != picture.rect()) {
            picture = picture.copy(content);
            offset += QPointF(content.topLeft()) / ratio;
        }
    }
    // With every alpha at 255, dropping the channel loses nothing.
    if (isFullyOpaque(picture))
        picture.convertTo(QImage::Format_RGB32);
    return {picture, offset};
}

// Trims clear rows from the top and bottom first, then finds the columns within the rows left.
QRect visibleBounds(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return image.rect();
    if (!isArgb32(image))
        return visibleBounds(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    const int width = image.width();
    const auto line = [&](int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y)); };
    const auto rowSeen = [&](int y) {
        const QRgb* pixels = line(y);
        for (int x = 0; x < width; ++x) {
            if (qAlpha(pixels[x]) != 0)
                return true;
        }
        return false;
    };
    int top = 0;
    int bottom = image.height() - 1;
    while (top <= bottom && !rowSeen(top))
        ++top;
    if (top > bottom)
        return QRect();
    // Needs no bounds check: the row at top is known to hold a seen pixel, so the loop ends there
    // at the latest.
    while (!rowSeen(bottom))
        --bottom;
    // Columns: the leftmost and rightmost seen pixel of every row between.
    int left = width;
    // These start beyond the opposite edges, and later rows scan just the columns outside the
    // bounds so far. In a row 10 wide with pixels 4 to 6 seen, the next row checks 0 to 3 and 9
    // down to 7.
    int right = -1;
    for (int y = top; y <= bottom; ++y) {
        const QRgb* pixels = line(y);
        for (int x = 0; x < left; ++x) {
            if (qAlpha(pixels[x]) != 0) {
                left = x;
                break;
            }
        }
        for (int x = width - 1; x > right; --x) {
            if (qAlpha(pixels[x]) != 0) {
                right = x;
                break;
            }
        }
    }
    // Both corners are inclusive: columns 4 to 6 make a width of 3.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

bool isFullyOpaque(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return true;
    if (!isArgb32(image))
        return isFullyOpaque(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // ANDing a row keeps alpha at 255 only if every pixel has it; a single 0x80 leaves 0x80.
        // Testing once per row keeps the inner loop free of branches.
        QRgb all = 0xff000000;
        for (int x = 0; x < width; ++x)
            all &= pixels[x];
        if (qAlpha(all) != 255)
            return false;
    }
    return true;
}

} // namespace engine
