#include "DisplayEngine/MediaViews/SlideshowRegularImageView.h"

#include "DisplayEngine/Core/UndecodableMedia.h"
#include "DisplayEngine/MediaViews/ContentGeometry.h"
#include "DisplayEngine/MediaViews/ScrollRouting.h"
#include "DisplayEngine/MediaViews/SlideshowVideoPreviewLayer.h"
#include "DisplayEngine/MediaViews/VideoOverlayBadge.h"
#include "DisplayEngine/MediaViews/VideoPreviewFrameExtractor.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"
#include "Platform/Imaging/ImageDataCompleteness.h"
#include "Platform/Imaging/ImageDecoder.h"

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

// The long edge to decode a picture of the given upright size at: what it covers on screen at
// the zoom, or 0 (its own size) when that reaches the picture's own.
int longEdgeToDecode(ContentMode mode, QSizeF viewPixels, QSizeF picture, double zoom)
{
    const int shown = longEdgeShown(mode, viewPixels, picture);
    if (shown == 0)
        return 0;
    const double zoomed = std::ceil(shown * std::max(1.0, zoom));
    return zoomed >= std::max(picture.width(), picture.height()) ? 0 : static_cast<int>(zoomed);
}

} // namespace

SlideshowRegularImageView::SlideshowRegularImageView(ImageItem item, SlideshowViewModel& viewModel,
                                                     std::shared_ptr<SlideshowGestureState> gestureState,
                                                     double minimumZoomLevel, TagManager* tagManager,
                                                     ItemViewServices services, QWidget* parent)
    : SlideshowItemView(std::move(item), viewModel, std::move(gestureState), minimumZoomLevel, tagManager,
                        std::move(services), parent)
{
    m_previewMode = viewModel.videoPreviewMode();
    m_loopSeconds = viewModel.videoPreviewLoopSeconds();
    m_rerolled = this->services().notifications.observe(
        VideoPreviewFrameExtractor::rerolledNotification, [this](const nlohmann::json& info) { frameRerolled(info); });
    connect(&viewModel, &SlideshowViewModel::changed, this, [this](SlideshowViewModel::Field field) {
        if (field == SlideshowViewModel::Field::videoPreviewSettings)
            videoPreviewSettingsChanged();
    });
    rebuildChildren();
}

SlideshowRegularImageView::~SlideshowRegularImageView() = default;

void SlideshowRegularImageView::setImageItem(const ImageItem& item)
{
    const bool otherFile = item.url != m_item.url;
    m_item = item;
    rebuildChildren();
    if (otherFile) {
        m_scrollPosition = QPointF(0, 0);
        m_cloudBytes.clear();
        // The old picture stays until the new one arrives, but is never decoded again.
        m_decodedLongEdge = -1;
    }
    if (otherFile && m_started)
        startLoading(m_item.url);
}

void SlideshowRegularImageView::videoPreviewSettingsChanged()
{
    m_previewMode = viewModel().videoPreviewMode();
    m_loopSeconds = viewModel().videoPreviewLoopSeconds();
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
        m_previewLayer = new SlideshowVideoPreviewLayer(m_item, *m_previewMode, m_loopSeconds,
                                                        services().scheduler, services().random, this);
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

void SlideshowRegularImageView::startLoading(const std::filesystem::path& file)
{
    // A view loaded ahead, while hidden, does not load again when it comes on screen.
    m_started = true;
    // The picture already shown stays until a new one arrives; a decode for the old one that
    // has not started never will.
    m_decode.drop();
    m_pendingLongEdge = -1;
    if (m_item.mediaType == MediaType::video) {
        const std::uint64_t serial = ++m_requestSerial;
        services().posters.previewFrame(m_item, posterSize, this, [this, file, serial](const QImage& poster) {
            apply(file, serial, Decoded{poster, QSizeF(poster.size()), 0});
        });
        return;
    }
    if (m_item.cloudSource && m_cloudBytes.isEmpty()) {
        loadCloudImage(file);
        return;
    }
    decode(file, std::nullopt);
}

void SlideshowRegularImageView::decode(const std::filesystem::path& file, std::optional<int> longEdge)
{
    const QSizeF viewPixels = QSizeF(size()) * devicePixelRatioF();
    const ContentMode mode = contentModeFor(viewModel().settings().imageScaling);
    const double zoom = viewModel().zoomLevel();
    const std::optional<QByteArray> bytes = m_item.cloudSource ? std::optional(m_cloudBytes) : std::nullopt;
    const std::uint64_t serial = ++m_requestSerial;
    m_decode = services().decodes.request(
        this,
        [file, bytes, mode, viewPixels, zoom, longEdge]() -> std::optional<Decoded> {
            std::error_code error;
            // A file that cannot be read stores nothing: the picture shown stays.
            if (!bytes && !std::filesystem::is_regular_file(file, error))
                return std::nullopt;
            const platform::ImageSource source = bytes ? platform::ImageSource(*bytes, file) : platform::ImageSource(file);
            const auto header = platform::readImageHeader(source);
            const QSizeF upright = header ? QSizeF(header->displayedSize) : QSizeF();
            const int target = longEdge ? *longEdge : longEdgeToDecode(mode, viewPixels, upright, zoom);
            auto decoded = platform::decodeImage(source, target);
            if (!decoded || decoded->image.isNull()) {
                // A sharper decode that fails keeps the picture shown; a first one leaves none,
                // and the progress mark shows.
                return longEdge ? std::nullopt : std::optional(Decoded{});
            }
            const QSizeF natural = upright.isEmpty() ? QSizeF(decoded->image.size()) : upright;
            const bool cutShort = !longEdge && !bytes && !platform::imageDataComplete(file);
            return Decoded{std::move(decoded->image), natural, target, cutShort};
        },
        [this, file, serial](std::optional<Decoded> decoded) { apply(file, serial, std::move(decoded)); });
}

void SlideshowRegularImageView::loadCloudImage(const std::filesystem::path& file)
{
    QPointer<SlideshowRegularImageView> self(this);
    services().host->imageData(*m_item.cloudSource, [self, file](std::optional<std::string> bytes) {
        if (SlideshowRegularImageView* view = self.data(); view && bytes)
            view->cloudBytesArrived(file, QByteArray::fromStdString(*bytes));
    });
}

void SlideshowRegularImageView::cloudBytesArrived(const std::filesystem::path& file, QByteArray bytes)
{
    // Bytes for an item this view no longer shows are not wanted.
    if (file != m_item.url)
        return;
    m_cloudBytes = std::move(bytes);
    decode(file, std::nullopt);
}

void SlideshowRegularImageView::apply(const std::filesystem::path& file, std::uint64_t serial,
                                      std::optional<Decoded> decoded)
{
    if (serial == m_pendingSerial)
        m_pendingLongEdge = -1;
    // Only a result for the file this view still shows may reach the screen, and never over a
    // newer one.
    if (file != m_item.url || serial < m_shownSerial || !decoded)
        return;
    m_shownSerial = serial;
    m_cachedImage = decoded->image;
    m_filteredImage = QImage();
    m_naturalSize = decoded->image.isNull() ? QSizeF(0, 0) : decoded->naturalSize;
    m_decodedLongEdge = decoded->image.isNull() ? -1 : decoded->longEdge;
    prepareLayerPicture();
    if (m_previewLayer)
        m_previewLayer->setStaticFrame(m_cachedImage);
    update();
    emit pictureArrived();
    if (decoded->image.isNull() || decoded->cutShort) {
        // Only a first decode that failed comes back empty or cut short. A kiosk host then shows
        // the next item in its place, which may take this view away: nothing of it is touched after.
        services().undecodable.noteFailure(file);
        return;
    }
    // The zoom may have moved on while this was decoding.
    decodeAgainIfBlurred();
}

int SlideshowRegularImageView::neededLongEdge() const
{
    const QSizeF viewPixels = QSizeF(size()) * devicePixelRatioF();
    return longEdgeToDecode(contentModeFor(viewModel().settings().imageScaling), viewPixels, m_naturalSize,
                            viewModel().zoomLevel());
}

void SlideshowRegularImageView::decodeAgainIfBlurred()
{
    if (!m_started || m_item.mediaType == MediaType::video || m_cachedImage.isNull() || m_decodedLongEdge <= 0)
        return;
    if (m_item.cloudSource && m_cloudBytes.isEmpty())
        return;
    const int asked = m_pendingLongEdge >= 0 ? m_pendingLongEdge : m_decodedLongEdge;
    if (asked == 0)
        return;
    const int needed = neededLongEdge();
    // Only a clearly sharper picture is worth another decode; the file's own size always is.
    if (needed != 0 && needed * 10 <= asked * 11)
        return;
    decode(m_item.url, needed);
    m_pendingLongEdge = needed;
    m_pendingSerial = m_requestSerial;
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
    prepareLayerPicture();
}

void SlideshowRegularImageView::viewModelChanged()
{
    update();
    prepareLayerPicture();
    decodeAgainIfBlurred();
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

std::optional<StillPainting> SlideshowRegularImageView::stillPainting()
{
    if (m_previewLayer || m_cachedImage.isNull())
        return std::nullopt;
    StillPainting painting;
    painting.image = m_cachedImage;
    painting.filter = imageFilter();
    painting.viewSize = size();
    painting.devicePixelRatio = devicePixelRatioF();
    painting.hasOverlay = m_badge != nullptr;
    const ImageScalingMode scaling = viewModel().settings().imageScaling;
    if (scaling == ImageScalingMode::actualSize) {
        clampScrollPosition();
        const QRectF viewport = actualSizeViewport();
        auto& gestures = interaction().gestureState();
        const QSizeF zoomOffset = interaction().displayedZoomOffset();
        // The zoomed picture fills its scrollable frame, then moves by the pan offsets; the
        // scroll area clips it.
        painting.pictureRect = QRectF(viewport.topLeft() - m_scrollPosition
                                          + QPointF(gestures.imageOffset.width() + zoomOffset.width(),
                                                    gestures.imageOffset.height() + zoomOffset.height()),
                                      actualSizeContent());
        painting.clip = viewport;
        return painting;
    }
    painting.pictureRect = pictureRect();
    painting.transform = pictureTransform();
    if (scaling == ImageScalingMode::fillScreen)
        painting.clip = QRectF(rect());
    return painting;
}

LayerPicture SlideshowRegularImageView::finishLayerPicture(LayerPicture picture)
{
    if (m_badge && !picture.isNull()) {
        // The badge belongs to the picture: it moves with the photo.
        picture.image.setDevicePixelRatio(devicePixelRatioF());
        m_badge->render(&picture.image, (m_badge->pos() - picture.offset).toPoint(), QRegion(), QWidget::DrawChildren);
    }
    return picture;
}

void SlideshowRegularImageView::prepareLayerPicture()
{
    const std::optional<StillPainting> painting = stillPainting();
    if (!painting || (m_layerPicture && m_layerPicture->painting == *painting) || m_preparing == painting)
        return;
    m_preparing = painting;
    m_layerPictureTask = services().decodes.request(
        this, [made = *painting] { return makeLayerPicture(made); },
        [this, made = *painting](LayerPicture picture) {
            // A newer painting is on its way, or the picture was made at once meanwhile.
            if (m_preparing != made)
                return;
            m_preparing.reset();
            m_layerPicture = PreparedPicture{made, finishLayerPicture(std::move(picture))};
        });
}

bool SlideshowRegularImageView::hasLayerPicture()
{
    const std::optional<StillPainting> painting = stillPainting();
    return painting && m_layerPicture && m_layerPicture->painting == *painting;
}

LayerPicture SlideshowRegularImageView::layerPicture()
{
    const std::optional<StillPainting> painting = stillPainting();
    if (!painting)
        return {};
    if (m_layerPicture && m_layerPicture->painting == *painting)
        return m_layerPicture->picture;
    if (m_layerPicture && m_layerPicture->painting.isInPlaceOf(*painting)) {
        // A sharper decode arrived while the layer moves: the picture before it stands in, in
        // the same place, until the sharper one is made off this thread.
        prepareLayerPicture();
        return m_layerPicture->picture;
    }
    ++m_layerPicturesMadeOnDemand;
    m_layerPictureTask.drop();
    m_preparing.reset();
    m_layerPicture = PreparedPicture{*painting, finishLayerPicture(makeLayerPicture(*painting))};
    return m_layerPicture->picture;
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
        m_spinner.paint(painter, QRectF(rect()));
        return;
    }
    m_spinner.stop();
    if (m_filteredImage.isNull())
        m_filteredImage = applyingImageFilter(m_cachedImage, imageFilter());
    if (const auto painting = stillPainting())
        painting->paint(painter, m_filteredImage);
}

void SlideshowRegularImageView::resizeEvent(QResizeEvent* event)
{
    SlideshowItemView::resizeEvent(event);
    if (m_previewLayer)
        m_previewLayer->setGeometry(rect());
    if (m_badge)
        m_badge->setGeometry(rect());
    prepareLayerPicture();
    // A layer that grew past what its photo was decoded for decodes it again.
    decodeAgainIfBlurred();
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
