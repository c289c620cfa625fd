#pragma once

#include "DisplayEngine/Core/ImageItem.h"
#include "DisplayEngine/MediaViews/ItemViewServices.h"
#include "DisplayEngine/MediaViews/SlideshowGestureState.h"
#include "DisplayEngine/Screen/MovingLayer.h"
#include "DisplayEngine/Screen/PhotoLayerEffect.h"
#include "Platform/Scheduler.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace engine {

class CollageHeartbeats;
class CpuLayerView;
class GpuLayerView;
class LayerBands;
class LookAheadSchedule;
class SlideshowItemView;
class SlideshowViewModel;
class TagManager;

// The two photo layers of a slideshow in its standard mode: one item view per layer, of its
// item's kind, moved frame by frame along the view model's animation
// records (progress and drift are interpolated on the clock at every frame, never stepped).
// The incoming layer is drawn above the outgoing one.
//
// The two photos this window shows next are decoded ahead in hidden views, so that each is
// ready when its transition starts: a 24-megapixel HEIC takes seconds to decode, longer than
// what is left of one slide once the previous transition has run. Where screens avoid each
// other's photos, those are the ones the other screens leave to it. They start once no window
// of the process runs a transition and every window shows its first photo (see
// LookAheadSchedule), or halfway to this window's next step at the latest, and none starts
// before the layers are shown at their window's size.
//
// One thread paints every window, and each paint first waits for the X server to have taken the
// frame sent before it: windows that step together keep their frames a third of a frame apart
// (see CollageHeartbeats), so that the server takes one window's frame while the next is drawn,
// instead of all of them falling in one run of paints that waits for the server between each.
class SlideshowPhotoLayers final : public QWidget {
    Q_OBJECT
public:
    enum class Layer { primary, secondary };
    static constexpr double framesPerSecond = 60;
    static constexpr int photosDecodedAhead = 2;

    // Its frames are timed on the services' scheduler, apart from the other windows' through
    // `frames`, and its item views are handed the services.
    SlideshowPhotoLayers(SlideshowViewModel& viewModel, std::shared_ptr<SlideshowGestureState> gestureState,
                         TagManager* tagManager, ItemViewServices services, LookAheadSchedule& lookAhead,
                         LayerBands& bands, CollageHeartbeats& frames, QWidget* parent = nullptr);
    ~SlideshowPhotoLayers() override;

    SlideshowItemView* itemView(Layer layer) const;
    PhotoLayerEffect::Motion motion(Layer layer) const;
    bool isIncoming(Layer layer) const;
    bool isAnimating() const { return m_frameTimer != nullptr; }
    // Whether the graphics processor draws the moving layers now (see GpuLayerView::isChosen).
    bool isDrawnOnGpu() const;
    // Whether the processor draws the moving layers now, with the background, in one pass (see
    // CpuLayerView): where the graphics processor does not.
    bool isDrawnInOnePass() const;
    // The hidden view decoding the photo `ahead` steps after the current one, if any.
    SlideshowItemView* prefetchedView(int ahead = 1) const;

    // Brings both layers up to date with the view model at the clock's present time.
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct LayerSlot {
        QPointer<SlideshowItemView> view;
        QPointer<PhotoLayerEffect> effect;
    };
    LayerSlot& slot(Layer layer) { return layer == Layer::primary ? m_primary : m_secondary; }
    const LayerSlot& slot(Layer layer) const { return layer == Layer::primary ? m_primary : m_secondary; }
    // The layers on screen, the outgoing first, and as moving layers with the pictures made
    // ahead (false while a layer has no such picture). Held in place: a frame allocates nothing.
    struct ShownLayer {
        SlideshowItemView* view;
        PhotoLayerEffect* effect;
    };
    struct ShownLayers {
        std::array<ShownLayer, 2> layers{};
        std::size_t count = 0;
        const ShownLayer* begin() const { return layers.data(); }
        const ShownLayer* end() const { return layers.data() + count; }
    };
    ShownLayers shownLayers() const;
    bool movingLayers(const ShownLayers& shown, std::vector<MovingLayer>& layers) const;
    void syncLayer(Layer layer, const std::optional<ImageItem>& item);
    SlideshowItemView* makeView(const ImageItem& item, AnimationType kind, const ItemViewServices& services);
    void applyMotion();
    void updateFrameTimer();
    void prefetchNext();
    // Tells the schedule whether this window's transition runs, and starts the longest wait for
    // the others' once this window's photo is in place.
    void noteMoving();
    // Tells the schedule whether this window still waits for the picture of its first photo.
    void noteFirstPhoto();
    // Whether the photos ahead wait for a step under way to end before their decodes.
    bool holdsLookAhead() const;
    bool isOnScreen(const QUuid& id) const;
    // Hands the moving layers to the graphics processor or the processor's one pass, or back to
    // the effects when neither can draw them all (a layer without a picture made ahead: an
    // animation, a video, a photo still loading).
    void routeMovingLayers();

    SlideshowViewModel& m_viewModel;
    std::shared_ptr<SlideshowGestureState> m_gestureState;
    QPointer<TagManager> m_tagManager;
    ItemViewServices m_services;
    LookAheadSchedule& m_lookAhead;
    LayerBands& m_bands;
    CollageHeartbeats& m_frames;
    ItemViewServices m_lookAheadServices; // for the views decoding ahead: the schedule's workers
    QUuid m_settledOn; // the photo this window last had in place after its step
    std::unique_ptr<platform::Timer> m_holdTimer;
    bool m_holdOver = false; // the photo after next no longer waits for other windows
    bool m_firstPhotoShown = false;
    QPointer<SlideshowItemView> m_firstPhoto; // the view of the first photo, while it decodes
    QMetaObject::Connection m_firstPhotoArrival;
    LayerSlot m_primary;
    LayerSlot m_secondary;
    std::vector<QPointer<SlideshowItemView>> m_prefetched;
    std::vector<MovingLayer> m_routed; // kept for its room; empty between frames
    std::unique_ptr<platform::Timer> m_frameTimer;
    QPointer<GpuLayerView> m_gpuView; // none where the processor draws moving layers
    CpuLayerView* m_cpuView = nullptr;
};

} // namespace engine
