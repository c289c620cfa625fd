/*
 * Draws a video item as two stacked pictures: a still poster, with a spinner in its place until
 * one is set, and the current frame of a playing loop over it. The mode, visibility and the
 * pointer decide when the loop starts and stops. The loop controller signals new frames, which
 * request a repaint, and painting then reads the loop's state afresh.
 */
#include "DisplayEngine/MediaViews/SlideshowVideoPreviewLayer.h"

#include "DisplayEngine/MediaViews/ContentGeometry.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace engine {

SlideshowVideoPreviewLayer::SlideshowVideoPreviewLayer(ImageItem item, VideoPreviewMode mode, double loopSeconds,
                                                       platform::Scheduler& scheduler, UniformRandom random,
                                                       QWidget* parent)
    : QWidget(parent)
    , m_item(std::move(item))
    , m_mode(mode)
    , m_loopSeconds(loopSeconds)
    , m_loop(scheduler, std::move(random))
    , m_spinner(*this, scheduler)
{
    setAttribute(Qt::WA_Hover);
    connect(&m_loop, &MacVideoPreviewLoopController::frameChanged, this, qOverload<>(&QWidget::update));
}

SlideshowVideoPreviewLayer::~SlideshowVideoPreviewLayer()
{
    // The loop's last change must not repaint a view that is going away.
    m_loop.disconnect(this);
    m_loop.stop();
}

// The URLs are compared before the stored item is overwritten. The poster is kept, so the previous
// file's still shows until setStaticFrame replaces it.
void SlideshowVideoPreviewLayer::setImageItem(const ImageItem& item)
{
    const bool otherFile = item.url != m_item.url;
    m_item = item;
    if (!otherFile)
        return;
    m_loop.stop();
    // In hoverToPreview mode the new file waits for the pointer to enter again, even if it already
    // rests here.
    m_hovering = false;
    // A hidden layer does not start here; showEvent starts it later.
    if (m_mode == VideoPreviewMode::animatedLoop && isVisible())
        startLoop();
    update();
}

void SlideshowVideoPreviewLayer::setStaticFrame(const QImage& frame)
{
    m_staticFrame = frame;
    update();
}

void SlideshowVideoPreviewLayer::setImageFilter(ImageFilter filter)
{
    m_imageFilter = filter;
    update();
}

void SlideshowVideoPreviewLayer::setMode(VideoPreviewMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    switch (mode) {
    case VideoPreviewMode::staticFrame: m_loop.stop(); break;
    case VideoPreviewMode::animatedLoop: startLoop(); break;
    case VideoPreviewMode::hoverToPreview:
        if (m_hovering)
            startLoop();
        else
            m_loop.stop();
        break;
    }
    update();
}

// The controller alone is not enough in hoverToPreview mode: the pointer must be here as well.
bool SlideshowVideoPreviewLayer::isShowingPlayer() const
{
    switch (m_mode) {
    case VideoPreviewMode::staticFrame: return false;
    case VideoPreviewMode::animatedLoop: return m_loop.isPlaying();
    case VideoPreviewMode::hoverToPreview: return m_hovering && m_loop.isPlaying();
    }
    return false;
}

void SlideshowVideoPreviewLayer::startLoop()
{
    // Frames are requested in device pixels: 800 x 450 points at ratio 1.5 gives a long edge of
    // 1200. An unsized widget still asks for 1. The size is read at the start, so a later resize
    // does not restart the loop.
    const QSizeF pixels = QSizeF(size()) * devicePixelRatioF();
    const int longEdge = static_cast<int>(std::ceil(std::max(pixels.width(), pixels.height())));
    m_loop.start(m_item.url, m_loopSeconds, std::max(longEdge, 1));
}

void SlideshowVideoPreviewLayer::setHovering(bool hovering)
{
    if (m_mode != VideoPreviewMode::hoverToPreview)
        return;
    m_hovering = hovering;
    if (hovering)
        startLoop();
    else
        m_loop.stop();
    update();
}

void SlideshowVideoPreviewLayer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // In hoverToPreview mode showing is not enough; the loop waits for enterEvent.
    if (m_mode == VideoPreviewMode::animatedLoop)
        startLoop();
}

void SlideshowVideoPreviewLayer::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_loop.stop();
}

void SlideshowVideoPreviewLayer::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void SlideshowVideoPreviewLayer::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

void SlideshowVideoPreviewLayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(rect());
    if (!m_staticFrame.isNull()) {
        m_spinner.stop();
        painter.drawImage(contentRect(ContentMode::fit, area, QSizeF(m_staticFrame.size())),
                          applyingImageFilter(m_staticFrame, m_imageFilter));
    } else {
        m_spinner.paint(painter, area);
    }
    const QImage& frame = m_loop.currentFrame();
    // Until the loop has its first frame the poster stays visible, so a start does not flash
    // black.
    if (isShowingPlayer() && !frame.isNull()) {
        // The moving picture letterboxes on black over the whole area.
        painter.fillRect(area, Qt::black);
        painter.drawImage(contentRect(ContentMode::fit, area, QSizeF(frame.size())), applyingImageFilter(frame, m_imageFilter));
    }
}

} // namespace engine
