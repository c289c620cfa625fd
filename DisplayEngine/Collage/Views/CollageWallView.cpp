/*
 * Shows one collage wall in a widget and lends the layout's painter what every layout shares:
 * decoded pictures, fades, hover controls and the frame clock. A wall change records fades, tells
 * the painter and asks for a frame; the painter answers with moves and a region, and the paint
 * event that follows lays the wall out again and lets the painter call back for its pictures.
 * Pictures are kept by item and decoded size, asked for on a miss and dropped after a paint once
 * nothing shows them. Pointer events find their tile through a fresh layout.
 */
#include "DisplayEngine/Collage/Views/CollageWallView.h"

#include "DisplayEngine/Collage/CollageHeartbeats.h"
#include "DisplayEngine/Collage/Views/CollageHoverControls.h"
#include "DisplayEngine/Collage/Views/CollageImageLoader.h"
#include "DisplayEngine/Collage/Views/CollageWallPainters.h"
#include "DisplayEngine/Core/HostShell.h"
#include "DisplayEngine/Core/TagManager.h"
#include "DisplayEngine/Core/UndecodableMedia.h"
#include "DisplayEngine/MediaViews/FramesAtDrawnSize.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace engine {

namespace {

// Seconds the pointer may rest on a tile before its hover controls begin to fade.
constexpr double idleHideAfter = 3.0;

// What a tile plays itself: the frames of an animated file. Videos show their poster and cloud
// items their bytes, as stills.
bool playsFrames(const ImageItem& item)
{
    // A cloud item or a video is turned away even when it has an animation type, so `picture` asks
    // for it as a still.
    return !item.hasCloudSource() && item.mediaType != MediaType::video && item.animationType != AnimationType::none;
}

// Eases from the opacity at `changedAt` towards 1 or 0. Hiding from 0.6, halfway through the fade
// the ease is 0.5 and the result 0.6 + (0 - 0.6) * 0.5 = 0.3. The ease clamps its input, so any
// later time gives the end value.
double fadedOpacity(bool shown, double from, double changedAt, double now)
{
    return from + ((shown ? 1 : 0) - from) * collageEaseInOut((now - changedAt) / CollageHoverControls::fadeDuration);
}

} // namespace

CollageWallView::CollageWallView(std::unique_ptr<CollageWall> wall, Services services, QWidget* parent)
    : QWidget(parent)
    , m_wall(std::move(wall))
    , m_loader(services.loader)
    , m_tags(services.tags)
    , m_undecodable(services.undecodable)
    , m_host(services.host)
    , m_pointerInput(services.pointerInput)
    , m_heartbeats(services.heartbeats)
    , m_wallsShown(services.wallsShown)
{
    // Qt does not clear the widget before a paint with this set, so `paintEvent` has to fill the
    // ground unless the painter does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt sends moves only while a button is held, and the hover controls would
    // not appear.
    setMouseTracking(true);
    // Qt's default coarse timers may be off by some five percent, which would show as uneven
    // frames.
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    // The frame goes first: `requestFrame` notes when it was sent, and `updateFrameTimer` counts
    // the next wake-up from that time.
    connect(&m_frameTimer, &QTimer::timeout, this, [this] {
        requestFrame();
        updateFrameTimer();
    });
    connect(m_wall.get(), &CollageWall::changed, this, &CollageWallView::wallChanged);
    m_clickTimer.setSingleShot(true);
    connect(&m_clickTimer, &QTimer::timeout, this, &CollageWallView::applyClick);
    m_hoverHideTimer.setSingleShot(true);
    m_hoverHideTimer.setInterval(static_cast<int>(idleHideAfter * 1000) + 10);
    connect(&m_hoverHideTimer, &QTimer::timeout, this, [this] {
        // The end is counted from when the controls were last shown, not from when this timer
        // fires, so a late timer does not stretch the fade. The clock had no reason to run while
        // the controls stood still, so it is started again here.
        animateUntil(m_hoverShownAt + idleHideAfter + CollageHoverControls::fadeDuration);
        update();
        updateFrameTimer();
    });
    connect(m_wall.get(), &CollageWall::scrollingChanged, this, [this] { updateFrameTimer(); });
    // What `wallChanged` compares with to learn which slots have a new photo.
    m_lastSlots = m_wall->slotItems();
    // The painter gets this view as its host while the constructor still runs, so the wall it
    // reaches through `wall()` has to be in place by now.
    m_painter = makeCollageWallPainter(m_wall->layout(), *this);
    m_frameTimer.setInterval(m_painter->frameInterval());
    m_imageFilter = storedImageFilter(*services.store);
    // The message's content is ignored and the store read again; `setImageFilter` returns early
    // when the filter is the same.
    m_filterObservation = services.notifications.observe(
        imageFilterChangedNotification,
        [this, store = services.store](const nlohmann::json&) { setImageFilter(storedImageFilter(*store)); });
    // The object whose events `eventFilter` sees, to learn of menus opening and closing; without
    // one, menus do not hold the wall.
    if (services.events) {
        m_events = services.events;
        m_events->installEventFilter(this);
    }
    m_prepareTimer.setSingleShot(true);
    connect(&m_prepareTimer, &QTimer::timeout, this, [this] { prepareWhenOthersRest(); });
    m_wallsShown.add(*this);
}

CollageWallView::~CollageWallView()
{
    // The shared list was given a reference to this view, so the view leaves it before its members
    // go.
    m_wallsShown.remove(*this);
    if (m_events)
        m_events->removeEventFilter(this);
    // The loader's callbacks capture `this`; none may run once the view is gone.
    m_loader.cancel(this);
}

// Ties a wall to a slideshow in both directions: the wall's callbacks write its snapshot and
// column count into the view model, and the model's signals bring steps, pauses and new images to
// the wall. Layout, role and pool generation are read once, here.
std::unique_ptr<CollageWallView> CollageWallView::forViewModel(SlideshowViewModel& viewModel,
                                                              CollageCoordinator* coordinator, CollageRole role,
                                                              CollageSlideshowSettingsStore& settings,
                                                              platform::Scheduler& scheduler, Services services,
                                                              QWidget* parent)
{
    // The closures below live as long as the wall and may outlast the view model. The guarded
    // pointer turns null when the model is deleted, so each of them tests it first.
    QPointer<SlideshowViewModel> model(&viewModel);
    CollageWall::Inputs inputs;
    inputs.pool = viewModel.images();
    inputs.layout = viewModel.collageLayout();
    inputs.isPaused = viewModel.isPaused();
    inputs.role = role;
    inputs.poolGeneration = viewModel.collagePoolGeneration();
    inputs.captureWall = [model](CollageWallState state) {
        if (SlideshowViewModel* target = model.data())
            target->setCollageWallSnapshot(std::move(state));
    };
    inputs.restoreWall = [model]() -> std::optional<CollageWallState> {
        const SlideshowViewModel* target = model.data();
        // With the model gone there is no snapshot to restore.
        if (target == nullptr)
            return std::nullopt;
        return target->collageWallSnapshot();
    };
    inputs.onFlowColumns = [model](int columns) {
        if (SlideshowViewModel* target = model.data())
            target->setCollageFlowColumns(columns);
    };
    auto wall = std::make_unique<CollageWall>(std::move(inputs), settings, coordinator,
                                              scheduler, services.random);
    auto view = std::make_unique<CollageWallView>(std::move(wall), services, parent);
    // The wall is also the context object of the connections below. Qt drops them when it is
    // destroyed, so the raw pointer held by the closure is not used after that.
    CollageWall* rawWall = &view->wall();
    connect(&viewModel, &SlideshowViewModel::collageWallSteps, rawWall, &CollageWall::handleWallStep);
    connect(&viewModel, &SlideshowViewModel::changed, rawWall, [model, rawWall](SlideshowViewModel::Field field) {
        const SlideshowViewModel* source = model.data();
        if (source == nullptr)
            return;
        // Other fields are passed over; a changed pause or image list is all that is forwarded
        // here.
        if (field == SlideshowViewModel::Field::isPaused)
            rawWall->setPaused(source->isPaused());
        else if (field == SlideshowViewModel::Field::images)
            rawWall->setPool(source->images());
    });
    view->setOnDrillIn([model](const ImageItem& item) {
        if (SlideshowViewModel* target = model.data())
            target->showItemFromCollage(item.id);
    });
    return view;
}

// The filter is worked into a picture's pixels when it arrives, so every kept picture carries the
// old one and has to go. The repaint asks for them again through `pictureToDraw`, and the loader's
// cached decodes, which are filtered on the way out, can serve at once.
void CollageWallView::setImageFilter(ImageFilter filter)
{
    if (filter == m_imageFilter)
        return;
    m_imageFilter = filter;
    m_pictures.clear();
    m_prefetchDue = true;
    m_loader.cancel(this);
    update();
}

// ---- Lifecycle ----------------------------------------------------------------------------------

void CollageWallView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The size is set before `appear`, so the wall knows its space when it comes on screen.
    m_wall->setSize(width(), height());
    m_wall->appear();
    // Taken again after `appear`, in case that changed the slots: a stale copy would make the next
    // change fade from photos that were not on screen.
    m_lastSlots = m_wall->slotItems();
    m_painter->appeared();
    m_prefetchDue = true;
    // Walls shown together keep their heartbeats a third of a frame apart, so that their changes
    // do not all fall in one frame.
    m_heartbeat = m_heartbeats.start(m_wall->scheduler(), CollageWall::heartbeat, m_painter->frameInterval() / 3000.0,
                                     [this] { m_wall->tick(); });
    // A wall that does not take the pointer lets mouse events through to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents, !takesPointer());
    updateFrameTimer();
}

void CollageWallView::hideEvent(QHideEvent* event)
{
    m_heartbeat.reset();
    m_frameTimer.stop();
    m_wallsShown.stopFrames(*this);
    // A frame still owed at the next shared tick is forgotten: a hidden wall has nothing to draw.
    m_frameAsked = false;
    m_wall->disappear();
    m_loader.cancel(this);
    // What was still coming is asked for again when the wall shows, not left spinning.
    std::erase_if(m_pictures, [](const auto& entry) { return entry.second.state == PictureState::loading; });
    QWidget::hideEvent(event);
}

void CollageWallView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_wall->setSize(width(), height());
    // Pictures are kept per decoded size, so what was asked for ahead may no longer fit the new
    // tiles.
    m_prefetchDue = true;
}

bool CollageWallView::takesPointer() const { return m_pointerInput == PointerInput::taken; }

// Picks what wakes the view for its next frame: nothing when it is hidden or still, its own timer
// when only animations play, and the walls' shared clock when something moves at every frame. It
// has to be called after anything that starts or ends movement.
void CollageWallView::updateFrameTimer()
{
    const double now = m_wall->now();
    bool loading = false;
    std::optional<double> nextFrame; // seconds until a playing picture shows its next frame
    for (const auto& [key, picture] : m_pictures) {
        loading = loading || picture.state == PictureState::loading;
        // A file with a single frame never changes, so it does not keep a clock awake.
        if (picture.frames.size() > 1 && picture.animation) {
            const double until = picture.animation->timeline.timeUntilNextFrame(now - picture.startedAt);
            // The earliest of all playing pictures decides; `value_or` lets the first one found
            // set the start.
            nextFrame = std::min(nextFrame.value_or(until), until);
        }
    }
    // A picture still loading counts as movement because its spinner turns.
    const bool everyFrame = m_wall->isScrolling() || now < m_animationEnd || loading;
    const int frameInterval = m_painter->frameInterval();
    if (!isVisible() || (!everyFrame && !nextFrame)) {
        m_frameTimer.stop();
        leaveSharedClock();
        return;
    }
    // Where only playing pictures move, the clock wakes as their next frame is due (a 20 frames a
    // second animation then shows its frames 50 ms apart, not 33 and 66 in turn), never sooner
    // than a frame after the last one sent.
    if (!everyFrame) {
        leaveSharedClock();
        // With a 33 ms interval, a frame due in 5 ms and the last one sent 10.5 ms ago, the larger
        // of 5 and 22.5 ms is taken, and the timer runs for 23 + 1 = 24 ms.
        const double due = std::max(*nextFrame, frameInterval / 1000.0 - (now - m_lastFrameAt));
        // Rounding up and adding a millisecond aims the wake-up after the frame is due; waking
        // just before it would find the old frame still current.
        m_frameTimer.start(std::max(1, static_cast<int>(std::ceil(due * 1000)) + 1));
    } else {
        // Only one clock may drive the view, so its own timer stops before the shared one takes
        // over.
        m_frameTimer.stop();
        m_wallsShown.runFrames(*this, frameInterval);
    }
}

void CollageWallView::leaveSharedClock()
{
    // Not on the shared clock, so no tick is owed and there is nothing to leave.
    if (!m_wallsShown.frameInterval(*this))
        return;
    // Leaving comes before the frame below: while the view is still on the clock, `requestFrame`
    // would only put the frame off again.
    m_wallsShown.stopFrames(*this);
    // What waited for a tick that will not come is drawn now.
    if (std::exchange(m_frameAsked, false))
        requestFrame();
}

// A tick of the shared clock. Passing true gets the frame past the deferral in `requestFrame`; the
// clock is then chosen anew, which is how the view leaves it once movement has ended.
void CollageWallView::frameDue()
{
    requestFrame(true);
    updateFrameTimer();
}

// Device pixels in a whole frame: both sides are scaled, so the ratio counts twice. A 1920 by 1080
// window at ratio 2 gives 8,294,400.
double CollageWallView::framePixels() const
{
    return double(width()) * height() * devicePixelRatioF() * devicePixelRatioF();
}

// Narrower than the test in `updateFrameTimer`: a spinner or a playing animation is no change.
bool CollageWallView::changing() const
{
    return isVisible() && (m_wall->isScrolling() || m_wall->now() < m_animationEnd);
}

// Puts the painter's work ahead off while other walls are changing, but not for ever: 75 waits of
// 20 ms are about 1.5 s. Each call made meanwhile counts as a wait, including those from arriving
// pictures, so the limit can come sooner.
void CollageWallView::prepareWhenOthersRest()
{
    constexpr int waitMilliseconds = 20;
    constexpr int mostWaits = 75;
    const bool othersChange = m_wallsShown.othersChange(*this);
    if (othersChange && m_prepareWaits < mostWaits) {
        ++m_prepareWaits;
        // A running wait is left alone; restarting it at each call would let a stream of arriving
        // pictures push it back again and again.
        if (!m_prepareTimer.isActive())
            m_prepareTimer.start(waitMilliseconds);
        return;
    }
    m_prepareTimer.stop();
    // The next preparation gets its full number of waits.
    m_prepareWaits = 0;
    m_painter->prepare();
}

// Records a fade for each slot whose photo differs from the last known one, then tells the
// painter, which may already ask for those fades through `fadeOf`.
void CollageWallView::wallChanged(const CollageWallChange& change)
{
    const double now = m_wall->now();
    const auto& wallSlots = m_wall->slotItems();
    // A change without animation leaves no fades, so the new photos simply appear. This also keeps
    // zero durations out of `m_fades`, and `drawTile` divides by the duration.
    if (change.animation != CollageAnimation::none && change.duration > 0) {
        // Only slots present both before and after are compared; a slot that was added has no
        // earlier photo to fade from. A slot that changes again in mid-fade starts over from the
        // photo it was turning into.
        for (std::size_t slot = 0; slot < wallSlots.size() && slot < m_lastSlots.size(); ++slot) {
            if (wallSlots[slot] != m_lastSlots[slot])
                m_fades.insert_or_assign(static_cast<int>(slot), CollageTileFade{m_lastSlots[slot], now, change.duration});
        }
        // A short change must not cut off the frames of a longer one still running.
        m_animationEnd = std::max(m_animationEnd, now + change.duration);
    }
    m_painter->wallChanged(change, now);
    // Renewed only after the comparison above, as the start of the next change.
    m_lastSlots = wallSlots;
    m_prefetchDue = true;
    requestFrame();
    updateFrameTimer();
}

// The painter counts a frame's moves as made once the frame is taken, so whoever calls this has to
// carry them out, as `requestFrame` does. One reading of the clock serves both layout and painter.
CollageWallPainter::Frame CollageWallView::nextFrame()
{
    const double now = m_wall->now();
    return m_painter->nextFrame(layoutCollageWall(*m_wall, size(), now), now, devicePixelRatioF());
}

void CollageWallView::requestFrame(bool atTick)
{
    // Only what changes is drawn and sent to the screen: a frame of a whole 4K window costs far
    // more to hand over than to draw.
    // While the walls' shared clock draws this one's frames, a change or a picture that comes
    // between its ticks is drawn at the next, where the frame differs from the last one drawn:
    // drawn at once, it sent the window out of its turn behind the other monitors' copies, and a
    // frame more.
    if (!atTick && m_wallsShown.frameInterval(*this)) {
        // The next tick draws it, or `leaveSharedClock` does if no tick will come.
        m_frameAsked = true;
        return;
    }
    m_frameAsked = false;
    const CollageWallPainter::Frame frame = nextFrame();
    if (frame.isEmpty())
        return;
    // Set only when something is really sent; an empty frame does not delay the next one.
    m_lastFrameAt = m_wall->now();
    // A part moved as it is goes to the X server as a copy within it, not as pixels.
    for (const CollageWallPainter::Frame::Move& move : frame.moves)
        scroll(move.by.x(), move.by.y(), move.area);
    // Marked after the moves, the order a `Frame` asks for: the region is drawn over the result of
    // the moves.
    if (!frame.region.isEmpty())
        update(frame.region);
}

// ---- Pictures ---------------------------------------------------------------------------------

std::size_t CollageWallView::pendingPictures() const
{
    return static_cast<std::size_t>(std::count_if(m_pictures.begin(), m_pictures.end(), [](const auto& entry) {
        return entry.second.state == PictureState::loading;
    }));
}

// Finds the picture of `item` at this decoded size or starts fetching it. A miss adds an entry and
// returns without waiting, so callers have to look at `state` before using the pixels. The entry
// also keeps later frames from asking the loader a second time.
CollageWallView::Picture& CollageWallView::picture(const ImageItem& item, QSize box, bool ahead)
{
    const std::string key = CollageImageLoader::cacheKey(item, box);
    auto found = m_pictures.find(key);
    if (found != m_pictures.end())
        return found->second;
    Picture& entry = m_pictures[key];
    if (playsFrames(item)) {
        requestAnimation(item, box, key);
        // Looked up again rather than returned through `entry`, so the result holds even if the
        // request changed the map.
        return m_pictures[key];
    }
    // A picture the loader already has is ready in this very frame and shows no spinner.
    if (auto hit = m_loader.cached(item, box)) {
        entry.state = PictureState::ready;
        entry.image = applyingImageFilter(*hit, m_imageFilter);
        entry.aspect = double(hit->width()) / hit->height();
        // Tells the wall the real proportions by the item's id; width over height, so 1200 by 800
        // gives 1.5.
        m_wall->noteAspect(entry.aspect, item.id);
        return m_pictures[key];
    }
    // Id and url are copied into the callback because the caller's `item` may be gone by the time
    // the picture comes.
    const QUuid id = item.id;
    m_loader.request(item, box, this, [this, key, id, file = item.url](const QImage& image) {
        auto target = m_pictures.find(key);
        // The entry may have been dropped while the decode ran, and then the result is of no use.
        if (target == m_pictures.end())
            return;
        // A picture without height counts as failed too, which also keeps the division below from
        // a zero.
        if (image.isNull() || image.height() <= 0) {
            target->second.state = PictureState::failed;
            // A kiosk host takes the photo off every wall rather than show its placeholder.
            m_undecodable.noteFailure(file);
        } else {
            target->second.state = PictureState::ready;
            // Uses the filter in force on arrival, not the one at the time of the request.
            target->second.image = applyingImageFilter(image, m_imageFilter);
            target->second.aspect = double(image.width()) / image.height();
            m_wall->noteAspect(target->second.aspect, id);
        }
        // The painter may have been waiting for this picture to make something ahead.
        prepareWhenOthersRest();
        requestFrame();
    }, ahead ? CollageImageLoader::Urgency::ahead : CollageImageLoader::Urgency::now, m_host);
    return m_pictures[key];
}

void CollageWallView::requestAnimation(const ImageItem& item, QSize box, const std::string& key)
{
    const QUuid id = item.id;
    m_loader.requestAnimation(item, box, this, [this, key, id, file = item.url](std::shared_ptr<const CollageAnimationFrames> animation) {
        auto target = m_pictures.find(key);
        if (target == m_pictures.end())
            return;
        Picture& shown = target->second;
        // An empty stored size counts as a failure, as its height is the divisor of the aspect
        // below.
        if (!animation || animation->storedSize.isEmpty()) {
            shown.state = PictureState::failed;
            m_undecodable.noteFailure(file);
        } else {
            shown.state = PictureState::ready;
            shown.animation = animation;
            // All frames are filtered now, once, so that showing one later needs no filtering.
            shown.frames.clear();
            for (const QImage& frame : animation->frames)
                shown.frames.push_back(applyingImageFilter(frame, m_imageFilter));
            // Due within a frame or two of the animation: before the pictures wanted ahead.
            shown.drawn = std::make_shared<FramesAtDrawnSize>([this](std::function<void()> work, std::function<void()> then) {
                m_loader.run(this, std::move(work), std::move(then), platform::TaskPriority::interactive);
            });
            // Playback counts from the arrival of the frames, so the file starts at its beginning
            // however long it took to load.
            shown.startedAt = m_wall->now();
            // The stored grid's ratio, as the player shows the file.
            shown.aspect = double(animation->storedSize.width()) / animation->storedSize.height();
            m_wall->noteAspect(shown.aspect, id);
        }
        prepareWhenOthersRest();
        requestFrame();
        // The animation brings frame times of its own, so the clock has to be chosen again.
        updateFrameTimer();
    });
}

// Counts whatever came as an animation, even a file of one frame.
std::size_t CollageWallView::playingAnimations() const
{
    return static_cast<std::size_t>(std::count_if(m_pictures.begin(), m_pictures.end(),
                                                  [](const auto& entry) { return !entry.second.frames.empty(); }));
}

// Needs a picture whose frames have come: with none, `size() - 1` would wrap round. The limit
// keeps the index in range should the timeline name more frames than are held.
std::size_t CollageWallView::frameIndex(const Picture& shown) const
{
    const std::size_t index = shown.animation->timeline.frameIndexAt(m_wall->now() - shown.startedAt);
    return std::min(index, shown.frames.size() - 1);
}

// `onBlack` says that the black is already there from an earlier `drawPicture`, so only the frame
// itself is laid down.
void CollageWallView::drawAnimation(QPainter& painter, Picture& shown, const QRectF& rect, bool onBlack)
{
    // Fitted inside the tile with black bars, as an animated player shows a file.
    const std::size_t index = frameIndex(shown);
    const QImage& frame = shown.frames[index];
    if (!onBlack)
        painter.fillRect(rect, Qt::black);
    // A 400 by 200 frame in a 300 by 300 tile becomes 300 by 150, with bars of 75 above and below
    // once it is centred.
    const QSizeF fitted = QSizeF(frame.size()).scaled(rect.size(), Qt::KeepAspectRatio);
    // On whole pixels: Qt draws a picture placed at fractions of a pixel over its whole height
    // whatever the band's clip, on its shared threads.
    const double ratio = painter.device()->devicePixelRatioF();
    const QRect pixels = QRectF((rect.center().x() - fitted.width() / 2) * ratio,
                                (rect.center().y() - fitted.height() / 2) * ratio, fitted.width() * ratio,
                                fitted.height() * ratio)
                             .toRect();
    // Back to logical units, which the painter expects, now with edges that fall on whole device
    // pixels.
    const QRectF where(pixels.x() / ratio, pixels.y() / ratio, pixels.width() / ratio, pixels.height() / ratio);
    // When no copy at the drawn size can be used, the frame is scaled below as it is drawn.
    if (shown.drawn && shown.drawn->draw(painter, shown.frames, index, where))
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawCollageInStrips(painter, where, [&] { painter.drawImage(where, frame); });
}

void CollageWallView::forgetUnusedPictures()
{
    // Keep what the wall still shows; everything else goes, and so do decodes nobody wants.
    std::set<std::string> keep;
    // Keys are matched by the url up to the first line break, not by size, so every decoded size
    // of a photo still shown is kept.
    const auto hold = [&keep](const ImageItem& item) { keep.insert(item.url.string() + '\n'); };
    for (const ImageItem& item : m_wall->slotItems())
        hold(item);
    for (const CollageDrop& drop : m_wall->drops())
        hold(drop.item);
    // The old photo of a running fade is no longer in any slot but is still drawn.
    for (const auto& [slot, fade] : m_fades)
        hold(fade.from);
    for (const ImageItem& item : m_painter->picturesShown())
        hold(item);
    for (auto entry = m_pictures.begin(); entry != m_pictures.end();) {
        // A key without a line break gives an empty prefix, because `npos + 1` is 0. Nothing in
        // `keep` is empty, so such an entry goes.
        const std::string prefix = entry->first.substr(0, entry->first.find('\n') + 1);
        if (keep.count(prefix)) {
            ++entry;
            continue;
        }
        // Only this one request is withdrawn; the view's others go on.
        if (entry->second.state == PictureState::loading)
            m_loader.cancel(this, entry->first);
        entry = m_pictures.erase(entry);
    }
}

const QImage& CollageWallView::corners(double radius, const QColor& outside, double devicePixelRatio)
{
    const int side = std::max(1, static_cast<int>(std::ceil(radius * devicePixelRatio)));
    QImage& quarters = m_corners[{side, outside.rgba()}];
    if (quarters.isNull())
        quarters = collageCornerPicture(side, outside, devicePixelRatio);
    return quarters;
}

void CollageWallView::drawCorners(QPainter& painter, const QRectF& rect, double radius, const QColor& corner)
{
    drawCollageCorners(painter, rect, corners(radius, corner, painter.device()->devicePixelRatioF()));
}

// The painter chooses the decoded size, here and in `prefetch` alike, so a picture asked for ahead
// is found under the same key when it is drawn.
CollageWallView::Picture& CollageWallView::pictureToDraw(const ImageItem& item, QSizeF size)
{
    return picture(item, m_painter->pictureBox(size, devicePixelRatioF()));
}

std::optional<CollageWallPainter::Host::ShownPicture> CollageWallView::shownPicture(const ImageItem& item, QSizeF size)
{
    // Asking is part of looking: a picture not yet held is requested here, and a later frame finds
    // it.
    const Picture& shown = pictureToDraw(item, size);
    // Both a loading and a failed picture give nothing; a caller that wants the spinner or the
    // placeholder uses `drawPicture`.
    if (shown.state != PictureState::ready)
        return std::nullopt;
    // The first frame's key stands for the file and stays the same while it plays; `frame` carries
    // the key of the one due now. `still` stays empty here, even for a file of a single frame.
    if (!shown.frames.empty())
        return ShownPicture{shown.frames.front().cacheKey(), shown.frames.size() > 1,
                            shown.frames[frameIndex(shown)].cacheKey(), QImage()};
    return ShownPicture{shown.image.cacheKey(), false, shown.image.cacheKey(), shown.image};
}

void CollageWallView::drawPictureFrame(QPainter& painter, const ImageItem& item, const QRectF& rect, double radius,
                                       const QColor& corner)
{
    Picture& shown = pictureToDraw(item, rect.size());
    // Anything but a ready animation is drawn whole instead, so the caller need not know what the
    // picture has become since it last asked.
    if (rect.isEmpty() || shown.state != PictureState::ready || shown.frames.empty()) {
        drawPicture(painter, item, rect, radius, corner);
        return;
    }
    painter.save();
    drawAnimation(painter, shown, rect, true);
    drawCorners(painter, rect, radius, corner);
    painter.restore();
}

void CollageWallView::offPaintingThread(std::function<void()> work, std::function<void()> then)
{
    // `then` runs before the frame is asked for, so that the frame can already show its result.
    m_loader.run(this, std::move(work), [this, then = std::move(then)] {
        then();
        requestFrame();
        updateFrameTimer();
    });
}

void CollageWallView::prefetch(const ImageItem& item, QSizeF size)
{
    picture(item, m_painter->pictureBox(size, devicePixelRatioF()), true);
}

bool CollageWallView::tileSettled(int slot, QSizeF size)
{
    const auto& wallSlots = m_wall->slotItems();
    // An entry in either map is enough, even for a fade whose time is over. `paintEvent` removes
    // finished ones, so a tile counts as moving until a frame without the fade is painted.
    if (slot < 0 || slot >= static_cast<int>(wallSlots.size()) || m_fades.count(slot) || m_controlsFades.count(slot))
        return false;
    const Picture& shown = pictureToDraw(wallSlots[static_cast<std::size_t>(slot)], size);
    // The placeholder of a failed picture stands still, unlike the spinner of a loading one.
    return shown.state == PictureState::failed || (shown.state == PictureState::ready && shown.frames.size() <= 1);
}

// The pointer is good only until the fades next change, as when `paintEvent` drops finished ones.
const CollageTileFade* CollageWallView::fadeOf(int slot) const
{
    const auto fade = m_fades.find(slot);
    return fade == m_fades.end() ? nullptr : &fade->second;
}

void CollageWallView::drawPicture(QPainter& painter, const ImageItem& item, const QRectF& rect, double radius,
                                  const QColor& corner)
{
    // Left before the picture is looked up: `pictureBox` makes an empty size one pixel, and that
    // would be asked for as a decode.
    if (rect.isEmpty())
        return;
    Picture& shown = pictureToDraw(item, rect.size());
    // The hints, pens and brushes set below must not reach what the caller draws next.
    painter.save();
    if (shown.state == PictureState::ready && !shown.frames.empty()) {
        drawAnimation(painter, shown, rect);
        drawCorners(painter, rect, radius, corner);
        painter.restore();
        return;
    }
    if (shown.state == PictureState::ready) {
        drawCollageStill(painter, shown.image, rect, corner, corners(radius, corner, painter.device()->devicePixelRatioF()));
        painter.restore();
        return;
    }
    // Corners painted over rather than a clip path, which costs far more than the pixels it saves.
    painter.fillRect(rect, Qt::black);
    switch (shown.state) {
    // Handled above; the case is here so that the switch names every state it can meet.
    case PictureState::ready:
        break;
    case PictureState::failed: {
        // The photo cannot be shown: a quiet placeholder instead of a spinner that never ends.
        painter.fillRect(rect, QColor(38, 38, 40));
        // The sign scales with the tile: 22 percent of the shorter side, so a 200 by 300 tile gets
        // one 44 wide and 35.2 high.
        const double side = std::min(rect.width(), rect.height()) * 0.22;
        const QRectF frame(rect.center().x() - side / 2, rect.center().y() - side * 0.4, side, side * 0.8);
        painter.setPen(QPen(QColor(110, 110, 115), std::max(1.0, side / 16)));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame, side / 10, side / 10);
        painter.drawLine(QPointF(frame.left() + side * 0.15, frame.bottom() - side * 0.15),
                         QPointF(frame.center().x(), frame.center().y()));
        painter.drawLine(QPointF(frame.center().x(), frame.center().y()),
                         QPointF(frame.right() - side * 0.15, frame.bottom() - side * 0.15));
        break;
    }
    case PictureState::loading: {
        const double side = std::min({rect.width(), rect.height(), 24.0});
        const QRectF ring(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
        painter.setPen(QPen(QColor(200, 200, 200), 2));
        // One turn a second, in the sixteenths of a degree Qt draws arcs in. At 10.25 s, 3690
        // degrees leave 90, which is 1440. Qt counts angles anticlockwise, so the minus sign below
        // turns the ring clockwise.
        const int start = static_cast<int>(std::fmod(m_wall->now() * 360, 360) * 16);
        painter.drawArc(ring, -start, 270 * 16);
        break;
    }
    }
    drawCorners(painter, rect, radius, corner);
    painter.restore();
}

// ---- Painting ---------------------------------------------------------------------------------

void CollageWallView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRegion(event->region().intersected(rect()));
    if (!m_painter->paintsGround())
        painter.fillRect(rect(), Qt::black);
    // One reading of the clock for the layout, the fades and the painter, so that all of them show
    // the same moment.
    const double now = m_wall->now();
    CollageWallLayout layout = layoutCollageWall(*m_wall, size(), now);
    // Finished fades go before the painting, so that this frame draws the new photo alone.
    for (auto fade = m_fades.begin(); fade != m_fades.end();) {
        if (now >= fade->second.start + fade->second.duration)
            fade = m_fades.erase(fade);
        else
            ++fade;
    }
    // Only controls that have fully faded out are forgotten; an entry still marked shown holds the
    // state of a tile under the pointer.
    std::erase_if(m_controlsFades, [now](const auto& entry) {
        return !entry.second.shown && now >= entry.second.changedAt + CollageHoverControls::fadeDuration;
    });
    m_painter->paint(painter, layout, now);
    if (m_prefetchDue) {
        m_prefetchDue = !m_painter->prefetch(layout);
        // After this frame has gone: what the painter makes ahead never lengthens a frame.
        if (!m_prefetchDue)
            QTimer::singleShot(0, this, [this] { prepareWhenOthersRest(); });
    }
    // Comes after the painting and the asking ahead, so that `picturesShown` already names what
    // this frame needs.
    forgetUnusedPictures();
}

void CollageWallView::drawTile(QPainter& painter, const CollagePlacedTile& tile, const QRectF& rect, double now)
{
    const auto& wallSlots = m_wall->slotItems();
    // The layout's tile may stand for no slot, as a dropped card does.
    if (tile.slot < 0 || tile.slot >= static_cast<int>(wallSlots.size()))
        return;
    const ImageItem& item = wallSlots[static_cast<std::size_t>(tile.slot)];
    const auto fade = m_fades.find(tile.slot);
    if (fade != m_fades.end()) {
        const double t = collageEaseInOut((now - fade->second.start) / fade->second.duration);
        // Both photos are laid over the ground in turn. Halfway, with `t` at 0.5, the new one
        // gives half of the result, the old one a quarter, and the ground the last quarter.
        painter.setOpacity(1 - t);
        drawPicture(painter, fade->second.from, rect, collageTileRadius, Qt::black);
        painter.setOpacity(t);
        drawPicture(painter, item, rect, collageTileRadius, Qt::black);
        // Set back so that the hover controls drawn next have only their own opacity.
        painter.setOpacity(1);
    } else {
        drawPicture(painter, item, rect, collageTileRadius, Qt::black);
    }
    drawTileControls(painter, tile.slot, rect, now);
}

void CollageWallView::drawTileControls(QPainter& painter, int slot, const QRectF& rect, double now)
{
    const double controls = controlsOpacity(slot, now);
    const auto& wallSlots = m_wall->slotItems();
    if (!(controls > 0) || slot < 0 || slot >= static_cast<int>(wallSlots.size()))
        return;
    const ImageItem& item = wallSlots[static_cast<std::size_t>(slot)];
    CollageHoverControls::draw(painter, rect, QString::fromStdString(item.displayText(m_fileNameFormat)),
                               m_tags.tagsForImage(item.url.string()), font(), controls);
}

std::size_t CollageWallView::rememberedCards() const { return m_painter->rememberedCards(); }

const CollageTableCanvas& CollageWallView::tableCanvas() const
{
    // Static because a reference to it is returned; a plain local would be gone after the call.
    static const CollageTableCanvas none; // a wall that is no table has no picture of cards
    const CollageTableCanvas* table = m_painter->tableCanvas();
    return table != nullptr ? *table : none;
}

// The state of a slot's controls at `now`, with the hiding after a rest worked out rather than
// stored. Shown at 10 s, they start to hide at 13 s, from the opacity they had then, so the answer
// does not depend on how often it is asked for.
CollageWallView::ControlsFade CollageWallView::controlsFade(int slot, double now) const
{
    const auto found = m_controlsFades.find(slot);
    if (found == m_controlsFades.end())
        return {};
    const ControlsFade& fade = found->second;
    // Controls a movement showed hide by themselves once the pointer has rested for a while.
    const double hideAt = m_hoverShownAt + idleHideAfter;
    if (fade.shown && m_hoverSlot == slot && now >= hideAt)
        return ControlsFade{false, fadedOpacity(true, fade.from, fade.changedAt, hideAt), hideAt};
    return fade;
}

double CollageWallView::controlsOpacity(int slot, double now) const
{
    if (!takesPointer() || !m_wall->settings().showTileHoverControls())
        return 0;
    const ControlsFade fade = controlsFade(slot, now);
    return fadedOpacity(fade.shown, fade.from, fade.changedAt, now);
}

// Tells where the controls are heading, not how visible they are: true from the start of the fade
// in, false from the start of the fade out.
bool CollageWallView::hoverControlsShown(int slot) const
{
    return takesPointer() && m_wall->settings().showTileHoverControls() && controlsFade(slot, m_wall->now()).shown;
}

void CollageWallView::setControlsShown(int slot, bool shown, double now)
{
    const ControlsFade fade = controlsFade(slot, now);
    // Already heading that way: a new entry would start the running fade over.
    if (fade.shown == shown)
        return;
    // Starts from the opacity of this moment, so turning round in mid-fade makes no jump.
    m_controlsFades[slot] = ControlsFade{shown, fadedOpacity(fade.shown, fade.from, fade.changedAt, now), now};
    animateUntil(now + CollageHoverControls::fadeDuration);
    updateFrameTimer();
}

// Writes down the hiding that `controlsFade` only works out. It has to run before `m_hoverShownAt`
// or `m_hoverSlot` changes, since the working out rests on both; otherwise controls already fading
// would count as shown again.
void CollageWallView::settleControls(double now)
{
    if (m_hoverSlot && m_controlsFades.count(*m_hoverSlot))
        m_controlsFades[*m_hoverSlot] = controlsFade(*m_hoverSlot, now);
}

void CollageWallView::hideControls()
{
    const double now = m_wall->now();
    settleControls(now);
    if (m_hoverSlot)
        setControlsShown(*m_hoverSlot, false, now);
    // Forgotten last, as both steps above still need the slot.
    m_hoverSlot.reset();
    m_hoverHideTimer.stop();
}

// ---- Pointer ----------------------------------------------------------------------------------

std::optional<CollagePlacedTile> CollageWallView::tileAt(QPointF point) const
{
    const CollageWallLayout layout = layoutCollageWall(*m_wall, size(), m_wall->now());
    // Searched from the last tile back, so that of overlapping cards the one laid on top is hit.
    for (auto tile = layout.tiles.rbegin(); tile != layout.tiles.rend(); ++tile) {
        QTransform toCard;
        toCard.translate(tile->rect.center().x(), tile->rect.center().y());
        toCard.rotate(tile->rotation);
        // Turns the point back into the card's own upright frame. A card 200 by 100 centred at
        // (300, 300) and turned by 90 degrees is hit at (300, 380): the point becomes (80, 0),
        // within 100 of the centre.
        const QPointF local = toCard.inverted().map(point);
        if (QRectF(-tile->rect.width() / 2, -tile->rect.height() / 2, tile->rect.width(), tile->rect.height()).contains(local))
            return *tile;
    }
    for (const CollageFlowLine& line : layout.lines) {
        if (!line.frame.contains(point))
            continue;
        double along = (line.horizontal ? point.x() - line.frame.left() : point.y() - line.frame.top()) + line.phase;
        // A line repeats after its period, so the position is brought back into the first round.
        // At 250 from the line's start, with phase 900 and period 1000, 1150 becomes 150.
        along = std::fmod(along, line.period);
        for (const CollagePlacedTile& tile : line.tiles) {
            const double start = line.horizontal ? tile.rect.left() : tile.rect.top();
            const double length = line.horizontal ? tile.rect.width() : tile.rect.height();
            if (along >= start && along < start + length) {
                CollagePlacedTile hit = tile;
                const double shift = line.horizontal ? point.x() - (line.frame.left() + along - start)
                                                     : point.y() - (line.frame.top() + along - start);
                hit.rect = line.horizontal ? QRectF(shift, line.frame.top(), length, line.frame.height())
                                           : QRectF(line.frame.left(), shift, line.frame.width(), length);
                return hit;
            }
        }
    }
    // Gaps between tiles belong to no tile.
    return std::nullopt;
}

void CollageWallView::mouseMoveEvent(QMouseEvent* event)
{
    // The slideshow view reports pointer activity to the wall, at most every 0.2 s.
    if (!takesPointer())
        return;
    const auto tile = tileAt(event->position());
    // Dropped cards have no slot and so no hover controls.
    const std::optional<int> slot = tile && tile->slot >= 0 ? std::optional<int>(tile->slot) : std::nullopt;
    // Needs a real movement of the pointer, not just a tile sliding under it. Without one, or
    // without the function that tells, the controls stay as they are.
    if (slot && m_hadGenuinePointerMove && m_hadGenuinePointerMove(0.2)) {
        const double now = m_wall->now();
        // Before the hover slot and its time are changed below, which the stored state depends on.
        settleControls(now);
        if (m_hoverSlot && m_hoverSlot != slot)
            setControlsShown(*m_hoverSlot, false, now);
        setControlsShown(*slot, true, now);
        m_hoverSlot = slot;
        // Each real movement starts the rest over, for the state and the timer alike.
        m_hoverShownAt = now;
        m_hoverHideTimer.start();
    } else if (!slot) {
        hideControls();
    }
    update();
}

void CollageWallView::leaveEvent(QEvent* event)
{
    hideControls();
    update();
    QWidget::leaveEvent(event);
}

void CollageWallView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!takesPointer() || event->button() != Qt::LeftButton)
        return;
    const auto tile = tileAt(event->position());
    if (!tile)
        return;
    // The open button of the hover controls opens the photo at once.
    if (tile->slot >= 0 && hoverControlsShown(tile->slot)
        && CollageHoverControls::openButton(tile->rect).contains(event->position())) {
        // An earlier click still waiting must not step a tile after the photo has been opened.
        m_clickTimer.stop();
        m_pendingClick.reset();
        if (m_onDrillIn)
            m_onDrillIn(m_wall->slotItems()[static_cast<std::size_t>(tile->slot)]);
        return;
    }
    // A double click opens the photo and must not also step the tile: wait until it cannot come.
    m_pendingClick = PendingClick{*tile, event->position()};
    // A further click within this time replaces the waiting one and starts the wait again.
    m_clickTimer.start(QApplication::doubleClickInterval());
}

void CollageWallView::applyClick()
{
    if (!m_pendingClick)
        return;
    const PendingClick click = *m_pendingClick;
    // Taken out before it is acted on, so that nothing the wall does in answer finds it still
    // pending.
    m_pendingClick.reset();
    if (click.tile.drop >= 0) {
        const auto& drops = m_wall->drops();
        // The cards may have changed during the wait, so the index is tested again and an outdated
        // one ignored.
        if (click.tile.drop < static_cast<int>(drops.size()))
            m_wall->raiseDrop(drops[static_cast<std::size_t>(click.tile.drop)].id);
        return;
    }
    // A click on the middle line steps forward; a position that is not a number steps back.
    m_wall->navigateTile(click.tile.slot, click.point.x() >= click.tile.rect.center().x());
}

void CollageWallView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!takesPointer())
        return;
    const auto tile = tileAt(event->position());
    if (!tile)
        return;
    m_clickTimer.stop();
    m_pendingClick.reset();
    // Copied, because the callback may change the lists this item comes from.
    const ImageItem item = tile->drop >= 0 ? m_wall->drops()[static_cast<std::size_t>(tile->drop)].item
                                           : m_wall->slotItems()[static_cast<std::size_t>(tile->slot)];
    if (m_onDrillIn)
        m_onDrillIn(item);
}

void CollageWallView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!takesPointer() || !m_contextMenu)
        return;
    const auto tile = tileAt(event->pos());
    if (!tile)
        return;
    const ImageItem item = tile->drop >= 0 ? m_wall->drops()[static_cast<std::size_t>(tile->drop)].item
                                           : m_wall->slotItems()[static_cast<std::size_t>(tile->slot)];
    // A host without items of its own gives no menu, and then none opens.
    const std::unique_ptr<QObject> accessory = m_contextMenu(item);
    // `exec` runs until the menu closes, and `accessory` keeps the menu alive that long. An empty
    // result, or an object that is no menu, opens nothing.
    if (auto* menu = qobject_cast<QMenu*>(accessory.get()))
        menu->exec(event->globalPos());
}

bool CollageWallView::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    // The open button of the hover controls says what it does.
    const auto* help = static_cast<QHelpEvent*>(event);
    const auto tile = takesPointer() ? tileAt(help->pos()) : std::nullopt;
    // Without a tile the rectangle is empty and contains no point.
    const QRectF open = tile ? CollageHoverControls::openButton(tile->rect) : QRectF();
    if (tile && tile->slot >= 0 && hoverControlsShown(tile->slot) && open.contains(help->pos())) {
        QToolTip::showText(help->globalPos(), QStringLiteral("Open in a full slideshow"), this, open.toAlignedRect());
    } else {
        QToolTip::hideText();
        // Qt's way of saying that no tip belongs here; a tip left from before is taken down first.
        event->ignore();
    }
    return true;
}

bool CollageWallView::eventFilter(QObject* watched, QEvent* event)
{
    // Any menu of the program that is open holds the wall.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && qobject_cast<QMenu*>(watched)) {
        if (event->type() == QEvent::Show) {
            // The menu itself is the token: the same pointer ends the hold when it hides or is
            // destroyed.
            m_wall->menuBeganTracking(watched);
            // A menu may be shown many times but is connected only the first time, when the
            // insertion succeeds.
            if (m_watchedMenus.insert(watched).second)
                connect(watched, &QObject::destroyed, this, [this, watched] {
                    // A menu destroyed without a hide event would otherwise hold the wall for
                    // good. The pointer serves only as an address here, as the menu is already
                    // being taken apart.
                    m_watchedMenus.erase(watched);
                    m_wall->menuEndedTracking(watched);
                });
        } else {
            m_wall->menuEndedTracking(watched);
        }
    }
    // The filter only watches; the event goes on to its own receiver.
    return QWidget::eventFilter(watched, event);
}

} // namespace engine
