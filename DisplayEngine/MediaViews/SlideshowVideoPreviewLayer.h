#pragma once

#include "DisplayEngine/Core/ImageFilter.h"
#include "DisplayEngine/Core/ImageItem.h"
#include "DisplayEngine/Core/VideoPreviewMode.h"
#include "DisplayEngine/MediaViews/MacVideoPreviewLoopController.h"
#include "DisplayEngine/MediaViews/ProgressSpinner.h"

#include <QImage>
#include <QWidget>

namespace engine {

// The area of a video item: its poster fitted inside (or a progress mark while there is
// none), with the muted loop laid over it always (animatedLoop) or while the pointer rests
// on it (hoverToPreview).
class SlideshowVideoPreviewLayer final : public QWidget {
    Q_OBJECT

public:
    // Its loop and its progress mark run on `scheduler`, which outlives it; the loop's window is
    // drawn from `random`.
    SlideshowVideoPreviewLayer(ImageItem item, VideoPreviewMode mode, double loopSeconds, platform::Scheduler& scheduler,
                               UniformRandom random, QWidget* parent = nullptr);
    ~SlideshowVideoPreviewLayer() override;

    const ImageItem& imageItem() const { return m_item; }
    // Another file stops the loop, forgets the hover and, in animatedLoop mode, starts again.
    void setImageItem(const ImageItem& item);
    void setStaticFrame(const QImage& frame);
    VideoPreviewMode mode() const { return m_mode; }
    void setMode(VideoPreviewMode mode);
    double loopSeconds() const { return m_loopSeconds; }
    // Takes effect at the next start.
    void setLoopSeconds(double seconds) { m_loopSeconds = seconds; }
    void setImageFilter(ImageFilter filter);

    bool isHovering() const { return m_hovering; }
    bool isShowingPlayer() const;
    MacVideoPreviewLoopController& loopController() { return m_loop; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void startLoop();
    void setHovering(bool hovering);

    ImageItem m_item;
    VideoPreviewMode m_mode;
    double m_loopSeconds;
    QImage m_staticFrame;
    bool m_hovering = false;
    ImageFilter m_imageFilter = ImageFilter::none;
    MacVideoPreviewLoopController m_loop;
    ProgressSpinner m_spinner;
};

} // namespace engine
