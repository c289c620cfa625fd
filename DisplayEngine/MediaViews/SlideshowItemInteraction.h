#pragma once

#include "DisplayEngine/Core/ImageItem.h"
#include "DisplayEngine/MediaViews/SlideshowGestureState.h"
#include "DisplayEngine/Playback/AnimationRecord.h"

#include "Platform/Scheduler.h"

#include <QPointF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

namespace engine {

class SlideshowViewModel;

// The pointer handling every slideshow item view shares: clicks on the sides step through
// the slideshow (through the view model's manager, so linked screens follow), Alt-click and double click
// zoom, drags pan a zoomed photo, pinches and Alt + wheel zoom within limits, and the pause
// bookkeeping of the host's context menu and tag sheets.
class SlideshowItemInteraction {
public:
    enum class Step { previous, next };
    using Navigator = std::function<void(Step)>;

    static constexpr double maximumZoomLevel = 5.0;
    static constexpr double clickSlop = 5.0;
    static constexpr double zoomSettleSeconds = 0.5;
    static constexpr double smartZoomSeconds = 0.25;

    // Its timers and easing run on `scheduler`, which outlives it.
    SlideshowItemInteraction(SlideshowViewModel& viewModel, std::shared_ptr<SlideshowGestureState> gestureState,
                             double minimumZoomLevel, platform::Scheduler& scheduler);
    ~SlideshowItemInteraction();

    // The view's size, for side clicks and the double-click zoom.
    void setSize(QSizeF size) { m_size = size; }
    // Called on every frame while a smart zoom eases, so the view repaints.
    void setAnimationFrameHandler(std::function<void()> handler) { m_animationFrame = std::move(handler); }
    // The view model's zoom and offset are set at once; the picture eases to them.
    double displayedZoomLevel() const;
    QSizeF displayedZoomOffset() const;
    // Steps go to the view model's manager unless a test listens instead.
    void setNavigator(Navigator navigator) { m_navigator = std::move(navigator); }

    void handleClick(QPointF translation, QPointF location, bool zoomModifierHeld);
    void handleImageSideClick(double x, double width);
    void zoomImage(QPointF toward, QSizeF size);
    void handleDragChanged(QPointF translation);
    void handleDragEnded();
    void handleMagnificationChanged(double scale);
    void handleMagnificationEnded();
    void handleScrollPan(double deltaX, double deltaY);
    void handleScrollZoom(double step);
    void handleImageDoubleClick();

    // Context menu and tag sheets.
    void handleContextMenuAction();
    void endTagInteraction();
    std::optional<ImageItem>& showNewTagForImage() { return m_showNewTagForImage; }
    bool& showTagManagementFromContext() { return m_showTagManagementFromContext; }
    bool pausedForTagInteraction() const { return m_pausedForTagInteraction; }

    SlideshowGestureState& gestureState() { return *m_gestureState; }
    double minimumZoomLevel() const { return m_minimumZoomLevel; }

private:
    void revealControls();
    platform::MonotonicTime now() const;
    // Less than half a second since the last zoom change.
    bool zoomSettling() const;
    // The eased fraction of the running smart zoom, or nothing when the view model's values
    // are to be drawn as they are (none running, finished, or overtaken by another change).
    std::optional<double> zoomEasingFraction() const;

    struct ZoomEasing {
        AnimationRecord progress;
        double fromZoom = 1;
        double toZoom = 1;
        QSizeF fromOffset;
        QSizeF toOffset;
    };

    SlideshowViewModel& m_viewModel;
    std::shared_ptr<SlideshowGestureState> m_gestureState;
    double m_minimumZoomLevel;
    platform::Scheduler& m_scheduler;
    QSizeF m_size{0, 0};
    Navigator m_navigator;
    bool m_pausedForTagInteraction = false;
    std::optional<ImageItem> m_showNewTagForImage;
    bool m_showTagManagementFromContext = false;
    std::unique_ptr<platform::Timer> m_contextMenuResume;
    std::optional<ZoomEasing> m_zoomEasing;
    std::unique_ptr<platform::Timer> m_zoomEasingFrames;
    std::function<void()> m_animationFrame;
};

} // namespace engine
