#include "DisplayEngine/Screen/SlideshowPhotoLayers.h"

#include "DisplayEngine/Collage/CollageHeartbeats.h"
#include "DisplayEngine/Core/TagManager.h"
#include "DisplayEngine/MediaViews/SlideshowAnimatedItemView.h"
#include "DisplayEngine/MediaViews/SlideshowRegularImageView.h"
#include "DisplayEngine/Screen/AnimationFrames.h"
#include "DisplayEngine/Screen/CpuLayerView.h"
#include "DisplayEngine/Screen/GpuLayerView.h"
#include "DisplayEngine/Screen/LookAheadSchedule.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"

#include <QCoreApplication>
#include <QResizeEvent>

#include <algorithm>
#include <span>

namespace engine {

namespace {
using Field = SlideshowViewModel::Field;

bool isRunning(const std::optional<AnimationRecord>& record, platform::MonotonicTime now)
{
    return record && now < AnimationFrames::end(*record);
}

AnimationType kindOf(const SlideshowItemView* view)
{
    if (dynamic_cast<const SlideshowGIFView*>(view))
        return AnimationType::gif;
    if (dynamic_cast<const SlideshowWebPView*>(view))
        return AnimationType::webp;
    return AnimationType::none;
}

} // namespace

SlideshowPhotoLayers::SlideshowPhotoLayers(SlideshowViewModel& viewModel,
                                           std::shared_ptr<SlideshowGestureState> gestureState, TagManager* tagManager,
                                           ItemViewServices services, LookAheadSchedule& lookAhead, LayerBands& bands,
                                           CollageHeartbeats& frames, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_gestureState(std::move(gestureState)), m_tagManager(tagManager),
      m_services(std::move(services)), m_lookAhead(lookAhead), m_bands(bands), m_frames(frames),
      m_lookAheadServices{m_services.scheduler, m_services.host,          m_services.undecodable,
                          m_services.posters,   m_lookAhead.decodes(), m_services.notifications,
                          m_services.store,     m_services.random}
{
    connect(&m_lookAhead, &LookAheadSchedule::settled, this, [this] { prefetchNext(); });
    connect(&m_viewModel, &SlideshowViewModel::changed, this, [this](Field field) {
        if (field == Field::currentIndex || field == Field::images)
            refresh();
    });
    // The layers draw no opacity of their own: each is set with the image it belongs to.
    connect(&m_viewModel, &SlideshowViewModel::transitionChanged, this, [this](TransitionField field) {
        if (field != TransitionField::primaryOpacity && field != TransitionField::secondaryOpacity)
            refresh();
    });
    m_cpuView = new CpuLayerView(
        m_bands,
        [this](std::vector<MovingLayer>& layers) {
            if (!movingLayers(shownLayers(), layers))
                layers.clear();
        },
        this);
    m_cpuView->setGeometry(rect());
    m_cpuView->hide();
    if (GpuLayerView::isChosen()) {
        // Made with the layers, before their window shows: a window that gains an OpenGL
        // surface once shown is made again.
        auto* gpu = new GpuLayerView(this);
        gpu->setGeometry(rect());
        gpu->hide();
        m_gpuView = gpu;
    }
    refresh();
}

SlideshowPhotoLayers::~SlideshowPhotoLayers()
{
    disconnect(&m_lookAhead, nullptr, this, nullptr);
    m_lookAhead.setMoving(this, false);
    m_lookAhead.setAwaitingFirstPhoto(this, false);
}

bool SlideshowPhotoLayers::isDrawnOnGpu() const
{
    const GpuLayerView* gpu = m_gpuView.data();
    return gpu != nullptr && gpu->isVisibleTo(this);
}

bool SlideshowPhotoLayers::isDrawnInOnePass() const { return m_cpuView->isVisibleTo(this); }

SlideshowItemView* SlideshowPhotoLayers::itemView(Layer layer) const { return slot(layer).view; }

PhotoLayerEffect::Motion SlideshowPhotoLayers::motion(Layer layer) const
{
    const PhotoLayerEffect* effect = slot(layer).effect;
    return effect ? effect->motion() : PhotoLayerEffect::Motion{};
}

bool SlideshowPhotoLayers::isIncoming(Layer layer) const
{
    return (layer == Layer::primary) == m_viewModel.isPrimaryLayerActive();
}

void SlideshowPhotoLayers::refresh()
{
    syncLayer(Layer::primary, m_viewModel.primaryImage());
    syncLayer(Layer::secondary, m_viewModel.secondaryImage());
    applyMotion();
    updateFrameTimer();
    noteFirstPhoto();
    noteMoving();
    prefetchNext();
}

void SlideshowPhotoLayers::noteFirstPhoto()
{
    if (m_firstPhotoShown)
        return;
    const ImageItem* current = m_viewModel.currentItem();
    SlideshowItemView* shown = nullptr;
    for (const Layer layer : {Layer::primary, Layer::secondary}) {
        if (SlideshowItemView* view = slot(layer).view; view && current && view->imageItem().id == current->id)
            shown = view;
    }
    auto* still = qobject_cast<SlideshowRegularImageView*>(shown);
    // An animation shows its first frame at once; a window with nothing to show holds nothing.
    if (shown && (!still || still->pictureHasArrived())) {
        m_firstPhotoShown = true;
        disconnect(m_firstPhotoArrival);
        m_firstPhoto = nullptr;
        m_lookAhead.setAwaitingFirstPhoto(this, false);
        return;
    }
    m_lookAhead.setAwaitingFirstPhoto(this, still != nullptr);
    if (!still || m_firstPhoto == still)
        return;
    disconnect(m_firstPhotoArrival);
    m_firstPhoto = still;
    m_firstPhotoArrival = connect(still, &SlideshowRegularImageView::pictureArrived, this, [this] {
        noteFirstPhoto();
        prefetchNext();
    });
}

void SlideshowPhotoLayers::noteMoving()
{
    const bool moving = m_viewModel.isTransitioning();
    m_lookAhead.setMoving(this, moving);
    const ImageItem* current = m_viewModel.currentItem();
    if (moving || !current || !isOnScreen(current->id) || current->id == m_settledOn)
        return;
    // Windows stepping in turn, or on timers of their own, may leave no moment without a
    // transition: the photos ahead then wait until halfway to this window's next step, which
    // still leaves the next one half of what remains of the interval.
    m_settledOn = current->id;
    m_holdOver = false;
    const double wait = std::max(0.0, (m_viewModel.slideDuration() - m_viewModel.settings().transitionDuration) / 2);
    m_holdTimer = m_services.scheduler.schedule(platform::Seconds(wait), platform::Repeat::once, [this] {
        m_holdOver = true;
        prefetchNext();
    });
}

void SlideshowPhotoLayers::syncLayer(Layer layer, const std::optional<ImageItem>& item)
{
    auto& current = slot(layer);
    SlideshowItemView* existing = current.view;
    // The item on screen is shown in a view of its kind. A layer keeps the view it has for any
    // other item (the one a step leaves, until the step takes it away): made again in another
    // kind, it would decode its item once more, beside every window's frames, for nothing.
    const ImageItem* onScreen = m_viewModel.currentItem();
    const bool isOnScreenItem = item && onScreen && onScreen->id == item->id;
    const AnimationType wanted = isOnScreenItem ? m_viewModel.currentAnimationType()
                                                : (item ? item->animationType : AnimationType::none);
    if (existing && item && existing->imageItem().id == item->id && (!isOnScreenItem || kindOf(existing) == wanted))
        return;
    if (existing) {
        // The view may be inside its own event handler (a click that stepped the slideshow).
        existing->hide();
        existing->deleteLater();
        current.view = nullptr;
    }
    if (!item)
        return;
    SlideshowItemView* view = nullptr;
    for (auto& ahead : m_prefetched) {
        if (SlideshowItemView* candidate = ahead;
            candidate && candidate->imageItem().id == item->id && kindOf(candidate) == wanted) {
            view = candidate;
            ahead = nullptr;
            break;
        }
    }
    if (!view)
        view = makeView(*item, wanted, m_services);
    if (auto* animated = qobject_cast<SlideshowAnimatedItemView*>(view)) {
        animated->player().makeFramesOn(m_lookAhead.playingFrames());
        animated->play();
    }
    auto* effect = new PhotoLayerEffect(m_bands, view);
    if (auto* still = qobject_cast<SlideshowRegularImageView*>(view))
        effect->setPictureSource([still] { return still->layerPicture(); },
                                 [still] { return still->cachedImage().isNull() && !still->videoPreviewLayer(); });
    view->setGraphicsEffect(effect);
    view->setGeometry(rect());
    view->show();
    current = {view, effect};
}

SlideshowItemView* SlideshowPhotoLayers::makeView(const ImageItem& item, AnimationType kind,
                                                  const ItemViewServices& services)
{
    const double minimumZoom = m_viewModel.minimumZoomLevel();
    switch (kind) {
    case AnimationType::gif:
        return new SlideshowGIFView(item, m_viewModel, m_gestureState, minimumZoom, m_tagManager, services, this);
    case AnimationType::webp:
        return new SlideshowWebPView(item, m_viewModel, m_gestureState, minimumZoom, m_tagManager, services, this);
    case AnimationType::none:
        break;
    }
    return new SlideshowRegularImageView(item, m_viewModel, m_gestureState, minimumZoom, m_tagManager, services, this);
}

void SlideshowPhotoLayers::applyMotion()
{
    const TransitionMotion transition = m_viewModel.transitionMotionAt(m_services.scheduler.monotonicClock().now());
    const QSizeF area(size());
    SlideshowItemView* incoming = nullptr;
    SlideshowItemView* outgoing = nullptr;
    for (const Layer layer : {Layer::secondary, Layer::primary}) {
        SlideshowItemView* view = slot(layer).view;
        PhotoLayerEffect* effect = slot(layer).effect;
        if (!view || !effect)
            continue;
        const MotionLayer role = isIncoming(layer) ? MotionLayer::incoming : MotionLayer::outgoing;
        effect->setMotion({transition.scale(role), transition.offset(role, area), transition.rotation(role),
                           transition.opacity(role)});
        // Only the incoming photo takes the pointer.
        view->setAttribute(Qt::WA_TransparentForMouseEvents, role == MotionLayer::outgoing);
        (role == MotionLayer::incoming ? incoming : outgoing) = view;
    }
    // Only restacked when out of order: a raise repaints all the photo covers, and the one pass
    // above both would be raised again over it at every frame.
    if (incoming && outgoing)
        outgoing->stackUnder(incoming);
    routeMovingLayers();
}

SlideshowPhotoLayers::ShownLayers SlideshowPhotoLayers::shownLayers() const
{
    ShownLayers shown;
    // The outgoing layer first: the incoming one is drawn over it.
    const Layer incoming = isIncoming(Layer::primary) ? Layer::primary : Layer::secondary;
    const Layer outgoing = incoming == Layer::primary ? Layer::secondary : Layer::primary;
    for (const Layer layer : {outgoing, incoming}) {
        SlideshowItemView* view = slot(layer).view;
        PhotoLayerEffect* effect = slot(layer).effect;
        if (view && effect && !view->isHidden())
            shown.layers[shown.count++] = {view, effect};
    }
    return shown;
}

bool SlideshowPhotoLayers::movingLayers(const ShownLayers& shown, std::vector<MovingLayer>& layers) const
{
    layers.clear();
    for (const ShownLayer& layer : shown) {
        const PhotoLayerEffect::Motion& motion = layer.effect->motion();
        if (motion.opacity <= 0)
            continue;
        auto* still = qobject_cast<SlideshowRegularImageView*>(layer.view);
        const LayerPicture picture = still ? still->layerPicture() : LayerPicture{};
        if (picture.isNull())
            return false;
        layers.push_back({picture.image, picture.offset, PhotoLayerEffect::transform(motion, QSizeF(size())),
                          motion.opacity});
    }
    return true;
}

void SlideshowPhotoLayers::routeMovingLayers()
{
    const ShownLayers shown = shownLayers();
    const bool moving = std::any_of(shown.begin(), shown.end(),
                                    [](const ShownLayer& layer) { return !layer.effect->motion().isIdentity(); });
    const bool drawable = moving && movingLayers(shown, m_routed);
    for (const ShownLayer& layer : shown)
        layer.effect->setDrawnElsewhere(drawable);
    GpuLayerView* gpu = m_gpuView.data();
    const bool onGpu = drawable && gpu != nullptr && !gpu->hasFailed();
    if (gpu != nullptr && !onGpu)
        gpu->hide();
    if (!drawable || onGpu)
        m_cpuView->hide();
    QWidget* shownOver = gpu;
    if (onGpu) {
        gpu->setLayers(m_viewModel.settings().backgroundQColor(), m_routed);
    } else if (drawable) {
        // It reads the pictures again as it paints: a sharper decode or a new filter shows at once.
        m_cpuView->setBackground(m_viewModel.settings().backgroundQColor());
        shownOver = m_cpuView;
    }
    // Its pictures are let go between frames; its room is kept for the next.
    m_routed.clear();
    if (!drawable)
        return;
    shownOver->show();
    shownOver->raise();
}

void SlideshowPhotoLayers::updateFrameTimer()
{
    const auto moment = m_services.scheduler.monotonicClock().now();
    const bool animating = m_viewModel.isTransitioning()
        || isRunning(m_viewModel.transitionProgressAnimation(), moment)
        || isRunning(m_viewModel.kenBurnsProgressAnimation(), moment);
    if (!animating) {
        m_frameTimer.reset();
        return;
    }
    if (m_frameTimer)
        return;
    constexpr double interval = 1.0 / framesPerSecond;
    // Its first frame was drawn as the motion started: the next comes at its place, not an
    // interval after that.
    m_frameTimer = m_frames.start(
        m_services.scheduler, interval, interval / 3,
        [this] {
            applyMotion();
            updateFrameTimer();
        },
        CollageHeartbeats::FirstBeat::atItsPlace);
}

SlideshowItemView* SlideshowPhotoLayers::prefetchedView(int ahead) const
{
    const auto& images = m_viewModel.images();
    if (!m_viewModel.currentItem() || ahead < 1)
        return nullptr;
    const std::vector<int> upcoming = m_viewModel.upcomingIndices(ahead);
    if (static_cast<int>(upcoming.size()) < ahead)
        return nullptr;
    const int index = upcoming.back();
    if (index < 0 || index >= static_cast<int>(images.size()))
        return nullptr;
    for (const auto& view : m_prefetched) {
        if (SlideshowItemView* candidate = view; candidate && candidate->imageItem().id == images[std::size_t(index)].id)
            return candidate;
    }
    return nullptr;
}

bool SlideshowPhotoLayers::isOnScreen(const QUuid& id) const
{
    for (const Layer layer : {Layer::primary, Layer::secondary}) {
        if (const SlideshowItemView* shown = slot(layer).view; shown && shown->imageItem().id == id)
            return true;
    }
    return false;
}

bool SlideshowPhotoLayers::holdsLookAhead() const
{
    // The index moves before the layers take its photo; whether a transition follows is known then.
    if (const ImageItem* current = m_viewModel.currentItem(); current && !isOnScreen(current->id))
        return true;
    // The windows' first photos decode beside each other as they come up, each a second or more
    // for a camera's: the photos ahead would take cores from them.
    if (m_lookAhead.anyAwaitingFirstPhoto() && !m_holdOver)
        return true;
    // A transition's frames share the cores with nothing of ours: the photos ahead are decoded
    // once it ends, which still leaves the next one an interval less the transition. Where the
    // transition takes more than half the interval, that is too little to give away, and they
    // start at once.
    const double interval = m_viewModel.slideDuration();
    if (m_viewModel.settings().transitionDuration * 2 > interval)
        return false;
    return m_viewModel.isTransitioning() || (m_lookAhead.anyMoving() && !m_holdOver);
}

void SlideshowPhotoLayers::prefetchNext()
{
    // Not shown yet, the layers do not have their window's size: a photo decoded now would be
    // decoded again at that size once they are. While a step is under way, on this window or
    // another, the photos ahead are neither started nor let go: until every screen that avoids
    // the others' photos has stepped, what comes next here is misjudged.
    if (!isVisible() || holdsLookAhead())
        return;
    // Refreshed at every change of the show: what is wanted is noted in place, not copied.
    struct Wanted {
        int index;
        QUuid id;
    };
    std::array<Wanted, photosDecodedAhead> wanted{};
    std::size_t wantedCount = 0;
    const auto& images = m_viewModel.images();
    for (const int index : m_viewModel.upcomingIndices(photosDecodedAhead)) {
        if (index == m_viewModel.currentIndex() || index < 0 || index >= static_cast<int>(images.size()))
            break;
        // An animation shows at once, without a transition to cover its decoding: its frames
        // are decoded ahead too, in the player of its kind.
        wanted[wantedCount++] = {index, images[static_cast<std::size_t>(index)].id};
    }
    const std::span<const Wanted> ahead(wanted.data(), wantedCount);
    // The current item is kept too: the index moves before the layer that shows it is set.
    const ImageItem* current = m_viewModel.currentItem();
    const auto isWanted = [&](const QUuid& id) {
        return (current && current->id == id)
            || std::any_of(ahead.begin(), ahead.end(), [&](const Wanted& item) { return item.id == id; });
    };
    std::erase_if(m_prefetched, [&](const QPointer<SlideshowItemView>& prefetched) {
        SlideshowItemView* view = prefetched;
        if (view && isWanted(view->imageItem().id))
            return false;
        if (view)
            view->deleteLater();
        return true;
    });
    for (const Wanted& want : ahead) {
        const bool started = std::any_of(m_prefetched.begin(), m_prefetched.end(), [&](const auto& prefetched) {
            const SlideshowItemView* view = prefetched;
            return view && view->imageItem().id == want.id;
        });
        // A view made for one item may change the show as it starts: the item is read again.
        const auto& now = m_viewModel.images();
        if (started || isOnScreen(want.id) || want.index >= static_cast<int>(now.size())
            || now[static_cast<std::size_t>(want.index)].id != want.id)
            continue;
        const ImageItem item = now[static_cast<std::size_t>(want.index)];
        SlideshowItemView* view = makeView(item, item.animationType, m_lookAheadServices);
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        view->setGeometry(rect());
        // Hidden explicitly: a child never hidden shows with its window, behind the photo on screen.
        view->hide();
        if (auto* still = qobject_cast<SlideshowRegularImageView*>(view))
            still->startLoading(item.url);
        else if (auto* animated = qobject_cast<SlideshowAnimatedItemView*>(view))
            animated->decodeAhead();
        m_prefetched.emplace_back(view);
    }
}

void SlideshowPhotoLayers::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    prefetchNext();
}

void SlideshowPhotoLayers::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (SlideshowItemView* view : {itemView(Layer::primary), itemView(Layer::secondary)}) {
        if (view)
            view->setGeometry(rect());
    }
    if (GpuLayerView* gpu = m_gpuView.data())
        gpu->setGeometry(rect());
    m_cpuView->setGeometry(rect());
    for (const auto& ahead : m_prefetched) {
        SlideshowItemView* view = ahead;
        if (!view)
            continue;
        const QSize old = view->size();
        view->setGeometry(rect());
        // Hidden, it would hear of its new size only as its transition starts, and decode again
        // and make its moving picture then: it is told now, so both are made meanwhile.
        if (view->isHidden() && view->size() != old) {
            QResizeEvent resized(view->size(), old);
            QCoreApplication::sendEvent(view, &resized);
        }
    }
    applyMotion();
}

} // namespace engine
