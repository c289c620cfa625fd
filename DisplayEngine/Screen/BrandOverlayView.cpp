/*
 * Draws a logo over its parent and fades it in through a single animation record. The first show
 * event that finds a logo with a non-empty place starts the record, and timed frames then request
 * repaints. Each paint reads the opacity from the record at the present time, so the frames carry
 * no state of their own.
 */
#include "DisplayEngine/Screen/BrandOverlayView.h"

#include "DisplayEngine/Core/BrandOverlayGeometry.h"
#include "DisplayEngine/Core/BrandOverlayImageCache.h"

#include <QPainter>

#include <algorithm>

namespace engine {

BrandOverlayView::BrandOverlayView(BrandOverlaySettings settings, double fadeInDuration, BrandOverlayImageCache& images,
                                   platform::Scheduler& scheduler, QWidget* parent)
    : QWidget(parent)
    , m_settings(std::move(settings))
    , m_images(images)
    , m_fadeInDuration(fadeInDuration)
    , m_frames(scheduler)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

std::optional<QImage> BrandOverlayView::logoImage() const
{
    if (!m_settings.enabled)
        return std::nullopt;
    return m_images.image(m_settings.imagePath);
}

QRectF BrandOverlayView::logoRect() const
{
    const auto image = logoImage();
    if (!image)
        return {};
    return BrandOverlayGeometry::frame(m_settings, QSizeF(size()), QSizeF(image->size()));
}

double BrandOverlayView::currentOpacity() const
{
    // Until a fade has started, the logo counts as invisible and paintEvent() draws nothing.
    if (!m_fade)
        return 0;
    return m_fade->valueAt(m_frames.now());
}

void BrandOverlayView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A record already made means the logo has faded in before, so showing the view again does not
    // repeat it. An empty place leaves the record unset, and the next show event tries again.
    if (m_fade || logoRect().isEmpty())
        return;
    // A duration of zero or less is raised to 0.01 seconds, so the record has a positive length.
    const double duration = std::max(minimumFadeSeconds, m_fadeInDuration);
    m_fade = AnimationRecord{m_frames.now(),
                             duration, AnimationCurve::easeInOut, 0.0, m_settings.opacity};
    m_frames.run(*m_fade, [this] { update(); });
}

void BrandOverlayView::paintEvent(QPaintEvent*)
{
    const auto image = logoImage();
    if (!image)
        return;
    // Worked out here rather than through logoRect(), which would look the image up a second time.
    const QRectF frame = BrandOverlayGeometry::frame(m_settings, QSizeF(size()), QSizeF(image->size()));
    const double opacity = currentOpacity();
    if (frame.isEmpty() || opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(opacity);
    painter.drawImage(frame, *image);
}

} // namespace engine
