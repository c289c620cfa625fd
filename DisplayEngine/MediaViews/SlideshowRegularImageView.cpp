#include "DisplayEngine/MediaViews/SlideshowRegularImageView.h"

#include "DisplayEngine/Core/EngineServices.h"
#include "DisplayEngine/MediaViews/ContentGeometry.h"
#include "DisplayEngine/MediaViews/MediaTasks.h"
#include "DisplayEngine/MediaViews/ScrollRouting.h"
#include "DisplayEngine/MediaViews/SlideshowVideoPreviewLayer.h"
#include "DisplayEngine/MediaViews/VideoOverlayBadge.h"
#include "DisplayEngine/MediaViews/VideoPreviewFrameExtractor.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"
#include "Platform/Imaging/ImageDecoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// The longer side, in pixels, of a picture of the given upright size as the mode shows it in
// the view; 0 (full size) at actual size.
int longEdgeShown(ContentMode mode, QSizeF viewPixels, QSizeF picture)
{
    if (mode == ContentMode::actualSize || picture.isEmpty() || viewPixels.isEmpty())
        return 0;
    const QSizeF shown = contentRect(mode, QRectF(QPointF(), viewPixels), picture).size();
    return std::max(1, static_cast<int>(std::ceil(std::max(shown.width(), shown.height()))));
}

} // namespace

SlideshowRegularImageView::SlideshowRegularImageView(ImageItem item, SlideshowViewModel& viewModel,
                                                     std::shared_ptr<SlideshowGestureState> gestureState,
                                                     double minimumZoomLevel, TagManager* tagManager, QWidget* parent)
    : SlideshowItemView(std::move(item), viewModel, std::move(gestureState), minimumZoomLevel, tagManager, parent)
{
    m_previewMode = fromRawValue<VideoPreviewMode>(storedVideoPreviewModeText());
    m_loopSeconds = storedVideoPreviewLoopSeconds();
    auto& center = platform::NotificationCenter::shared();
    m_rerolled = center.observe(VideoPreviewFrameExtractor::rerolledNotification,
                                [this](const nlohmann::json& info) { frameRerolled(info); });
    m_previewSettings = center.observe(videoPreviewSettingsChangedNotification,
                                       [this](const nlohmann::json&) { videoPreviewSettingsChanged(); });
    rebuildChildren();
}

SlideshowRegularImageView::~SlideshowRegularImageView() = default;

void SlideshowRegularImageView::setImageItem(const ImageItem& item)
{
    const bool otherFile = item.url != m_item.url;
    m_item = item;
    rebuildChildren();
    if (otherFile)
        m_scrollPosition = QPointF(0, 0);
    if (otherFile && m_started)
        startLoading(m_item.url);
}

void SlideshowRegularImageView::videoPreviewSettingsChanged()
{
    m_previewMode = fromRawValue<VideoPreviewMode>(storedVideoPreviewModeText());
    m_loopSeconds = storedVideoPreviewLoopSeconds();
    // A preview already on screen switches mode in place; the loop length applies at its next start.
    if (SlideshowVideoPreviewLayer* layer = m_previewLayer.data()) {
        layer->setLoopSeconds(m_loopSeconds);
        if (m_previewMode == VideoPreviewMode::animatedLoop || m_previewMode == VideoPreviewMode::hoverToPreview)
            layer->setMode(*m_previewMode);
    }
    rebuildChildren();
    update();
}

void SlideshowRegularImageView::rebuildChildren()
{
    const bool isVideo = m_item.mediaType == MediaType::video;
    const bool moving = isVideo && (m_previewMode == VideoPreviewMode::animatedLoop
                                    || m_previewMode == VideoPreviewMode::hoverToPreview);
    if (moving && !m_previewLayer) {
        m_previewLayer = new SlideshowVideoPreviewLayer(m_item, *m_previewMode, m_loopSeconds, this);
        m_previewLayer->setStaticFrame(m_cachedImage);
        m_previewLayer->setImageFilter(imageFilter());
        m_previewLayer->setGeometry(rect());
        m_previewLayer->show();
    } else if (moving) {
        m_previewLayer->setImageItem(m_item);
    } else if (m_previewLayer) {
        delete m_previewLayer.data();
    }

    QString glyph;
    QString label;
    if (m_item.mediaType == MediaType::video) {
        glyph = QStringLiteral("play.fill");
        label = QStringLiteral("Video");
    } else if (m_item.mediaType == MediaType::livePhoto) {
        glyph = QStringLiteral("livephoto");
        label = QStringLiteral("Live Photo");
    }
    if (m_badgeGlyph != glyph) {
        delete m_badge.data();
        m_badgeGlyph.clear();
    }
    if (!glyph.isEmpty() && !m_badge) {
        m_badgeGlyph = glyph;
        m_badge = new VideoOverlayBadge(glyph, label, {}, this);
        m_badge->setGeometry(rect());
        m_badge->show();
    }
    if (m_badge)
        m_badge->raise();
}

void SlideshowRegularImageView::showEvent(QShowEvent* event)
{
    SlideshowItemView::showEvent(event);
    if (!m_started) {
        m_started = true;
        startLoading(m_item.url);
    }
}

void SlideshowRegularImageView::startLoading(const std::filesystem::path& url)
{
    // A view loaded ahead, while hidden, does not load again when it comes on screen.
    m_started = true;
    // The picture already shown stays until a new one arrives.
    if (m_item.mediaType == MediaType::video) {
        VideoPreviewFrameExtractor::shared().previewFrame(m_item, posterSize, this, [this, url](const QImage& poster) {
            apply(url, Decoded{poster, QSizeF(poster.size()), 0});
        });
        return;
    }
    if (m_item.cloudSource) {
        loadCloudImage(url);
        return;
    }
    const QSizeF viewPixels = QSizeF(size()) * devicePixelRatioF();
    const ContentMode mode = contentModeFor(viewModel().settings().imageScaling);
    m_decodedLongEdge = static_cast<int>(std::ceil(std::max(viewPixels.width(), viewPixels.height())));
    MediaTasks::run(
        this,
        [url, mode, viewPixels]() -> std::optional<Decoded> {
            // A file that cannot be read stores nothing: the picture shown stays.
            std::error_code error;
            if (!std::filesystem::is_regular_file(url, error))
                return std::nullopt;
            const auto header = platform::readImageHeader(url);
            const QSizeF upright = header ? QSizeF(header->displayedSize) : QSizeF();
            const int longEdge = header ? longEdgeShown(mode, viewPixels, upright) : 0;
            auto decoded = platform::decodeImage(url, longEdge);
            if (!decoded || decoded->image.isNull())
                return Decoded{};
            const QSizeF natural = upright.isEmpty() ? QSizeF(decoded->image.size()) : upright;
            return Decoded{decoded->image, natural, longEdge};
        },
        [this, url](std::optional<Decoded> decoded) { apply(url, std::move(decoded)); });
}

void SlideshowRegularImageView::loadCloudImage(const std::filesystem::path& url)
{
    const QSizeF viewPixels = QSizeF(size()) * devicePixelRatioF();
    const ContentMode mode = contentModeFor(viewModel().settings().imageScaling);
    QPointer<SlideshowRegularImageView> self(this);
    EngineServices::hostShell()->imageData(*m_item.cloudSource, [self, url, mode, viewPixels](std::optional<std::string> bytes) {
        if (!self || !bytes)
            return;
        MediaTasks::run(
            self.data(),
            [data = QByteArray::fromStdString(*bytes), mode, viewPixels]() -> std::optional<Decoded> {
                QBuffer buffer;
                buffer.setData(data);
                buffer.open(QIODevice::ReadOnly);
                QImageReader reader(&buffer);
                reader.setAutoTransform(true);
                QSize upright = reader.size();
                if (reader.transformation() & QImageIOHandler::TransformationRotate90)
                    upright.transpose();
                const int longEdge = longEdgeShown(mode, viewPixels, QSizeF(upright));
                if (longEdge > 0 && upright.isValid() && std::max(upright.width(), upright.height()) > longEdge) {
                    QSize scaled = upright.scaled(longEdge, longEdge, Qt::KeepAspectRatio);
                    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
                        scaled.transpose();
                    reader.setScaledSize(scaled);
                }
                const QImage image = reader.read();
                // Bytes that do not decode leave no picture: the progress mark shows again.
                return Decoded{image, image.isNull() ? QSizeF() : QSizeF(upright.isValid() ? upright : image.size()), longEdge};
            },
            [self, url](std::optional<Decoded> decoded) { self->apply(url, std::move(decoded)); });
    });
}

void SlideshowRegularImageView::apply(const std::filesystem::path& url, std::optional<Decoded> decoded)
{
    // Only a result for the file this view still shows may reach the screen.
    if (url != m_item.url || !decoded)
        return;
    m_cachedImage = decoded->image;
    m_filteredImage = QImage();
    m_naturalSize = decoded->image.isNull() ? QSizeF(0, 0) : decoded->naturalSize;
    if (m_previewLayer)
        m_previewLayer->setStaticFrame(m_cachedImage);
    update();
}

void SlideshowRegularImageView::frameRerolled(const nlohmann::json& userInfo)
{
    if (m_item.mediaType != MediaType::video || !userInfo.is_object() || !userInfo.contains("itemID")
        || !userInfo["itemID"].is_string())
        return;
    const QUuid id = QUuid::fromString(QString::fromStdString(userInfo["itemID"].get<std::string>()));
    if (id.isNull() || id != m_item.id)
        return;
    m_cachedImage = QImage();
    m_filteredImage = QImage();
    if (m_previewLayer)
        m_previewLayer->setStaticFrame(m_cachedImage);
    update();
    startLoading(m_item.url);
}

void SlideshowRegularImageView::imageFilterChanged()
{
    m_filteredImage = QImage();
    if (m_previewLayer)
        m_previewLayer->setImageFilter(imageFilter());
    update();
}

void SlideshowRegularImageView::viewModelChanged()
{
    update();
}

QSizeF SlideshowRegularImageView::actualSizeContent() const
{
    auto& self = const_cast<SlideshowRegularImageView&>(*this);
    return m_naturalSize * self.interaction().displayedZoomLevel();
}

QRectF SlideshowRegularImageView::actualSizeViewport() const
{
    const QSizeF content = actualSizeContent();
    const QSizeF shown(std::min(content.width(), double(width())), std::min(content.height(), double(height())));
    return QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
}

void SlideshowRegularImageView::clampScrollPosition()
{
    const QSizeF content = actualSizeContent();
    const QSizeF viewport = actualSizeViewport().size();
    m_scrollPosition.setX(std::clamp(m_scrollPosition.x(), 0.0, std::max(0.0, content.width() - viewport.width())));
    m_scrollPosition.setY(std::clamp(m_scrollPosition.y(), 0.0, std::max(0.0, content.height() - viewport.height())));
}

bool SlideshowRegularImageView::scrollActualSize(QPointF delta)
{
    const QSizeF content = actualSizeContent();
    const QSizeF viewport = actualSizeViewport().size();
    if (content.width() <= viewport.width() && content.height() <= viewport.height())
        return false;
    // A positive delta scrolls up or left: the content moves with the fingers.
    m_scrollPosition -= delta;
    clampScrollPosition();
    update();
    return true;
}

void SlideshowRegularImageView::paintActualSize(QPainter& painter)
{
    clampScrollPosition();
    const QRectF viewport = actualSizeViewport();
    auto& gestures = interaction().gestureState();
    const QSizeF zoomOffset = interaction().displayedZoomOffset();
    // The zoomed picture fills its scrollable frame, then moves by the pan offsets; the
    // scroll area clips it.
    const QRectF frame(viewport.topLeft() - m_scrollPosition
                           + QPointF(gestures.imageOffset.width() + zoomOffset.width(),
                                     gestures.imageOffset.height() + zoomOffset.height()),
                       actualSizeContent());
    painter.setClipRect(viewport);
    painter.drawImage(frame, m_filteredImage);
}

QRectF SlideshowRegularImageView::pictureRect() const
{
    if (viewModel().settings().imageScaling == ImageScalingMode::actualSize && !m_naturalSize.isEmpty()) {
        const QRectF viewport = actualSizeViewport();
        return QRectF(viewport.topLeft() - m_scrollPosition, m_naturalSize);
    }
    return contentRect(contentModeFor(viewModel().settings().imageScaling), QRectF(rect()), m_naturalSize);
}

QTransform SlideshowRegularImageView::pictureTransform() const
{
    auto& self = const_cast<SlideshowRegularImageView&>(*this);
    const QSizeF extra = self.interaction().gestureState().imageOffset;
    const QSizeF zoomOffset = self.interaction().displayedZoomOffset();
    return zoomThenMoveTransform(self.interaction().displayedZoomLevel(),
                                 QSizeF(extra.width() + zoomOffset.width(), extra.height() + zoomOffset.height()),
                                 QRectF(rect()).center());
}

void SlideshowRegularImageView::paintEvent(QPaintEvent*)
{
    if (m_previewLayer)
        return;
    QPainter painter(this);
    if (m_cachedImage.isNull()) {
        paintProgressMark(painter, QRectF(rect()));
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_filteredImage.isNull())
        m_filteredImage = applyingImageFilter(m_cachedImage, imageFilter());
    if (viewModel().settings().imageScaling == ImageScalingMode::actualSize) {
        paintActualSize(painter);
        return;
    }
    painter.setTransform(pictureTransform());
    // Filling crops to the layer's frame before zoom and pan, so the crop moves with them.
    if (viewModel().settings().imageScaling == ImageScalingMode::fillScreen)
        painter.setClipRect(rect());
    painter.drawImage(pictureRect(), m_filteredImage);
}

void SlideshowRegularImageView::resizeEvent(QResizeEvent* event)
{
    SlideshowItemView::resizeEvent(event);
    if (m_previewLayer)
        m_previewLayer->setGeometry(rect());
    if (m_badge)
        m_badge->setGeometry(rect());
    // A layer that grew well past what its photo was decoded for decodes it again.
    const QSizeF viewPixels = QSizeF(size()) * devicePixelRatioF();
    const int longEdge = static_cast<int>(std::ceil(std::max(viewPixels.width(), viewPixels.height())));
    if (m_started && m_item.mediaType != MediaType::video && !m_item.cloudSource && longEdge > m_decodedLongEdge * 5 / 4)
        startLoading(m_item.url);
}

void SlideshowRegularImageView::wheelEvent(QWheelEvent* event)
{
    const auto& settings = viewModel().settings();
    ScrollHandling handling;
    handling.onScroll = [this](double x, double y) { interaction().handleScrollPan(x, y); };
    handling.onZoom = [this](double step) { interaction().handleScrollZoom(step); };
    handling.scrollToZoomEnabled = settings.enableScrollToZoom;
    handling.scrollZoomSensitivity = settings.scrollZoomSensitivity;
    // Panning by wheel only while zoomed in; otherwise the wheel travels on.
    const auto rule = viewModel().zoomLevel() > 1.0 ? ScrollRule::containerEnabled : ScrollRule::containerDisabled;
    // At actual size the picture's own scroll area, innermost, takes the wheel while it can
    // scroll; Alt + wheel still zooms.
    const bool zooming = settings.enableScrollToZoom && isZoomModifierHeld(*event);
    if (!zooming && !m_previewLayer && !m_cachedImage.isNull() && settings.imageScaling == ImageScalingMode::actualSize
        && scrollActualSize(scrollingDelta(*event))) {
        event->accept();
        return;
    }
    if (routeScroll(handling, rule, scrollingDelta(*event), isZoomModifierHeld(*event)) == ScrollOutcome::consumed)
        event->accept();
    else
        event->ignore();
}

} // namespace engine
