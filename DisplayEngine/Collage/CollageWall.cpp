/*
 * Runs one collage wall: it holds the content (slots, drops, variant and histories) and the deck,
 * and leaves placing and stepping to its arrangement. `appear` restores or deals the content,
 * `tick` drives the automatic changes, and `disappear` hands the state out for a later restore. A
 * change alters `m_content`, is announced with `emitChange` and then goes to the followers through
 * `broadcast`; a follower takes it up in `applyMirror`. Pause, pointer, menus and settings all
 * lead to `updateScrollState`, which has the arrangement look at its scrolling again.
 */
#include "DisplayEngine/Collage/CollageWall.h"

#include "DisplayEngine/Collage/CollageCoordinator.h"
#include "DisplayEngine/Collage/CollageArrangements.h"
#include "DisplayEngine/Collage/CollageDropList.h"
#include "DisplayEngine/Collage/CollageMosaicArrangement.h"

#include <algorithm>
#include <limits>

namespace engine {

namespace {

// Makes the time since the last interaction infinite, so neither the cooldown nor the pointer
// pause holds a wall that has not been touched yet.
constexpr double distantPast = -std::numeric_limits<double>::infinity();

// Keeps the order of `items`, which matters because the deck deals from its back and the slot
// histories are stepped through from theirs.
std::vector<ImageItem> itemsInPool(const std::vector<ImageItem>& items, const std::set<QUuid>& ids)
{
    std::vector<ImageItem> kept;
    for (const ImageItem& item : items) {
        if (ids.count(item.id) != 0)
            kept.push_back(item);
    }
    return kept;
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
    CollageWallHost& host = *this;
    // An arrangement may keep references to the wall and to its `m_random`, as the scatter one
    // does, so it must not outlive this object.
    m_arrangement = makeCollageArrangement(m_inputs.layout, host, {m_settings, m_scheduler, m_random});
    connect(&m_settings, &CollageSlideshowSettingsStore::changed, this, &CollageWall::settingsChanged);
    // A broadcast that is already out counts as seen, so `applyMirror` reacts only to another one.
    // A follower copies the present state in `appear` or `setRole`.
    if (const CollageBroadcast* published = currentBroadcast())
        m_lastMirrorSeq = published->seq;
    if (coordinator)
        connect(coordinator, &CollageCoordinator::mirrorChanged, this, &CollageWall::applyMirror);
}

CollageWall::~CollageWall() = default;

std::vector<QRectF> CollageWall::variant(int index) { return CollageMosaicArrangement::variant(index); }

double CollageWall::now() const
{
    return std::chrono::duration<double>(m_scheduler.monotonicClock().now().time_since_epoch()).count();
}

FlowOrientation CollageWall::effectiveOrientation() const
{
    return m_inputs.orientationOverride.value_or(m_settings.flowOrientation());
}

const std::vector<ImageItem>& CollageWall::slotHistory(int slot) const
{
    // A slot without a history gets this shared empty list, so that a reference can be returned
    // without adding an entry to the map.
    static const std::vector<ImageItem> none;
    const auto found = m_content.slotHistory.find(slot);
    return found == m_content.slotHistory.end() ? none : found->second;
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

void CollageWall::noteScrolling(bool scrolling)
{
    m_scrolling = scrolling;
    emit scrollingChanged(scrolling);
}

void CollageWall::noteColumns(int columns)
{
    if (m_inputs.onFlowColumns)
        m_inputs.onFlowColumns(columns);
}

CollageWallLayout layoutCollageWall(const CollageWall& wall, QSizeF size, double time)
{
    CollageWallLayout layout;
    // A size without area gives a layout without tiles, so an arrangement's `place` gets only
    // positive sizes from here.
    if (size.width() > 0 && size.height() > 0)
        wall.arrangement().place(size, time, layout);
    return layout;
}

// ---- Inputs ----------------------------------------------------------------------------------

void CollageWall::setPool(std::vector<ImageItem> pool)
{
    // Both comparisons have to come before the move, which replaces the old pool.
    const bool countChanged = pool.size() != m_inputs.pool.size();
    const bool sameItems = pool == m_inputs.pool;
    m_inputs.pool = std::move(pool);
    // A shuffle made ahead of its draw is made again from the pool as the draw finds it.
    if (m_deckShuffledAhead && !sameItems) {
        // `shuffleEmptiedDeck` does nothing while cards are left, hence the clearing.
        m_deck.clear();
        shuffleEmptiedDeck();
    }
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
        // An independent wall counts its intervals from the change of role, not from time gathered
        // in an earlier one.
        m_imageClock = 0;
        m_arrangement->resetClock();
        break;
    case CollageRole::mirrorLeader:
        // Publishing at once gives followers the new leader's state without waiting for its next
        // change.
        broadcast(CollageMutationKind::seed);
        break;
    case CollageRole::mirrorFollower:
        // The wall's own pending work is cancelled before the leader's content replaces what it
        // was meant for. If nothing is published yet, the wall keeps its content until
        // `applyMirror` brings some.
        m_arrangement->cancelPending();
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
    // Before `appear` the orientation is only stored, and the layout made there uses it.
    if (m_appeared)
        m_arrangement->layOut(m_width, m_height);
}

void CollageWall::setExternalInteractionAt(double time)
{
    // `time` has to come from the clock that `now()` reads, because the two are subtracted.
    m_externalInteractionAt = time;
    updateScrollState();
    // The call above applies the pause now; this one arranges another look for when it runs out.
    schedulePointerResume();
}

void CollageWall::menuBeganTracking(const void* menu)
{
    if (!menu)
        return;
    // Menus are kept by pointer, so closing one does not release the wall while another is still
    // open.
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
    // The signal does not say what changed, so the values seen last are compared with the present
    // ones. The new values are stored before anything reacts, so a change made during the
    // reactions is compared with them and not with older ones.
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
    m_arrangement->scrollSettingsChanged(previous.flowScrollSpeed, previousReversed);
    // Of the persisted settings, only these two call for a new layout here, and before `appear`
    // there is nothing on screen to lay out.
    if (m_appeared
        && (previous.flowColumnAdjustment != m_seenSettings.flowColumnAdjustment
            || previous.flowOrientation != m_seenSettings.flowOrientation))
        m_arrangement->layOut(m_width, m_height);
    emitChange(CollageAnimation::none, 0);
}

// ---- Appearing, saving, restoring ------------------------------------------------------------

void CollageWall::appear()
{
    m_appeared = true;
    if (!m_inputs.pool.empty()) {
        refillDeck();
        // A follower does not try to restore: it deals a provisional wall, which the leader's
        // broadcast replaces if there is one. A restored wall needs no seed here, since
        // `restoreSaved` has broadcast it already.
        if (m_inputs.role == CollageRole::mirrorFollower || !restoreSaved()) {
            startAfresh();
            if (m_inputs.role == CollageRole::mirrorFollower) {
                if (const CollageBroadcast* published = currentBroadcast())
                    takeBroadcast(*published);
            } else {
                // The seed goes out before `started`, so that a change made there, such as the
                // first card of a scatter wall, reaches the followers on top of it.
                broadcast(CollageMutationKind::seed);
                m_arrangement->started();
            }
        }
        emitChange(CollageAnimation::none, 0);
    }
    // The flow content comes on screen after the wall itself.
    m_arrangement->layOut(m_width, m_height);
    updateScrollState();
}

void CollageWall::setSize(double width, double height)
{
    m_width = width;
    m_height = height;
    // The size is kept in either case, because `appear` lays out with it.
    if (m_appeared)
        m_arrangement->layOut(width, height);
}

bool CollageWall::restoreSaved()
{
    if (!m_inputs.restoreWall)
        return false;
    const std::optional<CollageWallState> saved = m_inputs.restoreWall();
    // A saved wall fits only the same layout, orientation and pool generation. One with neither
    // slots nor drops counts as none, so the wall is dealt anew.
    if (!saved || saved->layout != m_inputs.layout || saved->flowOrientation != effectiveOrientation()
        || saved->poolGeneration != m_inputs.poolGeneration || (saved->slotItems.empty() && saved->drops.empty()))
        return false;
    const std::set<QUuid> ids = poolIds();
    const auto inPool = [&](const ImageItem& item) { return ids.count(item.id) != 0; };
    // A single photo missing from the pool rejects the whole state. This is checked before
    // anything is copied, so a refusal leaves the content as it was.
    if (!std::all_of(saved->slotItems.begin(), saved->slotItems.end(), inPool)
        || !std::all_of(saved->drops.begin(), saved->drops.end(),
                        [&](const CollageDrop& drop) { return inPool(drop.item); }))
        return false;

    m_content.slotItems = saved->slotItems;
    ++m_layoutGeneration;
    m_arrangement->restore(*saved);
    m_content.drops = saved->drops;
    m_content.variantIndex = saved->variantIndex;
    m_content.advanceIndex = 0;
    m_imageClock = 0;
    m_arrangement->resetClock();
    // The histories belong to the content just replaced; a step back through them would put its
    // photos among the restored ones.
    m_content.clearHistory();
    broadcast(CollageMutationKind::seed);
    return true;
}

void CollageWall::startAfresh()
{
    m_content.advanceIndex = 0;
    m_content.variantIndex = 0;
    m_imageClock = 0;
    m_arrangement->resetClock();
    m_content.drops.clear();
    ++m_layoutGeneration;
    m_content.clearHistory();
    m_content.slotItems.clear();
    m_arrangement->startAfresh();
}

void CollageWall::disappear()
{
    // Without this the task could still wake the scrolling of a wall that has left the screen.
    m_pointerResumeTask.reset();
    m_arrangement->cancelPending();
    const CollageWallState state = makeWallState();
    // A follower's content is its leader's, and an empty wall would be refused by `restoreSaved`,
    // so neither is captured.
    if (m_inputs.role != CollageRole::mirrorFollower && !(m_content.slotItems.empty() && m_content.drops.empty())
        && m_inputs.captureWall)
        m_inputs.captureWall(state);
    m_appeared = false;
}

CollageWallState CollageWall::makeWallState() const
{
    CollageWallState state;
    state.layout = m_inputs.layout;
    state.slotItems = m_content.slotItems;
    m_arrangement->save(state);
    // The orientation in effect and the pool generation go along so that `restoreSaved` can tell
    // whether the state still fits.
    state.flowOrientation = effectiveOrientation();
    state.drops = m_content.drops;
    state.variantIndex = m_content.variantIndex;
    state.poolGeneration = m_inputs.poolGeneration;
    return state;
}

// ---- Heartbeat and scroll ---------------------------------------------------------------------

bool CollageWall::holdsForMenusOrCooldown() const
{
    // The pointer pause is left out here on purpose of the two rules: it counts in `letsScroll`
    // but does not hold back `tick`.
    return !m_trackingMenus.empty() || now() - m_lastInteractionAt < interactionCooldown;
}

void CollageWall::tick()
{
    // While the wall is held, its clocks stand still instead of gathering time, so no overdue
    // change follows when it runs again.
    const bool runs = m_inputs.role != CollageRole::mirrorFollower && !m_inputs.isPaused && !m_inputs.pool.empty()
                      && !holdsForMenusOrCooldown();
    if (runs) {
        // Each call counts as `heartbeat` seconds without measuring, so the intervals are right
        // only if `tick` is called at that rate. The image clock is consulted only for
        // arrangements that cycle on the heartbeat.
        if (m_arrangement->cyclesOnHeartbeat()
            && collageClockReaches(m_imageClock, heartbeat, m_settings.imageChangeInterval()))
            advance(true);
        m_arrangement->tick(heartbeat);
    }
    // Done while the wall is held too, so that the end of a cooldown, for which no task is
    // scheduled here, is noticed at the next beat.
    updateScrollState();
}

void CollageWall::updateScrollState() { m_arrangement->updateScroll(); }

bool CollageWall::letsScroll(double time) const
{
    // Each condition stops the scrolling by itself, and a pointer pause of 0 switches that rule
    // off. With a pause of 2 s and the pointer last noted at 10 s, a `time` of 11.9 is held and 12
    // is not.
    const double pointerPause = m_settings.flowScrollPointerPause();
    return m_inputs.role != CollageRole::mirrorFollower && !m_inputs.pool.empty()
           && !(interactionCooldown > time - m_lastInteractionAt) && !m_inputs.isPaused
           && !(pointerPause > 0 && time - m_externalInteractionAt < pointerPause) && m_trackingMenus.empty();
}

void CollageWall::schedulePointerResume()
{
    // Dropping the earlier task first means that repeated pointer moves push the resume back
    // instead of piling up tasks.
    m_pointerResumeTask.reset();
    const double pause = m_settings.flowScrollPointerPause();
    if (!(pause > 0))
        return;
    // With a pause of 2 s and the pointer noted 0.5 s ago, the task is set for 1.5 s from now. If
    // the pause is already over, no task is needed.
    const double remaining = pause - (now() - m_externalInteractionAt);
    if (!(remaining > 0))
        return;
    m_pointerResumeTask = m_scheduler.schedule(platform::Seconds(remaining), platform::Repeat::once,
                                               [this] { updateScrollState(); });
}

// ---- Mirroring -------------------------------------------------------------------------------

void CollageWall::broadcast(CollageMutationKind kind)
{
    CollageCoordinator* coordinator = m_coordinator.data();
    // Only a leader with a coordinator publishes, so the callers can broadcast after each change
    // without asking for the role.
    if (m_inputs.role != CollageRole::mirrorLeader || coordinator == nullptr)
        return;
    coordinator->publish(m_inputs.layout, m_content.slotItems, m_content.drops, m_content.variantIndex, kind);
    // The wall's own broadcast counts as seen, so `applyMirror` does not take it for news later.
    m_lastMirrorSeq = coordinator->seq();
}

void CollageWall::takeBroadcast(const CollageBroadcast& broadcast)
{
    m_content.slotItems = broadcast.slotItems;
    m_content.drops = broadcast.drops;
    m_content.variantIndex = broadcast.variantIndex;
    // Goes up where the content is replaced as a whole, as in `startAfresh` and `restoreSaved`,
    // and not when a single slot or card changes.
    ++m_layoutGeneration;
}

const CollageBroadcast* CollageWall::currentBroadcast() const
{
    const CollageCoordinator* coordinator = m_coordinator.data();
    if (coordinator == nullptr)
        return nullptr;
    const std::optional<CollageBroadcast>& published = coordinator->mirror();
    // Points at the value held by the coordinator, so it is meant to be used at once and not
    // stored.
    return published.has_value() ? &*published : nullptr;
}

void CollageWall::applyMirror()
{
    const CollageBroadcast* published = currentBroadcast();
    const std::optional<int> seq = published ? std::optional<int>(published->seq) : std::nullopt;
    if (seq == m_lastMirrorSeq)
        return;
    // Noted whatever the role, so a wall that becomes a follower later does not replay an old
    // change; `setRole` copies the present state instead.
    m_lastMirrorSeq = seq;
    if (m_inputs.role != CollageRole::mirrorFollower || !published)
        return;
    const CollageBroadcast& mirror = *published;
    // Except for a seed, just the part named by the kind is copied, with an animation to match.
    // One kind can stand for several changes: a tile step, 0.5 s long on the leader, also arrives
    // as `advanceSlot` and takes 0.7 s here.
    switch (mirror.kind) {
    case CollageMutationKind::seed:
        takeBroadcast(mirror);
        emitChange(CollageAnimation::none, 0);
        break;
    case CollageMutationKind::advanceSlot:
        m_content.slotItems = mirror.slotItems;
        emitChange(CollageAnimation::easeInOut, 0.7);
        break;
    case CollageMutationKind::reshuffleVariant:
        m_content.variantIndex = mirror.variantIndex;
        emitChange(CollageAnimation::easeInOut, 0.9);
        break;
    case CollageMutationKind::scatterDrop:
        m_content.drops = mirror.drops;
        emitChange(CollageAnimation::spring, 0.45);
        break;
    case CollageMutationKind::reorderDrop:
        m_content.drops = mirror.drops;
        emitChange(CollageAnimation::easeInOut, 0.2);
        break;
    }
    m_arrangement->followed();
}

// ---- Steps -----------------------------------------------------------------------------------

void CollageWall::handleWallStep(CollageWallStep step)
{
    if (m_inputs.role == CollageRole::mirrorFollower || m_inputs.pool.empty())
        return;
    m_arrangement->settlePending();
    // The interval starts again with a manual step, so an automatic change does not follow close
    // behind it.
    m_imageClock = 0;
    if (step == CollageWallStep::forward) {
        advance(false);
        return;
    }
    // The arrangement is asked first: a scatter wall removes its last card and is done. Otherwise
    // the last batch of slot changes is undone as one.
    if (m_arrangement->stepBack())
        return;
    // The result is the complete list of slots after the undo. The photos taken off the wall do
    // not go back into the deck, and `advanceIndex` stays where it is.
    const std::optional<std::vector<ImageItem>> undone = m_content.wallHistory.popLastBatch(m_content.slotItems);
    if (!undone)
        return;
    m_arrangement->reflow([&] { m_content.slotItems = *undone; });
    emitChange(CollageAnimation::easeInOut, 0.7);
    broadcast(CollageMutationKind::advanceSlot);
}

// ---- The deck and the changes ------------------------------------------------------------------

void CollageWall::refillDeck()
{
    // A shuffle of the pool, kept back to front: the swaps are those of a shuffle from the end,
    // mirrored, so a seeded wall deals the same photos in the same order.
    m_deckShuffledAhead = false;
    const std::size_t count = m_inputs.pool.size();
    m_deck.assign(m_inputs.pool.rbegin(), m_inputs.pool.rend());
    // Each round settles one entry from the front, the end dealt last. A pool of A B C starts as C
    // B A; a pick of 0 at index 3 swaps entries 0 and 2, which makes A the last card dealt, and
    // index 2 then settles the other two.
    for (std::size_t index = count; index > 1; --index) {
        // The `min` covers a random number that comes out as `index` itself; in the first round
        // that would reach before the start of the deck.
        const auto pick = std::min<std::size_t>(index - 1, static_cast<std::size_t>(m_random(0, double(index))));
        std::swap(m_deck[count - index], m_deck[count - 1 - pick]);
    }
}

std::vector<ImageItem> CollageWall::deck() const { return {m_deck.rbegin(), m_deck.rend()}; }

namespace {

// The card a draw takes: the next one not excluded, else the last of the deck.
std::vector<ImageItem>::const_iterator nextDrawn(const std::vector<ImageItem>& deck, const std::set<QUuid>& excluding)
{
    // The next card is at the back, so a draw moves only the few excluded cards it passed over.
    const auto found = std::find_if(deck.rbegin(), deck.rend(),
                                    [&](const ImageItem& item) { return excluding.count(item.id) == 0; });
    // `base()` lies one past the found card in forward order, hence the step back. In a deck of A
    // B C with C excluded, B is taken. The deck must not be empty, which both callers check first.
    return found == deck.rend() ? deck.begin() : std::prev(found.base());
}

} // namespace

std::optional<ImageItem> CollageWall::drawFromDeck(const std::set<QUuid>& excluding)
{
    if (m_deck.empty())
        refillDeck();
    // Once a card is drawn from it, a deck shuffled ahead is an ordinary one, which `setPool` no
    // longer shuffles anew.
    m_deckShuffledAhead = false;
    if (m_deck.empty())
        return std::nullopt;
    const auto taken = nextDrawn(m_deck, excluding);
    // Copied before the erase, which invalidates the iterator.
    ImageItem item = *taken;
    m_deck.erase(taken);
    return item;
}

std::optional<ImageItem> CollageWall::peekDeck(const std::set<QUuid>& excluding) const
{
    // A const peek cannot refill the deck, so an empty one gives nothing even when the pool has
    // photos.
    if (m_deck.empty())
        return std::nullopt;
    return *nextDrawn(m_deck, excluding);
}

void CollageWall::shuffleEmptiedDeck()
{
    if (!m_deck.empty() || m_inputs.pool.empty())
        return;
    refillDeck();
    // Tells `setPool` that nothing has been drawn from this deck yet, so it can be discarded and
    // shuffled again if the pool changes.
    m_deckShuffledAhead = true;
}

std::optional<CollageComingCard> CollageWall::comingNext() const
{
    if (m_inputs.role == CollageRole::mirrorFollower || m_inputs.pool.empty())
        return std::nullopt;
    return m_arrangement->comingNext();
}

void CollageWall::advance(bool automatic)
{
    m_arrangement->settlePending();
    m_arrangement->advance(automatic);
}

void CollageWall::advanceSlot()
{
    if (m_content.slotItems.empty())
        return;
    const std::vector<int> order = m_arrangement->slotOrder();
    // The slots take turns in the arrangement's order: with the order 2, 0, 1 and an
    // `advanceIndex` of 4, 4 % 3 = 1 picks slot 0. The order must not be empty, or the remainder
    // would divide by zero.
    const int slot = order[static_cast<std::size_t>(m_content.advanceIndex) % order.size()];
    ++m_content.advanceIndex;
    const ImageItem outgoing = m_content.slotItems[static_cast<std::size_t>(slot)];
    // The photos in the slots are excluded, the outgoing one among them, so the slot gets one not
    // yet on the wall as long as the deck holds such a card.
    const std::optional<ImageItem> incoming = drawFromDeck(m_content.slotIds());
    if (!incoming)
        return;
    m_content.pushSlotHistory(outgoing, slot);
    // A new photo ends the slot's way forward, as opening a new page does in a browser.
    m_content.slotForward.erase(slot);
    // The slot's own history serves `navigateTile`; this record serves the step back of the whole
    // wall.
    m_content.wallHistory.record({slot, outgoing, *incoming});
    m_arrangement->reflow([&] { m_content.slotItems[static_cast<std::size_t>(slot)] = *incoming; });
    emitChange(CollageAnimation::easeInOut, 0.7);
    broadcast(CollageMutationKind::advanceSlot);
}

void CollageWall::reshuffleVariant()
{
    constexpr int variants = 4;
    int next = std::min(variants - 1, static_cast<int>(m_random(0, variants)));
    // Drawing the present variant moves on to the next, so the wall does change: at 3, a draw of 3
    // gives (3 + 1) % 4 = 0.
    if (next == m_content.variantIndex)
        next = (next + 1) % variants;
    m_content.variantIndex = next;
    emitChange(CollageAnimation::easeInOut, 0.9);
    broadcast(CollageMutationKind::reshuffleVariant);
}

void CollageWall::noteAspect(double aspect, const QUuid& itemId) { m_arrangement->noteAspect(aspect, itemId); }

void CollageWall::navigateTile(int slot, bool forward)
{
    if (m_inputs.role == CollageRole::mirrorFollower || slot < 0 || slot >= static_cast<int>(m_content.slotItems.size())
        || m_inputs.pool.empty())
        return;
    // Starts the cooldown, which holds the automatic changes and the scrolling while someone steps
    // through a tile.
    m_lastInteractionAt = now();
    updateScrollState();
    const ImageItem current = m_content.slotItems[static_cast<std::size_t>(slot)];
    std::optional<ImageItem> next;
    if (forward) {
        auto& ahead = m_content.slotForward[slot];
        // After a step back the photo left behind waits here, and going forward returns to it.
        // Only when none is waiting is another photo looked up in the pool; the deck is not
        // touched either way.
        if (!ahead.empty()) {
            next = ahead.back();
            ahead.pop_back();
            m_content.pushSlotHistory(current, slot);
        } else {
            next = nextPoolItem(current, slot);
            if (!next)
                return;
            m_content.pushSlotHistory(current, slot);
            m_content.slotForward.erase(slot);
        }
    } else {
        auto& behind = m_content.slotHistory[slot];
        if (behind.empty())
            return;
        next = behind.back();
        behind.pop_back();
        m_content.pushSlotForward(current, slot);
    }
    // `next` holds a photo on each path that gets this far. The step is kept in the slot's own
    // lists and not recorded in `wallHistory`.
    m_content.slotItems[static_cast<std::size_t>(slot)] = *next;
    emitChange(CollageAnimation::easeInOut, 0.5);
    broadcast(CollageMutationKind::advanceSlot);
}

std::optional<ImageItem> CollageWall::nextPoolItem(const ImageItem& current, int slot) const
{
    const auto& pool = m_inputs.pool;
    if (pool.empty())
        return std::nullopt;
    std::set<QUuid> others;
    for (std::size_t index = 0; index < m_content.slotItems.size(); ++index) {
        if (static_cast<int>(index) != slot)
            others.insert(m_content.slotItems[index].id);
    }
    const auto found = std::find(pool.begin(), pool.end(), current);
    // A photo that is no longer in the pool is treated as if it stood first, so the search begins
    // with the second one.
    const std::size_t start = found == pool.end() ? 0 : static_cast<std::size_t>(found - pool.begin());
    const ImageItem* chosen = nullptr;
    // Walks the pool in order, wrapping round, to the first photo no other slot shows. With a pool
    // of A B C D, C current and D in another slot, it passes D and returns A. The last step comes
    // back to the start itself.
    for (std::size_t step = 1; step <= pool.size(); ++step) {
        chosen = &pool[(start + step) % pool.size()];
        if (others.count(chosen->id) == 0)
            break;
    }
    // Ending at the current photo means that no other is free, and the caller then leaves the tile
    // alone.
    if (!chosen || chosen->id == current.id)
        return std::nullopt;
    return *chosen;
}

void CollageWall::raiseDrop(const QUuid& id)
{
    if (m_inputs.role == CollageRole::mirrorFollower)
        return;
    std::vector<CollageDrop>& drops = m_content.drops;
    const auto found = std::find_if(drops.begin(), drops.end(), [&](const CollageDrop& drop) { return drop.id == id; });
    // The last card is in front already, so nothing is announced or broadcast for it.
    if (found == drops.end() || found + 1 == drops.end())
        return;
    drops = bringDropToFront(std::move(drops), id);
    emitChange(CollageAnimation::easeInOut, 0.2);
    broadcast(CollageMutationKind::reorderDrop);
}

// ---- Pool changes ------------------------------------------------------------------------------

void CollageWall::replaceSlots(const std::set<QUuid>& ids)
{
    for (std::size_t slot = 0; slot < m_content.slotItems.size(); ++slot) {
        if (ids.count(m_content.slotItems[slot].id) == 0)
            continue;
        // The ids are collected afresh for each slot, so a photo just put in is excluded for the
        // next one. Without a card to draw, the slot keeps its photo.
        if (const std::optional<ImageItem> item = drawFromDeck(m_content.slotIds()))
            m_content.slotItems[slot] = *item;
    }
}

void CollageWall::reconcilePool()
{
    // An empty pool offers no replacements, so the wall keeps what it shows.
    if (m_inputs.pool.empty())
        return;
    const std::set<QUuid> ids = poolIds();
    std::set<QUuid> missingSlots;
    for (const ImageItem& item : m_content.slotItems) {
        if (ids.count(item.id) == 0)
            missingSlots.insert(item.id);
    }
    const bool missingDrop = std::any_of(m_content.drops.begin(), m_content.drops.end(),
                                         [&](const CollageDrop& drop) { return ids.count(drop.item.id) == 0; });
    // Photos that were only added change nothing here; they come in when the deck is next shuffled
    // from the pool.
    if (missingSlots.empty() && !missingDrop)
        return;
    // The deck has to lose the removed photos before `replaceSlots` draws from it. The histories
    // are cleared of them too, or a later step could bring one back.
    m_deck = itemsInPool(m_deck, ids);
    m_arrangement->retainPool(ids);
    for (auto& [slot, list] : m_content.slotHistory)
        list = itemsInPool(list, ids);
    for (auto& [slot, list] : m_content.slotForward)
        list = itemsInPool(list, ids);
    m_content.wallHistory.retainSwaps([&](const ImageItem& item) { return ids.count(item.id) != 0; });
    if (missingDrop) {
        std::erase_if(m_content.drops, [&](const CollageDrop& drop) { return ids.count(drop.item.id) == 0; });
        emitChange(CollageAnimation::easeInOut, 0.25);
    }
    if (!missingSlots.empty()) {
        m_arrangement->reflow([&] { replaceSlots(missingSlots); });
        emitChange(CollageAnimation::easeInOut, 0.5);
    }
    broadcast(CollageMutationKind::advanceSlot);
}

} // namespace engine
