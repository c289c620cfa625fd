/*
 * Draws a glyph with a soft dark glow in the corner of the area the widget covers, and can act as
 * a button. Whether a tap handler was given decides the behaviour: with one, the widget is masked
 * to the badge and calls the handler on release; without one, it lets the mouse through. Painting,
 * mask and hit test share one geometry, so they stay aligned.
 */
#include "DisplayEngine/MediaViews/VideoOverlayBadge.h"

#include "DisplayEngine/MediaViews/MediaIcons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace engine {

VideoOverlayBadge::VideoOverlayBadge(QString glyph, QString accessibilityLabel, std::function<void()> onTap,
                                     QWidget* parent)
    : QWidget(parent), m_glyph(std::move(glyph)), m_onTap(std::move(onTap))
{
    setAccessibleName(accessibilityLabel);
    if (m_onTap) {
        setToolTip(QStringLiteral("Open in external player"));
        setCursor(Qt::PointingHandCursor);
    } else {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

void VideoOverlayBadge::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A button takes clicks over its own square only; the rest of the area stays the item's.
    if (m_onTap)
        setMask(QRegion(geometryInArea().badgeRect().toAlignedRect()));
}

void VideoOverlayBadge::paintEvent(QPaintEvent*)
{
    const VideoBadgeGeometry geometry = geometryInArea();
    const double diameter = geometry.diameter;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The glow reaches full transparency at 1.2 diameters, inside the 1.3 that glowRect extends to
    // each side, so no hard edge shows.
    QRadialGradient glow(geometry.centre, 1.2 * diameter);
    glow.setColorAt(0.0, QColor::fromRgbF(0, 0, 0, 0.55f));
    glow.setColorAt(0.35, QColor::fromRgbF(0, 0, 0, 0.32f));
    glow.setColorAt(0.65, QColor::fromRgbF(0, 0, 0, 0.12f));
    glow.setColorAt(1.0, QColor::fromRgbF(0, 0, 0, 0.0f));
    painter.fillRect(geometry.glowRect(), glow);

    const QSizeF glyphSize = MediaIcons::sizeForHeight(m_glyph, 0.62 * diameter);
    const QRectF glyphRect(geometry.centre.x() - glyphSize.width() / 2, geometry.centre.y() - glyphSize.height() / 2,
                           glyphSize.width(), glyphSize.height());
    // Rounding a tiny glyph could give a zero side; at least one pixel is requested each way.
    const QSize pixels = glyphSize.toSize().expandedTo(QSize(1, 1));
    const QImage shadow = MediaIcons::render(m_glyph, pixels, QColor::fromRgbF(0, 0, 0, 0.45f));
    // The shadow goes first and slightly lower, 2 points for a diameter of 50, so the glyph covers
    // most of it.
    painter.drawImage(glyphRect.translated(0, 0.04 * diameter), shadow);
    painter.drawImage(glyphRect, MediaIcons::render(m_glyph, pixels, QColor::fromRgbF(1, 1, 1, 0.92f)));
}

void VideoOverlayBadge::mouseReleaseEvent(QMouseEvent* event)
{
    // The mask is rounded out to whole pixels, so a release can land just outside the exact
    // square; it then gets the default handling.
    if (m_onTap && geometryInArea().badgeRect().contains(event->position())) {
        event->accept();
        m_onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace engine
