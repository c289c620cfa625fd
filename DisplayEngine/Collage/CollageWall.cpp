#include "DisplayEngine/Collage/CollageWall.h"

#include "DisplayEngine/Collage/CollageCoordinator.h"
#include "DisplayEngine/Collage/CollageDropList.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

namespace {

constexpr double distantPast = -std::numeric_limits<double>::infinity();
constexpr double clockSlack = 0.001;

double positiveModulo(double value, double period)
{
    double result = std::fmod(value, period);
    if (result < 0)
        result += period;
    return result;
}

} // namespace

CollageWall::CollageWall(Inputs inputs, CollageSlideshowSettingsStore& settings, CollageCoordinator* coordinator,
                         platform::Scheduler& scheduler, UniformRandom random)
    : m_inputs(std::move(inputs))
    , m_settings(settings)
    , m_coordinator(coordinator)
    , m_scheduler(scheduler)
    , m_random(std::move(random))
    , m_seenSettings(settings.currentSettings())
    , m_seenScrollReversed(settings.flowScrollReversed())
    , m_seenScrollPaused(settings.flowScrollPaused())
    , m_lastInteractionAt(distantPast)
    , m_externalInteractionAt(distantPast)
{
    connect(&m_settings, &CollageSlideshowSettingsStore::changed, this, &CollageWall::settingsChanged);
    if (const CollageBroadcast* published = currentBroadcast())
        m_lastMirrorSeq = published->seq;
    if (coordinator)
        connect(coordinator, &CollageCoordinator::mirrorChanged, this, &CollageWall::applyMirror);
}

CollageWall::~CollageWall() = default;

// ---- Geometry constants ---------------------------------------------------------------------

const std::vector<QRectF>& CollageWall::baseTemplate()
{
    static const std::vector<QRectF> rectangles{
        {0, 0, 0.6, 0.62},      {0.6, 0, 0.4, 0.31},   {0.6, 0.31, 0.4, 0.31},
        {0, 0.62, 0.3, 0.38},   {0.3, 0.62, 0.3, 0.38}, {0.6, 0.62, 0.4, 0.38},
    };
    return rectangles;
}

std::vector<QRectF> CollageWall::variant(int index)
{
    const int which = ((index % 4) + 4) % 4;
    std::vector<QRectF> rectangles = baseTemplate();
    for (QRectF& r : rectangles) {
        double x = r.x();
        double y = r.y();
        if (which == 1 || which == 3)
            x = 1 - (r.x() + r.width());
        if (which == 2 || which == 3)
            y = 1 - (r.y() + r.height());
        r.moveTo(x, y);
    }
    return rectangles;
}

double CollageWall::now() const
{
    return std::chrono::duration<double>(m_scheduler.monotonicClock().now().time_since_epoch()).count();
}

FlowOrientation CollageWall::effectiveOrientation() const
{
    return m_inputs.orientationOverride.value_or(m_settings.flowOrientation());
}

int CollageWall::flowColumnCount(double width, double height) const
{
    const bool horizontal = isHorizontal();
    return CollageSlideshowSettings::flowColumnCount(m_settings.flowColumnAdjustment(), horizontal ? height : width,
                                                     horizontal ? flowTargetRowHeight : flowTargetColumnWidth);
}

const std::vector<ImageItem>& CollageWall::slotHistory(int slot) const
{
    static const std::vector<ImageItem> none;
    const auto found = m_slotHistory.find(slot);
    return found == m_slotHistory.end() ? none : found->second;
}

const std::vector<ImageItem>& CollageWall::slotForward(int slot) const
{
    static const std::vector<ImageItem> none;
    const auto found = m_slotForward.find(slot);
    return found == m_slotForward.end() ? none : found->second;
}

std::set<QUuid> CollageWall::slotIds() const
{
    std::set<QUuid> ids;
    for (const ImageItem& item : m_slots)
        ids.insert(item.id);
    return ids;
}

std::set<QUuid> CollageWall::poolIds() const
{
    std::set<QUuid> ids;
    for (const ImageItem& item : m_inputs.pool)
        ids.insert(item.id);
    return ids;
}

void CollageWall::emitChange(CollageAnimation animation, double duration)
{
    emit changed(CollageWallChange{animation, duration});
}

// ---- Inputs ----------------------------------------------------------------------------------

void CollageWall::setPool(std::vector<ImageItem> pool)
{
    const bool countChanged = pool.size() != m_inputs.pool.size();
    m_inputs.pool = std::move(pool);
    if (countChanged)
        reconcilePool();
    updateScrollState();
}

void CollageWall::setPaused(bool paused)
{
    if (paused == m_inputs.isPaused)
        return;
    m_inputs.isPaused = paused;
    updateScrollState();
}

void CollageWall::setRole(CollageRole role)
{
    if (role == m_inputs.role)
        return;
    m_inputs.role = role;
    switch (role) {
    case CollageRole::independent:
        m_imageClock = 0;
        m_layoutClock = 0;
        break;
    case CollageRole::mirrorLeader:
        broadcast(CollageMutationKind::seed);
        break;
    case CollageRole::mirrorFollower:
        cancelStaggeredSwaps();
        if (const CollageBroadcast* published = currentBroadcast()) {
            takeBroadcast(*published);
            emitChange(CollageAnimation::none, 0);
        }
        break;
    }
    updateScrollState();
}

void CollageWall::setOrientationOverride(std::optional<FlowOrientation> orientation)
{
    m_inputs.orientationOverride = orientation;
    if (m_appeared)
        flowAppearedOrChanged(flowColumnCount(m_width, m_height), m_width, m_height);
}

void CollageWall::setExternalInteractionAt(double time)
{
    m_externalInteractionAt = time;
    updateScrollState();
    schedulePointerResume();
}

void CollageWall::menuBeganTracking(const void* menu)
{
    if (!menu)
        return;
    m_trackingMenus.insert(menu);
    updateScrollState();
}

void CollageWall::menuEndedTracking(const void* menu)
{
    if (!menu)
        return;
    m_trackingMenus.erase(menu);
    updateScrollState();
}

void CollageWall::settingsChanged()
{
    const CollageSlideshowSettings previous = m_seenSettings;
    const bool previousReversed = m_seenScrollReversed;
    const bool previousPaused = m_seenScrollPaused;
    m_seenSettings = m_settings.currentSettings();
    m_seenScrollReversed = m_settings.flowScrollReversed();
    m_seenScrollPaused = m_settings.flowScrollPaused();

    if (previous.flowScrollPointerPause != m_seenSettings.flowScrollPointerPause) {
        updateScrollState();
        schedulePointerResume();
    }
    if (previous.flowInfiniteScroll != m_seenSettings.flowInfiniteScroll || previousPaused != m_seenScrollPaused)
        updateScrollState();
    if (previousReversed != m_seenScrollReversed)
        scrollDirectionChanged(previousReversed);
    if (previous.flowScrollSpeed != m_seenSettings.flowScrollSpeed)
        scrollSpeedChanged(previous.flowScrollSpeed);
    if (m_appeared
        && (previous.flowColumnAdjustment != m_seenSettings.flowColumnAdjustment
            || previous.flowOrientation != m_seenSettings.flowOrientation))
        flowAppearedOrChanged(flowColumnCount(m_width, m_height), m_width, m_height);
    emitChange(CollageAnimation::none, 0);
}

// ---- Appearing, saving, restoring ------------------------------------------------------------

void CollageWall::appear()
{
    m_appeared = true;
    if (!m_inputs.pool.empty()) {
        refillDeck();
        if (m_inputs.role == CollageRole::mirrorFollower || !restoreSaved()) {
            startAfresh();
            if (m_inputs.role == CollageRole::mirrorFollower) {
                if (const CollageBroadcast* published = currentBroadcast())
                    takeBroadcast(*published);
            } else {
                broadcast(CollageMutationKind::seed);
                if (m_inputs.layout == CollageLayout::scatter)
                    advance(true);
            }
        }
        emitChange(CollageAnimation::none, 0);
    }
    // The flow content comes on screen after the wall itself.
    if (m_inputs.layout == CollageLayout::flow && m_width > 0 && m_height > 0)
        flowAppearedOrChanged(flowColumnCount(m_width, m_height), m_width, m_height);
    updateScrollState();
}

bool CollageWall::restoreSaved()
{
    if (!m_inputs.restoreWall)
        return false;
    const std::optional<CollageWallState> saved = m_inputs.restoreWall();
    if (!saved || saved->layout != m_inputs.layout || saved->flowOrientation != effectiveOrientation()
        || saved->poolGeneration != m_inputs.poolGeneration || (saved->slotItems.empty() && saved->drops.empty()))
        return false;
    const std::set<QUuid> ids = poolIds();
    const auto inPool = [&](const ImageItem& item) { return ids.count(item.id) != 0; };
    if (!std::all_of(saved->slotItems.begin(), saved->slotItems.end(), inPool)
        || !std::all_of(saved->drops.begin(), saved->drops.end(),
                        [&](const CollageDrop& drop) { return inPool(drop.item); }))
        return false;

    m_slots = saved->slotItems;
    ++m_flowLayoutGeneration;
    m_flowColumnOf = saved->flowColumnOf;
    m_flowAspect = saved->flowAspect;
    m_flowSeededWidth = saved->flowSeededWidth;
    m_flowSeededHeight = saved->flowSeededHeight;
    m_flowSeededColumns = saved->flowSeededColumns;
    m_drops = saved->drops;
    m_variantIndex = saved->variantIndex;
    m_advanceIndex = 0;
    m_imageClock = 0;
    m_layoutClock = 0;
    m_slotHistory.clear();
    m_slotForward.clear();
    m_wallHistory.clear();
    broadcast(CollageMutationKind::seed);
    return true;
}

void CollageWall::startAfresh()
{
    m_advanceIndex = 0;
    m_variantIndex = 0;
    m_imageClock = 0;
    m_layoutClock = 0;
    m_drops.clear();
    ++m_flowLayoutGeneration;
    m_flowColumnOf.clear();
    m_flowAspect.clear();
    m_flowSeededWidth = 0;
    m_flowSeededHeight = 0;
    m_flowSeededColumns = 0;
    m_slotHistory.clear();
    m_slotForward.clear();
    m_wallHistory.clear();
    m_slots.clear();
    if (m_inputs.layout == CollageLayout::collage) {
        std::set<QUuid> chosen;
        for (std::size_t index = 0; index < baseTemplate().size(); ++index) {
            const std::optional<ImageItem> item = drawFromDeck(chosen);
            if (!item)
                break;
            chosen.insert(item->id);
            m_slots.push_back(*item);
        }
    }
}

void CollageWall::disappear()
{
    m_pointerResumeTask.reset();
    cancelStaggeredSwaps();
    const CollageWallState state = makeWallState();
    if (m_inputs.role != CollageRole::mirrorFollower && !(m_slots.empty() && m_drops.empty()) && m_inputs.captureWall)
        m_inputs.captureWall(state);
    m_appeared = false;
}

CollageWallState CollageWall::makeWallState() const
{
    CollageWallState state;
    state.layout = m_inputs.layout;
    state.slotItems = m_slots;
    state.flowColumnOf = m_flowColumnOf;
    state.flowAspect = m_flowAspect;
    state.flowSeededWidth = m_flowSeededWidth;
    state.flowSeededHeight = m_flowSeededHeight;
    state.flowSeededColumns = m_flowSeededColumns;
    state.flowOrientation = effectiveOrientation();
    state.drops = m_drops;
    state.variantIndex = m_variantIndex;
    state.poolGeneration = m_inputs.poolGeneration;
    return state;
}

// ---- Heartbeat and scroll ---------------------------------------------------------------------

bool CollageWall::holdsForMenusOrCooldown() const
{
    return !m_trackingMenus.empty() || now() - m_lastInteractionAt < interactionCooldown;
}

void CollageWall::tick()
{
    const bool runs = m_inputs.role != CollageRole::mirrorFollower && !m_inputs.isPaused && !m_inputs.pool.empty()
                      && !holdsForMenusOrCooldown();
    if (runs) {
        const double interval = m_settings.imageChangeInterval();
        if (m_inputs.layout != CollageLayout::flow || m_settings.flowAutoCycleTiles()) {
            m_imageClock += heartbeat;
            if (m_imageClock + clockSlack >= interval) {
                m_imageClock = 0;
                advance(true);
            }
        }
        if (m_inputs.layout == CollageLayout::collage && m_settings.shuffleVariedLayout()) {
            m_layoutClock += heartbeat;
            if (m_layoutClock + clockSlack >= m_settings.variedLayoutInterval()) {
                m_layoutClock = 0;
                reshuffleVariant();
            }
        } else if (m_inputs.layout == CollageLayout::flow && m_settings.flowInfiniteScroll()) {
            m_flowRecycleClock += heartbeat;
            if (m_flowRecycleClock + clockSlack >= interval) {
                m_flowRecycleClock = 0;
                recycleScrolledTiles();
            }
        }
    }
    updateScrollState();
}

void CollageWall::updateScrollState()
{
    const double time = now();
    const double pointerPause = m_settings.flowScrollPointerPause();
    const bool mayRun = m_inputs.layout == CollageLayout::flow && m_settings.flowInfiniteScroll()
                        && m_inputs.role != CollageRole::mirrorFollower && !m_inputs.pool.empty()
                        && !(interactionCooldown > time - m_lastInteractionAt) && !m_inputs.isPaused
                        && !(pointerPause > 0 && time - m_externalInteractionAt < pointerPause)
                        && !m_settings.flowScrollPaused() && m_trackingMenus.empty();
    if (!mayRun && m_flowScrollEpoch) {
        m_flowScrollBase = scrollOffset(time);
        m_flowScrollEpoch.reset();
        emit scrollingChanged(false);
    } else if (mayRun && !m_flowScrollEpoch) {
        m_flowScrollEpoch = time;
        m_flowScrollLastSpeed = m_settings.flowScrollSpeed();
        emit scrollingChanged(true);
    }
}

void CollageWall::schedulePointerResume()
{
    m_pointerResumeTask.reset();
    const double pause = m_settings.flowScrollPointerPause();
    if (!(pause > 0))
        return;
    const double remaining = pause - (now() - m_externalInteractionAt);
    if (!(remaining > 0))
        return;
    m_pointerResumeTask = m_scheduler.schedule(platform::Seconds(remaining), platform::Repeat::once,
                                               [this] { updateScrollState(); });
}

double CollageWall::scrollOffset(double time, std::optional<double> speed) const
{
    if (!m_flowScrollEpoch)
        return m_flowScrollBase;
    double velocity = speed.value_or(m_settings.flowScrollSpeed());
    if (m_settings.flowScrollReversed())
        velocity = -velocity;
    return m_flowScrollBase + (time - *m_flowScrollEpoch) * velocity;
}

void CollageWall::scrollSpeedChanged(double previousSpeed)
{
    if (m_flowScrollEpoch) {
        const double time = now();
        double velocity = previousSpeed;
        if (m_settings.flowScrollReversed())
            velocity = -velocity;
        m_flowScrollBase += (time - *m_flowScrollEpoch) * velocity;
        m_flowScrollEpoch = time;
    }
    m_flowScrollLastSpeed = m_settings.flowScrollSpeed();
}

void CollageWall::scrollDirectionChanged(bool previousReversed)
{
    if (!m_flowScrollEpoch)
        return;
    const double time = now();
    double velocity = m_settings.flowScrollSpeed();
    if (previousReversed)
        velocity = -velocity;
    m_flowScrollBase += (time - *m_flowScrollEpoch) * velocity;
    m_flowScrollEpoch = time;
}

int CollageWall::directionSign(int line) const
{
    return m_settings.flowScrollBidirectional() && line % 2 != 0 ? -1 : 1;
}

// ---- Mirroring -------------------------------------------------------------------------------

void CollageWall::broadcast(CollageMutationKind kind)
{
    CollageCoordinator* coordinator = m_coordinator.data();
    if (m_inputs.role != CollageRole::mirrorLeader || coordinator == nullptr)
        return;
    coordinator->publish(m_inputs.layout, m_slots, m_drops, m_variantIndex, kind);
    m_lastMirrorSeq = coordinator->seq();
}

void CollageWall::takeBroadcast(const CollageBroadcast& broadcast)
{
    m_slots = broadcast.slotItems;
    m_drops = broadcast.drops;
    m_variantIndex = broadcast.variantIndex;
    ++m_flowLayoutGeneration;
}

const CollageBroadcast* CollageWall::currentBroadcast() const
{
    const CollageCoordinator* coordinator = m_coordinator.data();
    if (coordinator == nullptr)
        return nullptr;
    const std::optional<CollageBroadcast>& published = coordinator->mirror();
    return published.has_value() ? &*published : nullptr;
}

void CollageWall::applyMirror()
{
    const CollageBroadcast* published = currentBroadcast();
    const std::optional<int> seq = published ? std::optional<int>(published->seq) : std::nullopt;
    if (seq == m_lastMirrorSeq)
        return;
    m_lastMirrorSeq = seq;
    if (m_inputs.role != CollageRole::mirrorFollower || !published)
        return;
    const CollageBroadcast& mirror = *published;
    switch (mirror.kind) {
    case CollageMutationKind::seed:
        takeBroadcast(mirror);
        emitChange(CollageAnimation::none, 0);
        break;
    case CollageMutationKind::advanceSlot:
        m_slots = mirror.slotItems;
        emitChange(CollageAnimation::easeInOut, 0.7);
        break;
    case CollageMutationKind::reshuffleVariant:
        m_variantIndex = mirror.variantIndex;
        emitChange(CollageAnimation::easeInOut, 0.9);
        break;
    case CollageMutationKind::scatterDrop:
        m_drops = mirror.drops;
        emitChange(CollageAnimation::spring, 0.45);
        break;
    case CollageMutationKind::reorderDrop:
        m_drops = mirror.drops;
        emitChange(CollageAnimation::easeInOut, 0.2);
        break;
    }
    // The follower lays the leader's tiles into its own lines.
    if (m_inputs.layout == CollageLayout::flow && m_flowSeededColumns > 0
        && m_flowColumnOf.size() != m_slots.size())
        m_flowColumnOf = assignFlowColumns(m_slots, m_flowSeededColumns);
}

// ---- Steps -----------------------------------------------------------------------------------

void CollageWall::handleWallStep(CollageWallStep step)
{
    if (m_inputs.role == CollageRole::mirrorFollower || m_inputs.pool.empty())
        return;
    settleStaggeredSwaps();
    m_imageClock = 0;
    if (step == CollageWallStep::forward) {
        advance(false);
        return;
    }
    if (m_inputs.layout == CollageLayout::scatter) {
        if (m_drops.empty())
            return;
        m_drops.pop_back();
        emitChange(CollageAnimation::easeOut, 0.35);
        broadcast(CollageMutationKind::scatterDrop);
        return;
    }
    const std::optional<std::vector<ImageItem>> undone = m_wallHistory.popLastBatch(m_slots);
    if (!undone)
        return;
    reflow([&] { m_slots = *undone; });
    emitChange(CollageAnimation::easeInOut, 0.7);
    broadcast(CollageMutationKind::advanceSlot);
}

// ---- The deck and the changes ------------------------------------------------------------------

void CollageWall::refillDeck()
{
    // A shuffle of the pool, kept back to front: the swaps are those of a shuffle from the end,
    // mirrored, so a seeded wall deals the same photos in the same order.
    const std::size_t count = m_inputs.pool.size();
    m_deck.assign(m_inputs.pool.rbegin(), m_inputs.pool.rend());
    for (std::size_t index = count; index > 1; --index) {
        const auto pick = std::min<std::size_t>(index - 1, static_cast<std::size_t>(m_random(0, double(index))));
        std::swap(m_deck[count - index], m_deck[count - 1 - pick]);
    }
}

std::vector<ImageItem> CollageWall::deck() const { return {m_deck.rbegin(), m_deck.rend()}; }

std::optional<ImageItem> CollageWall::drawFromDeck(const std::set<QUuid>& excluding)
{
    if (m_deck.empty())
        refillDeck();
    if (m_deck.empty())
        return std::nullopt;
    // The next card is at the back, so a draw moves only the few excluded cards it passed over.
    auto found = std::find_if(m_deck.rbegin(), m_deck.rend(),
                              [&](const ImageItem& item) { return excluding.count(item.id) == 0; });
    auto taken = found == m_deck.rend() ? m_deck.begin() : std::prev(found.base());
    ImageItem item = std::move(*taken);
    m_deck.erase(taken);
    return item;
}

void CollageWall::advance(bool automatic)
{
    settleStaggeredSwaps();
    if (m_inputs.layout == CollageLayout::scatter) {
        std::set<QUuid> excluded;
        for (std::size_t index = m_drops.size() > 4 ? m_drops.size() - 4 : 0; index < m_drops.size(); ++index)
            excluded.insert(m_drops[index].item.id);
        const std::optional<ImageItem> item = drawFromDeck(excluded);
        if (!item)
            return;
        const QPointF unit = scatterPoint();
        const double rotation = m_random(-13, 13);
        const double scale = m_random(0.85, 1.15);
        m_drops = appendDrop(std::move(m_drops), CollageDrop{QUuid::createUuid(), *item, unit, rotation, scale},
                             scatterMax);
        emitChange(CollageAnimation::spring, 0.45);
        broadcast(CollageMutationKind::scatterDrop);
        return;
    }
    if (m_slots.empty())
        return;
    int count = m_inputs.layout == CollageLayout::collage ? 1 : m_settings.flowTilesPerChange();
    count = std::clamp(count, 1, static_cast<int>(m_slots.size()));
    m_wallHistory.beginBatch();
    advanceSlot();
    if (count < 2)
        return;
    if (automatic && m_inputs.layout == CollageLayout::flow && m_settings.flowStaggerSwaps()) {
        scheduleStaggeredSwaps(count - 1);
        return;
    }
    for (int index = 1; index < count; ++index)
        advanceSlot();
}

void CollageWall::advanceSlot()
{
    if (m_slots.empty())
        return;
    const std::vector<int> order = slotOrder();
    const int slot = order[static_cast<std::size_t>(m_advanceIndex) % order.size()];
    ++m_advanceIndex;
    const ImageItem outgoing = m_slots[static_cast<std::size_t>(slot)];
    const std::optional<ImageItem> incoming = drawFromDeck(slotIds());
    if (!incoming)
        return;
    pushSlotHistory(outgoing, slot);
    m_slotForward.erase(slot);
    m_wallHistory.record({slot, outgoing, *incoming});
    reflow([&] { m_slots[static_cast<std::size_t>(slot)] = *incoming; });
    emitChange(CollageAnimation::easeInOut, 0.7);
    broadcast(CollageMutationKind::advanceSlot);
}

std::vector<int> CollageWall::slotOrder() const
{
    std::vector<int> all(m_slots.size());
    for (std::size_t index = 0; index < all.size(); ++index)
        all[index] = static_cast<int>(index);
    if (m_inputs.layout != CollageLayout::flow)
        return all;
    const int columns = m_flowSeededColumns;
    const double width = seededColumnWidth();
    if (!(m_flowSeededWidth > 0) || !(m_flowSeededHeight > 0) || columns <= 0
        || m_flowColumnOf.size() != m_slots.size() || !(width > 0))
        return all;
    std::vector<int> order;
    if (m_settings.flowInfiniteScroll()) {
        const double offset = scrollOffset(now());
        for (int column = 0; column < columns; ++column) {
            const std::vector<int> visible = visibleTiles(column, offset);
            order.insert(order.end(), visible.begin(), visible.end());
        }
    } else {
        const double mainExtent = seededMainExtent();
        std::vector<double> running(static_cast<std::size_t>(columns), 0.0);
        for (std::size_t slot = 0; slot < m_slots.size(); ++slot) {
            const int column = m_flowColumnOf[slot];
            if (column < 0 || column >= columns)
                continue;
            double& length = running[static_cast<std::size_t>(column)];
            if (length < mainExtent)
                order.push_back(static_cast<int>(slot));
            length += tileLength(m_slots[slot], width) + flowSpacing;
        }
    }
    return order.empty() ? all : order;
}

void CollageWall::scheduleStaggeredSwaps(int count)
{
    if (count < 1)
        return;
    std::erase_if(m_staggeredSwaps, [](const StaggeredSwap& swap) { return !swap.timer->isActive(); });
    const double upper = std::max(0.1, std::min(2.0, 0.6 * m_settings.imageChangeInterval()));
    for (int index = 0; index < count; ++index) {
        const double delay = m_random(0.1, upper);
        m_staggeredSwaps.push_back(StaggeredSwap{
            m_scheduler.schedule(platform::Seconds(delay), platform::Repeat::once,
                                                 [this] { staggeredSwapTask(); })});
    }
}

void CollageWall::staggeredSwapTask()
{
    if (m_inputs.layout != CollageLayout::flow || m_inputs.role == CollageRole::mirrorFollower || m_inputs.isPaused
        || m_inputs.pool.empty() || holdsForMenusOrCooldown())
        return;
    advanceSlot();
}

void CollageWall::settleStaggeredSwaps()
{
    // Swaps still waiting belong to the change that scheduled them: land them in its batch now,
    // so a later step never sees them arrive after it.
    std::vector<StaggeredSwap> pending = std::move(m_staggeredSwaps);
    m_staggeredSwaps.clear();
    for (StaggeredSwap& swap : pending) {
        if (!swap.timer->isActive())
            continue;
        swap.timer->cancel();
        staggeredSwapTask();
    }
}

void CollageWall::cancelStaggeredSwaps()
{
    for (StaggeredSwap& swap : m_staggeredSwaps)
        swap.timer->cancel();
    // The handles are released later: one may be the timer whose callback is running.
    std::erase_if(m_staggeredSwaps, [](const StaggeredSwap& swap) { return !swap.timer->isActive(); });
}

QPointF CollageWall::scatterPoint()
{
    const auto candidate = [this] {
        const double x = m_random(0.16, 0.84);
        return QPointF(x, m_random(0.18, 0.82));
    };
    QPointF best = candidate();
    if (!m_drops.empty()) {
        const auto score = [this](QPointF point) {
            double nearest = std::numeric_limits<double>::infinity();
            for (const CollageDrop& drop : m_drops) {
                const QPointF d = point - drop.unit;
                nearest = std::min(nearest, d.x() * d.x() + d.y() * d.y());
            }
            return nearest;
        };
        double bestScore = score(best);
        for (int index = 1; index < 20; ++index) {
            const QPointF next = candidate();
            const double nextScore = score(next);
            if (nextScore > bestScore) {
                best = next;
                bestScore = nextScore;
            }
        }
    }
    m_lastScatterPoint = best;
    return best;
}

void CollageWall::reshuffleVariant()
{
    constexpr int variants = 4;
    int next = std::min(variants - 1, static_cast<int>(m_random(0, variants)));
    if (next == m_variantIndex)
        next = (next + 1) % variants;
    m_variantIndex = next;
    emitChange(CollageAnimation::easeInOut, 0.9);
    broadcast(CollageMutationKind::reshuffleVariant);
}

void CollageWall::navigateTile(int slot, bool forward)
{
    if (m_inputs.role == CollageRole::mirrorFollower || slot < 0 || slot >= static_cast<int>(m_slots.size())
        || m_inputs.pool.empty())
        return;
    m_lastInteractionAt = now();
    updateScrollState();
    const ImageItem current = m_slots[static_cast<std::size_t>(slot)];
    std::optional<ImageItem> next;
    if (forward) {
        auto& ahead = m_slotForward[slot];
        if (!ahead.empty()) {
            next = ahead.back();
            ahead.pop_back();
            pushSlotHistory(current, slot);
        } else {
            next = nextPoolItem(current, slot);
            if (!next)
                return;
            pushSlotHistory(current, slot);
            m_slotForward.erase(slot);
        }
    } else {
        auto& behind = m_slotHistory[slot];
        if (behind.empty())
            return;
        next = behind.back();
        behind.pop_back();
        pushSlotForward(current, slot);
    }
    m_slots[static_cast<std::size_t>(slot)] = *next;
    emitChange(CollageAnimation::easeInOut, 0.5);
    broadcast(CollageMutationKind::advanceSlot);
}

std::optional<ImageItem> CollageWall::nextPoolItem(const ImageItem& current, int slot) const
{
    const auto& pool = m_inputs.pool;
    if (pool.empty())
        return std::nullopt;
    std::set<QUuid> others;
    for (std::size_t index = 0; index < m_slots.size(); ++index) {
        if (static_cast<int>(index) != slot)
            others.insert(m_slots[index].id);
    }
    const auto found = std::find(pool.begin(), pool.end(), current);
    const std::size_t start = found == pool.end() ? 0 : static_cast<std::size_t>(found - pool.begin());
    const ImageItem* chosen = nullptr;
    for (std::size_t step = 1; step <= pool.size(); ++step) {
        chosen = &pool[(start + step) % pool.size()];
        if (others.count(chosen->id) == 0)
            break;
    }
    if (!chosen || chosen->id == current.id)
        return std::nullopt;
    return *chosen;
}

void CollageWall::pushSlotHistory(const ImageItem& item, int slot) { pushCapped(m_slotHistory[slot], item); }

void CollageWall::pushSlotForward(const ImageItem& item, int slot) { pushCapped(m_slotForward[slot], item); }

void CollageWall::pushCapped(std::vector<ImageItem>& list, const ImageItem& item)
{
    list.push_back(item);
    if (list.size() > static_cast<std::size_t>(slotHistoryDepth))
        list.erase(list.begin(), list.end() - slotHistoryDepth);
}

void CollageWall::raiseDrop(const QUuid& id)
{
    if (m_inputs.role == CollageRole::mirrorFollower)
        return;
    const auto found = std::find_if(m_drops.begin(), m_drops.end(), [&](const CollageDrop& drop) { return drop.id == id; });
    if (found == m_drops.end() || found + 1 == m_drops.end())
        return;
    m_drops = bringDropToFront(std::move(m_drops), id);
    emitChange(CollageAnimation::easeInOut, 0.2);
    broadcast(CollageMutationKind::reorderDrop);
}

// ---- Pool changes ------------------------------------------------------------------------------

std::vector<ImageItem> CollageWall::itemsInPool(const std::vector<ImageItem>& items, const std::set<QUuid>& ids)
{
    std::vector<ImageItem> kept;
    for (const ImageItem& item : items) {
        if (ids.count(item.id) != 0)
            kept.push_back(item);
    }
    return kept;
}

void CollageWall::replaceSlots(const std::set<QUuid>& ids)
{
    for (std::size_t slot = 0; slot < m_slots.size(); ++slot) {
        if (ids.count(m_slots[slot].id) == 0)
            continue;
        if (const std::optional<ImageItem> item = drawFromDeck(slotIds()))
            m_slots[slot] = *item;
    }
}

void CollageWall::reconcilePool()
{
    if (m_inputs.pool.empty())
        return;
    const std::set<QUuid> ids = poolIds();
    std::set<QUuid> missingSlots;
    for (const ImageItem& item : m_slots) {
        if (ids.count(item.id) == 0)
            missingSlots.insert(item.id);
    }
    const bool missingDrop = std::any_of(m_drops.begin(), m_drops.end(),
                                         [&](const CollageDrop& drop) { return ids.count(drop.item.id) == 0; });
    if (missingSlots.empty() && !missingDrop)
        return;
    m_deck = itemsInPool(m_deck, ids);
    std::erase_if(m_flowAspect, [&](const auto& entry) { return ids.count(entry.first) == 0; });
    for (auto& [slot, list] : m_slotHistory)
        list = itemsInPool(list, ids);
    for (auto& [slot, list] : m_slotForward)
        list = itemsInPool(list, ids);
    m_wallHistory.retainSwaps([&](const ImageItem& item) { return ids.count(item.id) != 0; });
    if (missingDrop) {
        std::erase_if(m_drops, [&](const CollageDrop& drop) { return ids.count(drop.item.id) == 0; });
        emitChange(CollageAnimation::easeInOut, 0.25);
    }
    if (!missingSlots.empty()) {
        reflow([&] { replaceSlots(missingSlots); });
        emitChange(CollageAnimation::easeInOut, 0.5);
    }
    broadcast(CollageMutationKind::advanceSlot);
}

// ---- Flow layout -----------------------------------------------------------------------------

double CollageWall::aspectOf(const QUuid& itemId) const
{
    const auto found = m_flowAspect.find(itemId);
    return found == m_flowAspect.end() ? flowDefaultAspect : found->second;
}

double CollageWall::tileLength(const ImageItem& item, double crossSize) const
{
    const double aspect = std::max(minimumAspect, aspectOf(item.id));
    return isHorizontal() ? crossSize * aspect : crossSize / aspect;
}

std::vector<int> CollageWall::slotsOfLine(int line, int columns) const
{
    std::vector<int> result;
    if (columns <= 0)
        return result;
    for (std::size_t slot = 0; slot < m_slots.size(); ++slot) {
        const int of = slot < m_flowColumnOf.size() ? m_flowColumnOf[slot] : static_cast<int>(slot) % columns;
        if (of == line)
            result.push_back(static_cast<int>(slot));
    }
    return result;
}

double CollageWall::lineLength(const std::vector<int>& lineSlots, double crossSize) const
{
    if (lineSlots.empty() || !(crossSize > 0))
        return 0;
    double total = 0;
    for (int slot : lineSlots) {
        if (slot >= 0 && slot < static_cast<int>(m_slots.size()))
            total += tileLength(m_slots[static_cast<std::size_t>(slot)], crossSize);
    }
    return total + static_cast<double>(lineSlots.size() - 1) * flowSpacing;
}

std::vector<int> CollageWall::assignFlowColumns(const std::vector<ImageItem>& items, int columns) const
{
    std::vector<double> running(static_cast<std::size_t>(std::max(1, columns)), 0.0);
    std::vector<int> result;
    result.reserve(items.size());
    const bool horizontal = isHorizontal();
    for (const ImageItem& item : items) {
        const auto shortest = std::min_element(running.begin(), running.end());
        const double aspect = std::max(minimumAspect, aspectOf(item.id));
        *shortest += horizontal ? aspect : 1 / aspect;
        result.push_back(static_cast<int>(shortest - running.begin()));
    }
    return result;
}

bool CollageWall::flowAppearedOrChanged(int columns, double width, double height)
{
    if (m_inputs.layout != CollageLayout::flow || !(width > 0) || !(height > 0))
        return false;
    const FlowOrientation orientation = effectiveOrientation();
    if (!m_flowColumns) {
        m_flowColumns = columns;
        m_flowOrientationSeen = orientation;
        if (m_inputs.onFlowColumns)
            m_inputs.onFlowColumns(columns);
        seedFlow(columns, false, width, height);
        updateScrollState();
        return true;
    }
    if (orientation == m_flowOrientationSeen && columns == *m_flowColumns)
        return false;
    m_flowColumns = columns;
    m_flowOrientationSeen = orientation;
    if (m_inputs.onFlowColumns)
        m_inputs.onFlowColumns(columns);
    seedFlow(columns, true, width, height);
    return true;
}

void CollageWall::setSize(double width, double height)
{
    m_width = width;
    m_height = height;
    if (m_appeared)
        flowAppearedOrChanged(flowColumnCount(width, height), width, height);
}

void CollageWall::seedFlow(int columns, bool force, double width, double height)
{
    if (m_inputs.layout != CollageLayout::flow || !(width > 0) || !(height > 0) || columns <= 0)
        return;
    const bool horizontal = isHorizontal();
    const auto cross = [horizontal](double w, double h) { return horizontal ? h : w; };
    if (!force && !m_slots.empty() && cross(m_flowSeededWidth, m_flowSeededHeight) == cross(width, height))
        return;
    if (m_inputs.pool.empty())
        return;
    cancelStaggeredSwaps();
    if (m_inputs.role == CollageRole::mirrorFollower) {
        // A follower shows the leader's photos: it only lays them into its own lines.
        m_flowColumnOf = assignFlowColumns(m_slots, columns);
        ++m_flowLayoutGeneration;
        m_flowSeededWidth = width;
        m_flowSeededHeight = height;
        m_flowSeededColumns = columns;
        m_flowTrackAnchor.clear();
        emitChange(CollageAnimation::none, 0);
        return;
    }
    const double crossSize = (cross(width, height) - (columns + 1) * flowSpacing) / columns;
    const double mainLength = horizontal ? width : height;
    const double estimate = horizontal ? crossSize : crossSize * flowFillHeightFactor;
    const int perLine = static_cast<int>(std::ceil(mainLength / std::max(1.0, estimate))) + 4;
    const int total = columns * perLine;
    std::vector<ImageItem> seeded;
    std::set<QUuid> chosen;
    for (int index = 0; index < total; ++index) {
        const std::optional<ImageItem> item = drawFromDeck(chosen);
        if (!item)
            break;
        chosen.insert(item->id);
        seeded.push_back(*item);
    }
    m_slots = std::move(seeded);
    ++m_flowLayoutGeneration;
    m_flowColumnOf = assignFlowColumns(m_slots, columns);
    m_flowSeededWidth = width;
    m_flowSeededHeight = height;
    m_flowSeededColumns = columns;
    m_slotHistory.clear();
    m_slotForward.clear();
    m_wallHistory.clear();
    m_advanceIndex = 0;
    m_flowTrackAnchor.clear();
    m_flowRecycleClock = 0;
    emitChange(CollageAnimation::none, 0);
    broadcast(CollageMutationKind::seed);
}

bool CollageWall::isScrollingFlowWall() const
{
    return m_inputs.layout == CollageLayout::flow && m_settings.flowInfiniteScroll()
           && m_inputs.role != CollageRole::mirrorFollower && m_flowSeededColumns > 0 && !m_slots.empty()
           && seededColumnWidth() > 0;
}

double CollageWall::seededCrossExtent() const { return isHorizontal() ? m_flowSeededHeight : m_flowSeededWidth; }
double CollageWall::seededMainExtent() const { return isHorizontal() ? m_flowSeededWidth : m_flowSeededHeight; }

double CollageWall::seededColumnWidth() const
{
    if (m_flowSeededColumns <= 0)
        return 0;
    return (seededCrossExtent() - (m_flowSeededColumns + 1) * flowSpacing) / m_flowSeededColumns;
}

std::vector<int> CollageWall::visibleTiles(int column, double offset) const
{
    const std::vector<int> tiles = slotsOfLine(column, m_flowSeededColumns);
    const double width = seededColumnWidth();
    const double mainExtent = seededMainExtent();
    std::vector<double> starts;
    double period = 0;
    for (int slot : tiles) {
        starts.push_back(period);
        period += tileLength(m_slots[static_cast<std::size_t>(slot)], width) + flowSpacing;
    }
    if (!(period > 0) || !(mainExtent > 0))
        return tiles;
    const auto anchor = m_flowTrackAnchor.find(column);
    const double q = directionSign(column) * offset - (anchor == m_flowTrackAnchor.end() ? 0 : anchor->second);
    const double t = positiveModulo(q, period);
    std::vector<int> visible;
    for (std::size_t index = 0; index < tiles.size(); ++index) {
        const double a = starts[index];
        const double b = a + tileLength(m_slots[static_cast<std::size_t>(tiles[index])], width);
        if ((t < b && t + mainExtent > a) || t + mainExtent > a + period)
            visible.push_back(tiles[index]);
    }
    return visible;
}

std::map<int, CollageWall::ColumnRecord> CollageWall::recordColumns() const
{
    std::map<int, ColumnRecord> columns;
    const double width = seededColumnWidth();
    for (int column = 0; column < m_flowSeededColumns; ++column) {
        ColumnRecord record;
        record.tiles = slotsOfLine(column, m_flowSeededColumns);
        if (record.tiles.empty())
            continue;
        for (int slot : record.tiles)
            record.lengths.push_back(tileLength(m_slots[static_cast<std::size_t>(slot)], width));
        columns.emplace(column, std::move(record));
    }
    return columns;
}

std::optional<double> CollageWall::reanchored(const ColumnRecord& before, const std::vector<double>& newLengths,
                                              double q, double anchor) const
{
    double period = 0;
    for (double length : before.lengths)
        period += length + flowSpacing;
    if (before.tiles.empty() || newLengths.size() != before.lengths.size() || !(period > 0))
        return std::nullopt;
    const double position = positiveModulo(q - anchor, period);
    // The tile at the window start keeps the same distance into it, whatever the new lengths.
    std::size_t tile = before.lengths.size() - 1;
    double oldStart = 0;
    double start = 0;
    for (std::size_t index = 0; index < before.lengths.size(); ++index) {
        const double end = start + before.lengths[index] + flowSpacing;
        if (position >= start && position < end) {
            tile = index;
            oldStart = start;
            break;
        }
        if (index + 1 == before.lengths.size())
            oldStart = start;
        start = end;
    }
    double newStart = 0;
    for (std::size_t index = 0; index < tile; ++index)
        newStart += newLengths[index] + flowSpacing;
    return q - (position - oldStart + newStart);
}

void CollageWall::reflow(const std::function<void()>& change)
{
    if (!isScrollingFlowWall()) {
        change();
        return;
    }
    const double offset = scrollOffset(now());
    const std::map<int, ColumnRecord> before = recordColumns();
    change();
    const double width = seededColumnWidth();
    for (const auto& [column, record] : before) {
        std::vector<double> lengths;
        for (int slot : record.tiles) {
            lengths.push_back(slot < static_cast<int>(m_slots.size())
                                  ? tileLength(m_slots[static_cast<std::size_t>(slot)], width)
                                  : 0);
        }
        const auto found = m_flowTrackAnchor.find(column);
        const double anchor = found == m_flowTrackAnchor.end() ? 0 : found->second;
        m_flowTrackAnchor[column] =
            reanchored(record, lengths, directionSign(column) * offset, anchor).value_or(anchor);
    }
}

bool CollageWall::needsReflow(const QUuid& itemId, double aspect) const
{
    if (!isScrollingFlowWall() || m_flowColumnOf.size() != m_slots.size())
        return false;
    std::set<int> affected;
    for (std::size_t slot = 0; slot < m_slots.size(); ++slot) {
        if (m_slots[slot].id == itemId)
            affected.insert(m_flowColumnOf[slot]);
    }
    const double offset = scrollOffset(now());
    const double width = seededColumnWidth();
    const std::map<int, ColumnRecord> before = recordColumns();
    const double newLength = isHorizontal() ? width * std::max(minimumAspect, aspect)
                                            : width / std::max(minimumAspect, aspect);
    for (int column : affected) {
        const auto record = before.find(column);
        if (record == before.end())
            continue;
        std::vector<double> lengths = record->second.lengths;
        for (std::size_t index = 0; index < lengths.size(); ++index) {
            if (m_slots[static_cast<std::size_t>(record->second.tiles[index])].id == itemId)
                lengths[index] = newLength;
        }
        const auto found = m_flowTrackAnchor.find(column);
        const double anchor = found == m_flowTrackAnchor.end() ? 0 : found->second;
        const std::optional<double> moved = reanchored(record->second, lengths, directionSign(column) * offset, anchor);
        if (moved && std::abs(*moved - anchor) > 0.5)
            return true;
    }
    return false;
}

void CollageWall::noteAspect(double aspect, const QUuid& itemId)
{
    if (!(aspect > 0))
        return;
    const auto found = m_flowAspect.find(itemId);
    if (found != m_flowAspect.end() && found->second == aspect)
        return;
    const bool shift = needsReflow(itemId, aspect);
    reflow([&] { m_flowAspect[itemId] = aspect; });
    if (shift)
        emitChange(CollageAnimation::none, 0);
    else
        emitChange(CollageAnimation::easeInOut, 0.45);
}

void CollageWall::recycleScrolledTiles()
{
    const double mainExtent = seededMainExtent();
    if (!isScrollingFlowWall() || m_inputs.pool.empty() || m_flowColumnOf.size() != m_slots.size()
        || !(mainExtent > 0))
        return;
    const double offset = scrollOffset(now());
    std::vector<int> chosen;
    for (int column = 0; column < m_flowSeededColumns; ++column) {
        const std::vector<int> tiles = slotsOfLine(column, m_flowSeededColumns);
        const std::vector<int> visible = visibleTiles(column, offset);
        if (tiles.empty() || visible.empty() || visible.size() == tiles.size())
            continue;
        const std::set<int> shown(visible.begin(), visible.end());
        int direction = directionSign(column);
        if (m_settings.flowScrollReversed())
            direction = -direction;
        for (std::size_t index = 0; index < tiles.size(); ++index) {
            const int tile = tiles[index];
            const int next = tiles[(index + 1) % tiles.size()];
            const bool tileShown = shown.count(tile) != 0;
            const bool nextShown = shown.count(next) != 0;
            if (direction > 0 && tileShown && !nextShown) {
                chosen.push_back(next);
                break;
            }
            if (direction < 0 && !tileShown && nextShown) {
                chosen.push_back(tile);
                break;
            }
        }
    }
    if (chosen.empty())
        return;
    bool changedSlot = false;
    reflow([&] { changedSlot = replaceRecycled(chosen); });
    if (changedSlot) {
        emitChange(CollageAnimation::none, 0);
        broadcast(CollageMutationKind::advanceSlot);
    }
}

bool CollageWall::replaceRecycled(const std::vector<int>& chosen)
{
    bool changedSlot = false;
    for (int slot : chosen) {
        if (slot < 0 || slot >= static_cast<int>(m_slots.size()))
            continue;
        pushSlotHistory(m_slots[static_cast<std::size_t>(slot)], slot);
        m_slotForward.erase(slot);
        if (const std::optional<ImageItem> item = drawFromDeck(slotIds())) {
            m_slots[static_cast<std::size_t>(slot)] = *item;
            changedSlot = true;
        }
    }
    return changedSlot;
}

} // namespace engine
