#pragma once

#include "DisplayEngine/Core/ImageFilter.h"
#include "DisplayEngine/MediaViews/AnimatedFrameDecoder.h"
#include "DisplayEngine/MediaViews/ContentGeometry.h"
#include "DisplayEngine/MediaViews/FramesAtDrawnSize.h"
#include "Platform/Tasks.h"
#include "DisplayEngine/MediaViews/ScrollRouting.h"

#include "Platform/Scheduler.h"

#include <QWidget>

#include <filesystem>
#include <memory>
#include <vector>

namespace engine {

// Plays an animated image file: frames are decoded off the main thread at the size they are
// shown at, then changed on a timer owned by the view. Zoom and pan act as a transform of
// the picture; the wheel is routed to the host's callbacks. The variants below differ in
// how they size, time and reload the picture.
class AnimatedImageView : public QWidget {
    Q_OBJECT

public:
    struct Behaviour {
        // What the host's "fill" means for this view.
        ContentMode fillMeans = ContentMode::fill;
        // Whether GIF delays count or every non-WebP frame shows for 0.1 s.
        bool webPDelaysOnly = false;
        // Blank while a new file loads, instead of keeping the previous picture.
        bool blankWhileLoading = false;
        // A file that gives no frames clears the picture instead of keeping it.
        bool clearWhenUndecodable = false;
    };

    // Its frames change on `scheduler` and decode on `decodes`; both outlive it.
    AnimatedImageView(Behaviour behaviour, platform::Scheduler& scheduler, platform::ThreadTaskQueue& decodes,
                      QWidget* parent = nullptr);
    ~AnimatedImageView() override;

    const std::filesystem::path& url() const { return m_url; }
    // A different file starts a load; the same file never reloads.
    void setUrl(const std::filesystem::path& file);
    // Starts the load that waits for the view's size, for a view sized while hidden (it has its
    // resize event only when it shows).
    void loadAtSize();
    ContentMode contentMode() const { return m_contentMode; }
    // fit, fill or actualSize, as the host names them.
    void setContentMode(ContentMode mode);
    double zoomLevel() const { return m_zoomLevel; }
    void setZoomLevel(double zoomLevel);
    QSizeF offset() const { return m_offset; }
    void setOffset(const QSizeF& offset);
    void setScrollHandling(ScrollHandling handling) { m_scrollHandling = std::move(handling); }
    const ScrollHandling& scrollHandling() const { return m_scrollHandling; }
    // Thumbnails animate only while visible; the full views always animate.
    void setAnimating(bool animating);
    bool isAnimating() const { return m_animating; }
    bool isLoading() const { return m_loading; }
    // Where its frames are made at the size they are drawn from now on (the decodes' workers until
    // then); it outlives the view.
    void makeFramesOn(platform::ThreadTaskQueue& frames) { m_frameMaking = &frames; }
    // The frames held made at the size they are drawn (tests).
    std::size_t framesMadeAtDrawnSize() const { return m_drawn.framesHeld(); }
    // Changes the rendering only; each frame is filtered once, when first shown.
    void setImageFilter(ImageFilter filter);
    ImageFilter imageFilter() const { return m_imageFilter; }

    bool hasPicture() const { return !m_frames.empty(); }
    std::size_t frameCount() const { return m_frames.size(); }
    std::size_t currentFrameIndex() const { return m_frameIndex; }
    const AnimationTimeline& timeline() const { return m_timeline; }
    // The first frame's stored size, used as the picture's size in points.
    QSize imageSize() const { return m_imageSize; }
    // Where the picture is drawn before zoom and pan.
    QRectF pictureRect() const;
    QTransform pictureTransform() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ContentMode effectiveMode() const;
    void startLoad();
    void apply(const std::filesystem::path& file, bool readable, std::optional<DecodedAnimation> animation);
    void scheduleNextFrame();

    Behaviour m_behaviour;
    platform::Scheduler& m_scheduler;
    platform::ThreadTaskQueue& m_decodes;
    platform::ThreadTaskQueue* m_frameMaking;
    std::filesystem::path m_url;
    std::filesystem::path m_loadedUrl;
    bool m_loadPending = false;
    bool m_hasHadSize = false; // a resize event came: its size is the one it is shown at
    bool m_loading = false;
    // The latest decode asked for; a newer one drops it if it has not started.
    platform::TaskRequest m_decode;
    double m_decodedForLongEdge = 0;
    ContentMode m_contentMode = ContentMode::fit;
    double m_zoomLevel = 1;
    QSizeF m_offset{0, 0};
    ScrollHandling m_scrollHandling;
    bool m_animating = true;

    std::vector<QImage> m_frames;
    std::vector<QImage> m_filteredFrames;
    // The frames made at the pixels they are drawn at, through the filter.
    FramesAtDrawnSize m_drawn;
    ImageFilter m_imageFilter = ImageFilter::none;
    AnimationTimeline m_timeline;
    QSize m_imageSize;
    std::size_t m_frameIndex = 0;
    std::unique_ptr<platform::Timer> m_frameTimer;
    std::unique_ptr<platform::Timer> m_retiredFrameTimer;
};

// A GIF in a slideshow layer: "fill" shrinks a larger picture to fit and keeps a smaller one
// at its own size.
class AnimatedGIFView final : public AnimatedImageView {
    Q_OBJECT
public:
    AnimatedGIFView(platform::Scheduler& scheduler, platform::ThreadTaskQueue& decodes, QWidget* parent = nullptr);
};

// An animated WebP (or any multi-frame image) in a slideshow layer, filling for "fill".
class AnimatedWebPView final : public AnimatedImageView {
    Q_OBJECT
public:
    AnimatedWebPView(platform::Scheduler& scheduler, platform::ThreadTaskQueue& decodes, QWidget* parent = nullptr);
};

// A GIF thumbnail: fitted, never enlarged, animating only while visible.
class AnimatedThumbnailView final : public AnimatedImageView {
    Q_OBJECT
public:
    AnimatedThumbnailView(platform::Scheduler& scheduler, platform::ThreadTaskQueue& decodes,
                          QWidget* parent = nullptr);
    void setVisibleInHost(bool isVisible) { setAnimating(isVisible); }
};

// A WebP thumbnail: fitted (a small picture is enlarged), blank while loading, animating
// only while visible; only WebP delays count.
class AnimatedWebPThumbnailView final : public AnimatedImageView {
    Q_OBJECT
public:
    AnimatedWebPThumbnailView(platform::Scheduler& scheduler, platform::ThreadTaskQueue& decodes,
                              QWidget* parent = nullptr);
    void setVisibleInHost(bool isVisible) { setAnimating(isVisible); }
};

} // namespace engine
