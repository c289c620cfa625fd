/*
 * Paints a small preview of a logo laid over a photo, and a checker pattern to show transparency.
 * The preview holds copies of its contents; setContents() swaps them and schedules a repaint.
 * Painting goes from back to front: the sample photo or a gradient, the logo at the frame the
 * engine's geometry computes, then a hairline border. The checker widget fills alternate squares
 * and leaves the others unpainted.
 */
#include "Orvella/Interface/Views/BrandOverlayPreview.h"

#include "DisplayEngine/Core/BrandOverlayGeometry.h"
#include "Orvella/Interface/Theme.h"
#include "Orvella/Interface/Views/ImageDrawing.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace orvella {

namespace {
constexpr double radius = 3;

// The interface and the engine have separate corner enums, matched through their text form. A text
// the engine does not know falls back to its default corner.
engine::OverlayCorner engineCorner(OverlayCorner corner)
{
    return engine::fromEnumText<engine::OverlayCorner>(engine::enumText(corner))
        .value_or(engine::BrandOverlaySettings::defaultCorner);
}
} // namespace

BrandOverlayPreview::BrandOverlayPreview(std::optional<QImage> image, BrandOverlayConfig overlay,
                                         std::optional<QImage> sample, QWidget* parent)
    : QWidget(parent), m_image(std::move(image)), m_overlay(overlay), m_sample(std::move(sample))
{
    setFixedSize(pictureSize);
    setAccessibleName({});
    setFocusPolicy(Qt::NoFocus);
}

void BrandOverlayPreview::setContents(std::optional<QImage> image, BrandOverlayConfig overlay,
                                      std::optional<QImage> sample)
{
    m_image = std::move(image);
    m_overlay = overlay;
    m_sample = std::move(sample);
    update();
}

// An absent or empty image yields an empty rectangle, which paintEvent() takes as no logo to draw.
// Otherwise the engine's own geometry places it, scaled to the preview's size.
QRectF BrandOverlayPreview::logoFrame(const std::optional<QImage>& image, const BrandOverlayConfig& overlay)
{
    if (!image || image->isNull() || image->width() <= 0 || image->height() <= 0)
        return {};
    return engine::BrandOverlayGeometry::frame(engineCorner(overlay.corner), QSizeF(pictureSize), QSizeF(image->size()),
                                               overlay.sizePercent, overlay.marginPercent);
}

void BrandOverlayPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(QPointF(0, 0), QSizeF(pictureSize));
    QPainterPath shape;
    shape.addRoundedRect(bounds, radius, radius);
    // Cuts both the ground and the logo to the rounded corners.
    painter.setClipPath(shape);

    if (m_sample && !m_sample->isNull()) {
        drawFilling(painter, *m_sample, bounds);
    } else {
        QLinearGradient ground(bounds.topLeft(), bounds.bottomRight());
        ground.setColorAt(0, Theme::surfaceRaised());
        ground.setColorAt(1, Theme::background());
        painter.fillRect(bounds, ground);
    }

    const QRectF frame = logoFrame(m_image, m_overlay);
    // A frame that is not empty also means m_image holds a picture, so it can be dereferenced
    // here.
    if (!frame.isEmpty()) {
        painter.setOpacity(std::clamp(m_overlay.opacity, 0.0, 1.0));
        painter.drawImage(frame, *m_image);
        // Restored so that the border is not drawn with the logo's opacity.
        painter.setOpacity(1);
    }

    // The clip is lifted first so that it does not trim the border's outer edge.
    painter.setClipping(false);
    QPainterPath border;
    // A pen 1 wide covers half a pixel on each side of its path, so the inset of 0.5 makes the
    // line fill exactly the outermost pixel. The radius shrinks to 2.5 to keep the curves
    // concentric.
    border.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    painter.strokePath(border, QPen(Theme::hairline(), 1));
}

TransparencyChecker::TransparencyChecker(double cell, QWidget* parent) : QWidget(parent), m_cell(cell)
{
    // Mouse events pass to whatever lies beneath the pattern.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

std::vector<QRectF> TransparencyChecker::filledSquares(QSizeF area, double cell)
{
    std::vector<QRectF> squares;
    // Refuses zero, negatives and NaN before the divisions below.
    if (!(cell > 0))
        return squares;
    // Rounded up so that partial cells are covered: an area of 50 by 20 with cell 8 has 7 columns
    // and 3 rows, of which 11 squares are filled. Those at the right and bottom may reach past the
    // area.
    const int columns = int(std::ceil(area.width() / cell));
    const int rows = int(std::ceil(area.height() / cell));
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            if ((row + column) % 2 == 0)
                squares.emplace_back(column * cell, row * cell, cell, cell);
    return squares;
}

void TransparencyChecker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Trims the squares that overhang the widget's edge.
    painter.setClipRect(rect());
    for (const QRectF& square : filledSquares(size(), m_cell))
        painter.fillRect(square, Theme::background());
}

} // namespace orvella
