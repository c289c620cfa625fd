#pragma once

#include "DisplayEngine/Core/VideoPreviewMode.h"
#include "DisplayEngine/MediaViews/ProgressSpinner.h"
#include "DisplayEngine/MediaViews/SlideshowItemView.h"
#include "DisplayEngine/MediaViews/SlideshowVideoPreviewLayer.h"
#include "DisplayEngine/MediaViews/StillPainting.h"
#include "DisplayEngine/MediaViews/VideoOverlayBadge.h"

#include "Platform/NotificationCenter.h"

#include <QImage>
#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace engine {

// One slideshow item that is not an animated image: a photo, a Live Photo (its still) or a
// video (its poster, or a muted loop, with a badge). The picture is decoded off the main
// thread at the size it is shown at and drawn in the settings' scaling mode, zoomed and moved
// as the view model says. Zoomed in, it is decoded again at the zoomed size (up to the
// file's own), and the picture shown stays until the sharper one is there.
class SlideshowRegularImageView final : public SlideshowItemView {
    Q_OBJECT

public:
    static constexpr const char* videoPreviewModeKey = engine::videoPreviewModeKey;
    static constexpr const char* videoPreviewLoopSecondsKey = engine::videoPreviewLoopSecondsKey;
    static constexpr int posterSize = 1024;

    SlideshowRegularImageView(ImageItem item, SlideshowViewModel& viewModel,
                              std::shared_ptr<SlideshowGestureState> gestureState, double minimumZoomLevel,
                              TagManager* tagManager, ItemViewServices services, QWidget* parent = nullptr);
    ~SlideshowRegularImageView() override;

    // Shows another item in this view; a new file starts a load.
    void setImageItem(const ImageItem& item);
    void startLoading(const std::filesystem::path& file);

    const QImage& cachedImage() const { return m_cachedImage; }
    // The picture's own size in points (its upright pixel size), whatever size it was decoded at.
    QSizeF naturalSize() const { return m_naturalSize; }
    // Where the picture is drawn before zoom and pan.
    QRectF pictureRect() const;
    QTransform pictureTransform() const;
    // At actual size the picture sits in a scroll area as large as the zoomed picture but no
    // larger than the view, centred; the wheel scrolls it when the picture overflows.
    QRectF actualSizeViewport() const;
    QPointF scrollPosition() const { return m_scrollPosition; }
    SlideshowVideoPreviewLayer* videoPreviewLayer() const { return m_previewLayer; }
    // What the view paints, as values; none while it has no still picture of its own to show
    // (still loading, or a video playing its loop).
    std::optional<StillPainting> stillPainting();
    // The view's picture as its layer draws it while moving. It is made ahead, off the main
    // thread, whenever what the view paints changes, so that the first frame of a transition
    // finds it ready. While a sharper decode's picture is being made, the one before it serves;
    // asked for in a new place before it is ready (a zoom during a transition), it is made at once.
    LayerPicture layerPicture();
    // Whether the layer picture of what the view paints now is ready.
    bool hasLayerPicture();
    // Layer pictures made at once on the main thread because none was ready (tests, benchmarks).
    int layerPicturesMadeOnDemand() const { return m_layerPicturesMadeOnDemand; }
    VideoOverlayBadge* badge() const { return m_badge; }
    // Whether a decode it asked for came back (with a picture, or none where the file could not
    // be decoded).
    bool pictureHasArrived() const { return m_shownSerial != 0; }

signals:
    // A decode of what it shows came back and is shown.
    void pictureArrived();

protected:
    void viewModelChanged() override;
    void imageFilterChanged() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Decoded {
        QImage image;
        QSizeF naturalSize;
        int longEdge = 0; // what was asked for; 0 is the file's own size
        bool cutShort = false; // the file ends before its data does (drawn grey where it is missing)
    };
    void frameRerolled(const nlohmann::json& userInfo);
    void videoPreviewSettingsChanged();
    // Decodes the file (or the bytes fetched for a cloud item) at longEdge, or at the size it
    // is shown at when none is given.
    void decode(const std::filesystem::path& file, std::optional<int> longEdge);
    void apply(const std::filesystem::path& file, std::uint64_t serial, std::optional<Decoded> decoded);
    void loadCloudImage(const std::filesystem::path& file);
    void cloudBytesArrived(const std::filesystem::path& file, QByteArray bytes);
    void rebuildChildren();
    // The long edge the picture covers on screen at the zoom asked for; 0 when that reaches
    // the file's own size.
    int neededLongEdge() const;
    void decodeAgainIfBlurred();
    QSizeF actualSizeContent() const;
    // Scrolls the actual-size area by a wheel movement; false when it cannot move that way.
    bool scrollActualSize(QPointF delta);
    void clampScrollPosition();
    void prepareLayerPicture();
    // The picture made for a painting, with what the view draws over the photo.
    LayerPicture finishLayerPicture(LayerPicture picture);

    std::optional<VideoPreviewMode> m_previewMode;
    double m_loopSeconds = 4.0;
    QImage m_cachedImage;
    // The cached image as the display filter shows it; made when first painted.
    QImage m_filteredImage;
    QSizeF m_naturalSize{0, 0};
    QPointF m_scrollPosition{0, 0};
    // The current cloud item's bytes, kept for sharper decodes.
    QByteArray m_cloudBytes;
    // The latest decode this view asked for; a newer one drops it if it has not started.
    platform::TaskRequest m_decode;
    std::uint64_t m_requestSerial = 0;
    std::uint64_t m_shownSerial = 0;
    // What the picture shown was decoded for (0: its own size; -1: nothing shown), and what a
    // sharper decode on its way asks for (-1: none).
    int m_decodedLongEdge = -1;
    int m_pendingLongEdge = -1;
    std::uint64_t m_pendingSerial = 0;
    bool m_started = false;
    struct PreparedPicture {
        StillPainting painting;
        LayerPicture picture;
    };
    std::optional<PreparedPicture> m_layerPicture;
    std::optional<StillPainting> m_preparing; // the painting a layer picture is being made for
    platform::TaskRequest m_layerPictureTask;
    int m_layerPicturesMadeOnDemand = 0;
    ProgressSpinner m_spinner{*this, services().scheduler};
    QPointer<SlideshowVideoPreviewLayer> m_previewLayer;
    QPointer<VideoOverlayBadge> m_badge;
    QString m_badgeGlyph;
    platform::NotificationCenter::Observation m_rerolled;
};

} // namespace engine
