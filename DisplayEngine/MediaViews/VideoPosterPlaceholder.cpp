#include "DisplayEngine/MediaViews/VideoPosterPlaceholder.h"

#include "DisplayEngine/MediaViews/MediaIcons.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace engine {

QImage drawVideoPosterPlaceholder(const QString& caption, int width)
{
    // A zero or negative width would give a null image, which cannot be painted on.
    const int w = std::max(width, 1);
    // 0.5625 is 9/16, so a width of 640 gives a height of 360.
    const int h = std::max(static_cast<int>(std::lround(0.5625 * w)), 1);
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgbF(0.18f, 0.18f, 0.18f, 1.0f));

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const QString glyph = QStringLiteral("video.fill");
    if (MediaIcons::exists(glyph)) {
        const QSizeF symbol = MediaIcons::sizeForHeight(glyph, 0.25 * h);
        // Placed from the bottom edge up, as the layout is measured.
        const QRectF target((w - symbol.width()) * 0.5, h - 0.45 * h - symbol.height(), symbol.width(), symbol.height());
        const QImage drawn = MediaIcons::render(glyph, symbol.toSize(), QColor::fromRgbF(1, 1, 1, 0.65f));
        painter.setOpacity(0.9);
        painter.drawImage(target, drawn);
        painter.setOpacity(1.0);
    }

    QFont font;
    font.setPixelSize(std::max(static_cast<int>(std::lround(0.045 * h)), 11));
    font.setWeight(QFont::Normal);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.75f));
    // With h = 360 the box starts at 223.2 and is 72 high, which leaves 64.8 below it.
    const QRectF captionRect(0.08 * w, h - 0.18 * h - 0.2 * h, 0.84 * w, 0.2 * h);
    const QString shown = QFontMetricsF(font).elidedText(caption, Qt::ElideMiddle, captionRect.width());
    painter.drawText(captionRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, shown);
    return image;
}

} // namespace engine
