/*
 * Plays an animated picture in a widget: a load decodes the file on a task queue, apply installs
 * the frames with their delays, and a chain of one-shot timers moves the frame index and asks for
 * repaints. A load waits until the view has a size of its own; a resize or loadAtSize then starts
 * it. Changes of mode, zoom, offset and filter only repaint the frames already decoded, though the
 * mode also counts in sizing the next decode. The classes at the end differ in the Behaviour they
 * pass to the shared base.
 */
#include "DisplayEngine/MediaViews/AnimatedImageView.h"


#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>

namespace engine {

namespace {

// Frames are decoded for the largest picture the modes can show in this view: covering it
// (fill), or as stored for actual size. Switching mode then never needs another decode.
FrameSizing sizingFor(ContentMode mode, QSizeF viewPixels)
{
    return [mode, viewPixels](QSize stored) {
        if (mode == ContentMode::actualSize || viewPixels.isEmpty())
            return stored;
        // A 4000 by 2000 picture in an 800 by 600 view is wanted at 1200 by 600. A side rounded to
        // 0 would count as no limit in targetSize, so each side is at least 1.
        const QSizeF cover = contentRect(ContentMode::fill, QRectF(QPointF(), viewPixels), QSizeF(stored)).size();
        return cover.toSize().expandedTo(QSize(1, 1));
    };
}

} // namespace

AnimatedImageView::AnimatedImageView(Behaviour behaviour, platform::Scheduler& scheduler,
                                     platform::ThreadTaskQueue& decodes, QWidget* parent)
    : QWidget(parent)
    , m_behaviour(behaviour)
    , m_scheduler(scheduler)
    , m_decodes(decodes)
    , m_frameMaking(&decodes)
    , m_drawn([this](std::function<void()> work,
                     std::function<void()> then) { m_frameMaking->run(this, std::move(work), std::move(then)); },
              [this] { update(); })
{
    // paintEvent leaves the area around the picture untouched, so what lies behind the view has to
    // be painted first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

AnimatedImageView::~AnimatedImageView() = default;

void AnimatedImageView::setUrl(const std::filesystem::path& file)
{
    // m_loadedUrl is set even when decoding failed, so naming the same file again does not retry
    // it.
    if (file == m_url && (m_loading || m_loadPending || file == m_loadedUrl))
        return;
    m_url = file;
    if (m_behaviour.blankWhileLoading) {
        m_frames.clear();
        // The timer goes with the frames: its callback takes the index modulo the frame count,
        // which must not be 0.
        m_frameTimer.reset();
        update();
    }
    startLoad();
}

void AnimatedImageView::loadAtSize()
{
    if (m_loadPending)
        startLoad();
}

void AnimatedImageView::setContentMode(ContentMode mode)
{
    if (mode == m_contentMode)
        return;
    m_contentMode = mode;
    update();
}

void AnimatedImageView::setZoomLevel(double zoomLevel)
{
    if (zoomLevel == m_zoomLevel)
        return;
    m_zoomLevel = zoomLevel;
    update();
}

void AnimatedImageView::setOffset(const QSizeF& offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    update();
}

void AnimatedImageView::setAnimating(bool animating)
{
    if (animating == m_animating)
        return;
    m_animating = animating;
    // Stopping keeps the frame index, so starting again shows the same frame for its whole delay
    // before moving on.
    if (m_animating)
        scheduleNextFrame();
    else
        m_frameTimer.reset();
}

void AnimatedImageView::setImageFilter(ImageFilter filter)
{
    if (filter == m_imageFilter)
        return;
    m_imageFilter = filter;
    // These were made with the former filter, and paintEvent reuses an entry that is not null.
    m_filteredFrames.clear();
    m_drawn.treatWith(filter == ImageFilter::none ? FramesAtDrawnSize::Treatment()
                                                  : [filter](const QImage& frame) { return applyingImageFilter(frame, filter); });
    update();
}

ContentMode AnimatedImageView::effectiveMode() const
{
    return m_contentMode == ContentMode::fill ? m_behaviour.fillMeans : m_contentMode;
}

QRectF AnimatedImageView::pictureRect() const
{
    // Laid out from the stored size, not that of the decoded frames, so frames shrunk to save
    // memory fill the same place.
    return contentRect(effectiveMode(), QRectF(rect()), QSizeF(m_imageSize));
}

QTransform AnimatedImageView::pictureTransform() const
{
    return zoomThenPanTransform(m_zoomLevel, m_offset, QRectF(rect()).center());
}

void AnimatedImageView::startLoad()
{
    // Device pixels: a 400 by 300 view at ratio 2 is decoded for 800 by 600.
    const QSizeF viewPixels = QSizeF(size()) * devicePixelRatioF();
    // Until it is resized, laid out or shown, a view has Qt's default size, not its own: frames
    // decoded for that were decoded again as it showed, which started the animation over.
    const bool sized = m_hasHadSize || testAttribute(Qt::WA_Resized);
    if (viewPixels.isEmpty() || !sized) {
        // Sized later: the picture is decoded for the size it will be shown at.
        m_loadPending = true;
        return;
    }
    m_loadPending = false;
    m_loading = true;
    m_decodedForLongEdge = std::max(viewPixels.width(), viewPixels.height());
    // The job works on copies, as the view's own fields may change while it runs.
    const std::filesystem::path file = m_url;
    const FrameSizing sizing = sizingFor(m_contentMode, viewPixels);
    struct Outcome {
        bool readable = false;
        std::optional<DecodedAnimation> animation;
    };
    m_decode = m_decodes.request(
        this,
        [file, sizing]() {
            std::error_code error;
            // The first value lets apply tell a missing file from one whose bytes do not decode.
            return Outcome{std::filesystem::is_regular_file(file, error), decodeAnimationFrames(file, sizing)};
        },
        [this, file](Outcome outcome) { apply(file, outcome.readable, std::move(outcome.animation)); });
}

void AnimatedImageView::apply(const std::filesystem::path& file, bool readable, std::optional<DecodedAnimation> animation)
{
    // Only the latest source may reach the screen.
    if (file != m_url)
        return;
    m_loading = false;
    m_loadedUrl = file;
    if (!animation) {
        // An unreadable file changes nothing; bytes that do not decode may clear the picture.
        if (readable && m_behaviour.clearWhenUndecodable) {
            m_frames.clear();
            m_frameTimer.reset();
            update();
        }
        return;
    }
    std::vector<double> delays;
    delays.reserve(animation->delayProperties.size());
    for (const auto& properties : animation->delayProperties)
        delays.push_back(m_behaviour.webPDelaysOnly ? thumbnailFrameDelay(properties) : frameDelay(properties));
    // Frames, delays and index change together, since the index is used on both lists. Filtered
    // copies of the former picture must go too, or paintEvent would draw them.
    m_frames = std::move(animation->frames);
    m_filteredFrames.clear();
    m_timeline = AnimationTimeline(std::move(delays));
    m_imageSize = animation->imageSize;
    m_frameIndex = 0;
    m_frameTimer.reset();
    scheduleNextFrame();
    update();
}

// Each frame has its own delay, so one-shot timers follow one another instead of a single
// repeating one; three frames run 0, 1, 2, 0. A lone frame needs no timer.
void AnimatedImageView::scheduleNextFrame()
{
    if (!m_animating || m_frames.size() < 2)
        return;
    const double delay = m_timeline.delays()[m_frameIndex];
    // The firing timer is kept until the next one fires, so it is never deleted mid-call.
    auto next = m_scheduler.schedule(platform::Seconds(delay), platform::Repeat::once, [this] {
        m_frameIndex = (m_frameIndex + 1) % m_frames.size();
        update();
        scheduleNextFrame();
    });
    m_retiredFrameTimer = std::move(m_frameTimer);
    m_frameTimer = std::move(next);
}

void AnimatedImageView::paintEvent(QPaintEvent*)
{
    if (m_frames.empty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(pictureTransform());
    // A false result means the frame must still be drawn here, from the decoded image and scaled
    // by the painter.
    if (m_drawn.draw(painter, m_frames, m_frameIndex, pictureRect()))
        return;
    if (m_imageFilter == ImageFilter::none) {
        painter.drawImage(pictureRect(), m_frames[m_frameIndex]);
        return;
    }
    m_filteredFrames.resize(m_frames.size());
    // Filtered on its first showing and kept, so later rounds of the animation reuse it.
    QImage& filtered = m_filteredFrames[m_frameIndex];
    if (filtered.isNull())
        filtered = applyingImageFilter(m_frames[m_frameIndex], m_imageFilter);
    painter.drawImage(pictureRect(), filtered);
}

void AnimatedImageView::wheelEvent(QWheelEvent* event)
{
    const auto outcome = routeScroll(m_scrollHandling, ScrollRule::passOnWithoutHandler, scrollingDelta(*event),
                                     isZoomModifierHeld(*event));
    if (outcome == ScrollOutcome::consumed)
        event->accept();
    else
        event->ignore();
}

void AnimatedImageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // startLoad reads this to accept the size, so it is set first.
    m_hasHadSize = true;
    if (m_loadPending) {
        startLoad();
        return;
    }
    // A view that grew well past what its frames were decoded for decodes them again; the
    // frames shown stay until the new ones arrive.
    const QSizeF viewPixels = QSizeF(size()) * devicePixelRatioF();
    // Frames decoded for a long edge of 800 are kept up to 1000, and shrinking the view never
    // decodes again. When new frames arrive, apply starts the animation over.
    if (!m_loading && !m_frames.empty() && std::max(viewPixels.width(), viewPixels.height()) > 1.25 * m_decodedForLongEdge)
        startLoad();
}

// Fill is drawn here as fit without enlarging, through effectiveMode.
AnimatedGIFView::AnimatedGIFView(platform::Scheduler& scheduler, platform::ThreadTaskQueue& decodes, QWidget* parent)
    : AnimatedImageView(Behaviour{ContentMode::fitWithoutEnlarging, false, false, true}, scheduler, decodes, parent)
{
}

AnimatedWebPView::AnimatedWebPView(platform::Scheduler& scheduler, platform::ThreadTaskQueue& decodes, QWidget* parent)
    : AnimatedImageView(Behaviour{ContentMode::fill, false, false, false}, scheduler, decodes, parent)
{
}

AnimatedThumbnailView::AnimatedThumbnailView(platform::Scheduler& scheduler, platform::ThreadTaskQueue& decodes,
                                             QWidget* parent)
    : AnimatedImageView(Behaviour{ContentMode::fitWithoutEnlarging, false, false, true}, scheduler, decodes, parent)
{
    setContentMode(ContentMode::fitWithoutEnlarging);
}

// Fill stays fill here, so the picture covers the view.
AnimatedWebPThumbnailView::AnimatedWebPThumbnailView(platform::Scheduler& scheduler,
                                                     platform::ThreadTaskQueue& decodes, QWidget* parent)
    : AnimatedImageView(Behaviour{ContentMode::fill, true, true, false}, scheduler, decodes, parent)
{
}

} // namespace engine
