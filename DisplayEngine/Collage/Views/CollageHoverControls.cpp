/*
 * Draws the controls laid over a tile: two chevron badges, an open button, a caption bar and a row
 * of tag chips. Badges and chips go through a helper that renders them into an off-screen layer,
 * blurs the layer's alpha into a shadow, then draws shadow and layer onto the wall. The open
 * button and the caption are painted directly. Nothing is kept between calls, so layout, text
 * measuring and blurring are done anew at each draw.
 */
#include "DisplayEngine/Collage/Views/CollageHoverControls.h"

#include "DisplayEngine/Core/ColorHex.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>

namespace engine {

namespace {

// The badges and the tag chips cast black at 0.4, blurred over 3 points, 1 point down.
constexpr double controlsShadowOpacity = 0.4;
constexpr double controlsShadowRadius = 3;
constexpr double controlsShadowDrop = 1;

// The shape of `layer` in black at `opacity`, blurred with a Gaussian of `deviation` pixels.
QImage blurredShadow(const QImage& layer, double deviation, double opacity)
{
    // The blur runs as two one-dimensional passes, so a pixel costs two kernel lengths rather than
    // their product. The layer must hold 32-bit pixels, since its rows are read as QRgb.
    const int width = layer.width();
    const int height = layer.height();
    // Three deviations to each side hold nearly all of a Gaussian's weight. A deviation of 1.5
    // gives ceil(4.5) = 5, so a kernel of 11 weights.
    const int reach = std::max(1, static_cast<int>(std::ceil(3 * deviation)));
    std::vector<double> kernel(static_cast<std::size_t>(2 * reach + 1));
    double sum = 0;
    for (int step = -reach; step <= reach; ++step) {
        const double weight = std::exp(-(step * step) / (2 * deviation * deviation));
        kernel[static_cast<std::size_t>(step + reach)] = weight;
        sum += weight;
    }
    // Weights that sum to 1 keep the middle of a large solid shape at its full alpha after both
    // passes.
    for (double& weight : kernel)
        weight /= sum;
    const auto at = [width](int x, int y) { return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x); };
    std::vector<double> shape(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        // Only alpha counts, so a translucent shape casts a fainter shadow: alpha 115 enters as
        // about 0.45.
        const auto* line = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        for (int x = 0; x < width; ++x)
            shape[at(x, y)] = qAlpha(line[x]) / 255.0;
    }
    // Across, then down; nothing lies outside the layer.
    std::vector<double> across(shape.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double value = 0;
            // The bounds keep x + step inside the row: at x = 0 the steps begin at 0. The weights
            // cut off are not made up for, so they count as transparent.
            for (int step = std::max(-reach, -x); step <= std::min(reach, width - 1 - x); ++step)
                value += kernel[static_cast<std::size_t>(step + reach)] * shape[at(x + step, y)];
            across[at(x, y)] = value;
        }
    }
    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    shadow.setDevicePixelRatio(layer.devicePixelRatio());
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            double value = 0;
            for (int step = std::max(-reach, -y); step <= std::min(reach, height - 1 - y); ++step)
                value += kernel[static_cast<std::size_t>(step + reach)] * across[at(x, y + step)];
            // Black has zero colour channels, so alpha alone in the top byte is a valid
            // premultiplied pixel. Full shape at opacity 0.4 gives 102.
            line[x] = static_cast<QRgb>(std::clamp(std::lround(255 * opacity * value), 0L, 255L)) << 24;
        }
    }
    return shadow;
}

// Draws what `paint` draws within `bounds` over its own blurred shadow.
void drawWithShadow(QPainter& painter, const QRectF& bounds, const std::function<void(QPainter&)>& paint)
{
    const double ratio = painter.device()->devicePixelRatioF();
    // The blur's deviation is half the radius, so this is three deviations and a point to spare:
    // 5.5 points. The drop needs no room here, as it only moves the finished shadow.
    const double reach = 1.5 * controlsShadowRadius + 1;
    // On whole pixels, so the layer is copied as it was drawn.
    const QPointF origin(std::floor((bounds.left() - reach) * ratio) / ratio, std::floor((bounds.top() - reach) * ratio) / ratio);
    // Measured from the rounded origin, not from the bounds, so the right and bottom margins stay
    // whole. At ratio 1, bounds from 8 to 36 give origin 2 and a width of ceil(39.5) = 40.
    QImage layer(static_cast<int>(std::ceil((bounds.right() + reach - origin.x()) * ratio)),
                 static_cast<int>(std::ceil((bounds.bottom() + reach - origin.y()) * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    QPainter onLayer(&layer);
    onLayer.setRenderHint(QPainter::Antialiasing);
    onLayer.setFont(painter.font());
    // Lets `paint` use the same coordinates as the caller. The painter's opacity is not copied to
    // the layer: it applies when the two images are drawn.
    onLayer.translate(-origin);
    paint(onLayer);
    onLayer.end();
    painter.drawImage(origin + QPointF(0, controlsShadowDrop), blurredShadow(layer, controlsShadowRadius / 2 * ratio, controlsShadowOpacity));
    painter.drawImage(origin, layer);
}

void drawChevronBadge(QPainter& painter, const QRectF& badge, bool pointsLeft)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 115));
    painter.drawEllipse(badge);
    painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Mirrors the chevron: pointing left, its tip lies 3 points left of the centre and its arms
    // end 3 points right of it.
    const double side = pointsLeft ? 1 : -1;
    painter.drawPolyline(QPolygonF{badge.center() + QPointF(3 * side, -6), badge.center() + QPointF(-3 * side, 0),
                                   badge.center() + QPointF(3 * side, 6)});
}

} // namespace

QRectF CollageHoverControls::openButton(const QRectF& tile) { return QRectF(tile.right() - 8 - 24, tile.top() + 8, 24, 24); }

void CollageHoverControls::draw(QPainter& painter, const QRectF& rect, const QString& fileName,
                                const std::vector<Tag>& tags, const QFont& font, double opacity)
{
    painter.save();
    // Chips are placed without regard to the tile's width, so this clip is what keeps a long row
    // inside it.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setOpacity(painter.opacity() * std::clamp(opacity, 0.0, 1.0));
    // Chevrons: a click on either half steps the tile.
    const double badge = 28;
    const QRectF left(rect.left() + 8, rect.center().y() - badge / 2, badge, badge);
    const QRectF right(rect.right() - 8 - badge, rect.center().y() - badge / 2, badge, badge);
    drawWithShadow(painter, left, [&left](QPainter& onLayer) { drawChevronBadge(onLayer, left, true); });
    drawWithShadow(painter, right, [&right](QPainter& onLayer) { drawChevronBadge(onLayer, right, false); });
    // The open button at the top right.
    const QRectF open = openButton(rect);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 140));
    painter.drawEllipse(open);
    painter.setPen(QPen(Qt::white, 1.6));
    painter.drawLine(open.center() + QPointF(-5, 5), open.center() + QPointF(5, -5));
    // The file name along the bottom, as plain text.
    QFont caption = font;
    caption.setPointSizeF(10);
    // The chips' text is drawn with this font too, as the shadow layer copies it from the painter,
    // so `metrics` fits both.
    painter.setFont(caption);
    const QFontMetricsF metrics(caption);
    const QRectF bar(rect.left(), rect.bottom() - metrics.height() - 12, rect.width(), metrics.height() + 12);
    QLinearGradient shade(bar.topLeft(), bar.bottomLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 166));
    painter.fillRect(bar, shade);
    painter.setPen(Qt::white);
    // The 16 points taken off are the 8 on either side. Eliding in the middle keeps the end of the
    // name, where an extension stands.
    painter.drawText(bar.adjusted(8, 6, -8, -6), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(fileName, Qt::ElideMiddle, bar.width() - 16));
    // Up to four tag chips and a count of the rest, in one row with one shadow.
    if (tags.empty()) {
        painter.restore();
        return;
    }
    struct Chip {
        QRectF rect;
        QString text;
        QColor dot; // none for the count of the rest
    };
    std::vector<Chip> chips;
    double x = rect.left() + 8;
    const double chipHeight = metrics.height() + 6;
    for (std::size_t index = 0; index < tags.size() && index < 4; ++index) {
        const QString text = QString::fromStdString(tags[index].name);
        // Margin, dot, gap, text, margin: a text 30 points wide makes a chip of 55, its text
        // starting at 18.
        const double chipWidth = 7 + 7 + 4 + metrics.horizontalAdvance(text) + 7;
        // The fallback is a valid colour, so a tag whose colour can't be read still gets a dot and
        // isn't drawn as the count.
        chips.push_back({QRectF(x, rect.top() + 8, chipWidth, chipHeight), text,
                         colorFromHex(tags[index].color).value_or(Qt::red)});
        x += chipWidth + 4;
    }
    // Six tags show four chips and "+2".
    if (tags.size() > 4) {
        const QString more = QStringLiteral("+%1").arg(tags.size() - 4);
        chips.push_back({QRectF(x, rect.top() + 8, metrics.horizontalAdvance(more) + 12, chipHeight), more, QColor()});
    }
    // Starts null, and uniting a null rectangle with a chip's gives the chip's, so the origin
    // isn't drawn into the row.
    QRectF row;
    for (const Chip& chip : chips)
        row = row.united(chip.rect);
    drawWithShadow(painter, row, [&chips, chipHeight](QPainter& onLayer) {
        for (const Chip& chip : chips) {
            onLayer.setPen(Qt::NoPen);
            onLayer.setBrush(QColor(0, 0, 0, 153));
            onLayer.drawRoundedRect(chip.rect, chipHeight / 2, chipHeight / 2);
            onLayer.setPen(Qt::white);
            if (!chip.dot.isValid()) {
                onLayer.drawText(chip.rect, Qt::AlignCenter, chip.text);
                continue;
            }
            onLayer.setPen(Qt::NoPen);
            onLayer.setBrush(chip.dot);
            onLayer.drawEllipse(QRectF(chip.rect.left() + 7, chip.rect.center().y() - 3.5, 7, 7));
            onLayer.setPen(Qt::white);
            onLayer.drawText(chip.rect.adjusted(18, 0, -7, 0), Qt::AlignLeft | Qt::AlignVCenter, chip.text);
        }
    });
    painter.restore();
}

} // namespace engine
