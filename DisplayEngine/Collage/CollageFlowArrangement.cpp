/*
 * Assigns photos to parallel lines, sizes each tile from its photo's proportions, and turns the
 * slots into fixed rectangles or moving lines. layOut seeds the slots when the line count or
 * orientation changes, and place derives geometry from them without changing state. Scrolling is a
 * function of time: base, epoch and velocity give one offset, which each line signs by its
 * direction and corrects by its own anchor. A change of tile lengths on a scrolling wall needs
 * reflow around it, which records the lines first and adjusts the anchors afterwards. Delayed
 * swaps wait in m_staggeredSwaps, and a new seeding cancels them before it replaces the tiles.
 */
#include "DisplayEngine/Collage/CollageFlowArrangement.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// A tile of a line: `along` the line from its start, `across` from the wall's edge.
QRectF tileRect(bool horizontal, double along, double across, double length, double crossSize)
{
    // Swapping both the position and the size pairs here lets the rest of the code work in line
    // coordinates and ignore orientation.
    return horizontal ? QRectF(along, across, length, crossSize) : QRectF(across, along, crossSize, length);
}

// Wraps a value into one lap of a line; the period must be positive, which callers check first.
double positiveModulo(double value, double period)
{
    // fmod keeps the sign of the dividend, so a line travelling backwards needs the correction
    // below: -30 with a period of 100 gives -30, then 70.
    double result = std::fmod(value, period);
    if (result < 0)
        result += period;
    return result;
}

} // namespace

// The settings, scheduler and random source are kept as references, so they must outlive the
// arrangement.
CollageFlowArrangement::CollageFlowArrangement(CollageWallHost& wall, CollageSlideshowSettingsStore& settings,
                                               platform::Scheduler& scheduler, UniformRandom& random)
    : CollageArrangement(wall)
    , m_settings(settings)
    , m_scheduler(scheduler)
    , m_random(random)
{
}

CollageFlowArrangement::~CollageFlowArrangement() = default;

int CollageFlowArrangement::columnCount(const CollageSlideshowSettingsStore& settings, bool horizontal, double width,
                                        double height)
{
    // Lines divide the extent they are stacked across, so rows are counted from the height and
    // columns from the width.
    return CollageSlideshowSettings::flowColumnCount(settings.flowColumnAdjustment(), horizontal ? height : width,
                                                     horizontal ? targetRowHeight : targetColumnWidth);
}

// ---- Geometry --------------------------------------------------------------------------------

double CollageFlowArrangement::aspectOf(const QUuid& itemId) const
{
    // A photo counts as square until noteAspect records its proportions, so its tile may change
    // length later.
    const auto found = m_aspect.find(itemId);
    return found == m_aspect.end() ? defaultAspect : found->second;
}

// Length along the line for a given thickness. With a thickness of 400 and an aspect of 2, a row
// tile is 800 long and a column tile 200.
double CollageFlowArrangement::tileLength(const ImageItem& item, double crossSize) const
{
    // The floor bounds the division below: a column 400 wide never gets a tile longer than 400 /
    // 0.05 = 8000.
    const double aspect = std::max(minimumAspect, aspectOf(item.id));
    return isHorizontal() ? crossSize * aspect : crossSize / aspect;
}

// Slots come back in ascending order, which is also their order along the line; the offsets
// computed elsewhere rely on that.
std::vector<int> CollageFlowArrangement::slotsOfLine(int line, int columns) const
{
    std::vector<int> result;
    if (columns <= 0)
        return result;
    const std::vector<ImageItem>& wallSlots = m_wall.content().slotItems;
    for (std::size_t slot = 0; slot < wallSlots.size(); ++slot) {
        const int of = slot < m_columnOf.size() ? m_columnOf[slot] : static_cast<int>(slot) % columns;
        if (of == line)
            result.push_back(static_cast<int>(slot));
    }
    return result;
}

double CollageFlowArrangement::lineLength(const std::vector<int>& lineSlots, double crossSize) const
{
    // The negated comparison also rejects NaN. The empty check matters for the gap count below,
    // since size() - 1 on an unsigned zero would wrap around.
    if (lineSlots.empty() || !(crossSize > 0))
        return 0;
    const std::vector<ImageItem>& wallSlots = m_wall.content().slotItems;
    double total = 0;
    for (int slot : lineSlots) {
        if (slot >= 0 && slot < static_cast<int>(wallSlots.size()))
            total += tileLength(wallSlots[static_cast<std::size_t>(slot)], crossSize);
    }
    // Counts only the gaps between tiles, so n tiles have n - 1. A looping line needs one more gap
    // before its first tile comes round again, which place adds to form the period.
    return total + static_cast<double>(lineSlots.size() - 1) * collageTileSpacing;
}

std::vector<int> CollageFlowArrangement::assignColumns(const std::vector<ImageItem>& items, int columns) const
{
    // At least one entry is kept so that min_element has something to point at. Lengths are in
    // multiples of the line's thickness, so no wall size is needed, and gaps are not counted.
    std::vector<double> running(static_cast<std::size_t>(std::max(1, columns)), 0.0);
    std::vector<int> result;
    result.reserve(items.size());
    const bool horizontal = isHorizontal();
    for (const ImageItem& item : items) {
        // Equal lengths go to the lowest line, because min_element returns the first minimum. The
        // same photos with the same aspects therefore get the same lines.
        const auto shortest = std::min_element(running.begin(), running.end());
        const double aspect = std::max(minimumAspect, aspectOf(item.id));
        *shortest += horizontal ? aspect : 1 / aspect;
        result.push_back(static_cast<int>(shortest - running.begin()));
    }
    return result;
}

int CollageFlowArrangement::directionSign(int line) const
{
    // Covers only the alternation between lines. The reversed setting is applied to the velocity
    // in scrollOffset, so code that needs the real direction of travel must combine the two.
    return m_settings.flowScrollBidirectional() && line % 2 != 0 ? -1 : 1;
}

double CollageFlowArrangement::seededCrossExtent() const { return isHorizontal() ? m_seededHeight : m_seededWidth; }
double CollageFlowArrangement::seededMainExtent() const { return isHorizontal() ? m_seededWidth : m_seededHeight; }

double CollageFlowArrangement::seededColumnWidth() const
{
    if (m_seededColumns <= 0)
        return 0;
    // There is a gap at both edges and between lines, so 3 columns take 4 gaps out of the extent.
    // The result can be zero or negative on a tiny wall, which is why callers test it.
    return (seededCrossExtent() - (m_seededColumns + 1) * collageTileSpacing) / m_seededColumns;
}

bool CollageFlowArrangement::isScrollingWall() const
{
    // The conditions under which anchors mean something. A mirror follower is excluded because
    // place lays its tiles out without scrolling them.
    return m_settings.flowInfiniteScroll() && m_wall.role() != CollageRole::mirrorFollower && m_seededColumns > 0
           && !m_wall.content().slotItems.empty() && seededColumnWidth() > 0;
}

// Treats the line as a loop and tests each tile against a window as long as the wall. It uses the
// seeded size, and its window start matches the phase place computes when the wall still has that
// size.
std::vector<int> CollageFlowArrangement::visibleTiles(int column, double offset) const
{
    const std::vector<ImageItem>& wallSlots = m_wall.content().slotItems;
    const std::vector<int> tiles = slotsOfLine(column, m_seededColumns);
    const double width = seededColumnWidth();
    const double mainExtent = seededMainExtent();
    std::vector<double> starts;
    double period = 0;
    for (int slot : tiles) {
        starts.push_back(period);
        period += tileLength(wallSlots[static_cast<std::size_t>(slot)], width) + collageTileSpacing;
    }
    // With no measurable loop or window, all tiles of the line count as visible.
    if (!(period > 0) || !(mainExtent > 0))
        return tiles;
    const auto anchor = m_trackAnchor.find(column);
    // The anchor is a correction for this line alone; a line that was never re-anchored uses 0.
    const double q = directionSign(column) * offset - (anchor == m_trackAnchor.end() ? 0 : anchor->second);
    const double t = positiveModulo(q, period);
    std::vector<int> visible;
    for (std::size_t index = 0; index < tiles.size(); ++index) {
        const double a = starts[index];
        const double b = a + tileLength(wallSlots[static_cast<std::size_t>(tiles[index])], width);
        // The first test is for the tile's own position, the second for its copy one lap later.
        // With period 1000, window length 600 and t = 700, the window ends at 1300, so a tile at 0
        // to 190 shows through its copy, which starts at 1000.
        if ((t < b && t + mainExtent > a) || t + mainExtent > a + period)
            visible.push_back(tiles[index]);
    }
    return visible;
}

// Narrows the slots to those on screen, and falls back to the base order when the seeding is
// incomplete or nothing qualifies.
std::vector<int> CollageFlowArrangement::slotOrder() const
{
    const std::vector<ImageItem>& wallSlots = m_wall.content().slotItems;
    const std::vector<int> all = CollageArrangement::slotOrder();
    const int columns = m_seededColumns;
    const double width = seededColumnWidth();
    // The stored columns must match the slots one for one, since they are indexed by slot below.
    if (!(m_seededWidth > 0) || !(m_seededHeight > 0) || columns <= 0 || m_columnOf.size() != wallSlots.size()
        || !(width > 0))
        return all;
    std::vector<int> order;
    if (m_settings.flowInfiniteScroll()) {
        const double offset = scrollOffset(m_wall.now());
        for (int column = 0; column < columns; ++column) {
            const std::vector<int> visible = visibleTiles(column, offset);
            order.insert(order.end(), visible.begin(), visible.end());
        }
    } else {
        const double mainExtent = seededMainExtent();
        std::vector<double> running(static_cast<std::size_t>(columns), 0.0);
        for (std::size_t slot = 0; slot < wallSlots.size(); ++slot) {
            const int column = m_columnOf[slot];
            if (column < 0 || column >= columns)
                continue;
            double& length = running[static_cast<std::size_t>(column)];
            // A tile counts if it starts before the wall's end, even when it runs past it. This is
            // the same test place makes for a wall that does not scroll.
            if (length < mainExtent)
                order.push_back(static_cast<int>(slot));
            length += tileLength(wallSlots[slot], width) + collageTileSpacing;
        }
    }
    return order.empty() ? all : order;
}

// ---- Seeding, saving, restoring ----------------------------------------------------------------

void CollageFlowArrangement::startAfresh()
{
    m_columnOf.clear();
    m_aspect.clear();
    m_seededWidth = 0;
    m_seededHeight = 0;
    m_seededColumns = 0;
}

// Columns, aspects and seeded size are stored together because tile lengths and line thickness are
// derived from all of them. Scroll position and anchors are not part of the saved state.
void CollageFlowArrangement::save(CollageWallState& state) const
{
    state.flowColumnOf = m_columnOf;
    state.flowAspect = m_aspect;
    state.flowSeededWidth = m_seededWidth;
    state.flowSeededHeight = m_seededHeight;
    state.flowSeededColumns = m_seededColumns;
}

void CollageFlowArrangement::restore(const CollageWallState& saved)
{
    m_columnOf = saved.flowColumnOf;
    m_aspect = saved.flowAspect;
    m_seededWidth = saved.flowSeededWidth;
    m_seededHeight = saved.flowSeededHeight;
    m_seededColumns = saved.flowSeededColumns;
}

void CollageFlowArrangement::retainPool(const std::set<QUuid>& ids)
{
    // A photo that leaves the pool loses its proportions and is treated as square if it returns,
    // until they are reported again.
    std::erase_if(m_aspect, [&](const auto& entry) { return ids.count(entry.first) == 0; });
}

// Reseeds only when the line count or orientation changes; a resize that keeps both leaves the
// photos in place, and place fits them to the new size.
void CollageFlowArrangement::layOut(double width, double height)
{
    if (!(width > 0) || !(height > 0))
        return;
    const int columns = columnCount(m_settings, isHorizontal(), width, height);
    const FlowOrientation orientation = m_wall.effectiveOrientation();
    if (!m_columns) {
        m_columns = columns;
        m_orientationSeen = orientation;
        m_wall.noteColumns(columns);
        // The first layout is not forced, so slots restored with the same cross extent are kept
        // instead of being drawn again.
        seed(columns, false, width, height);
        // Scrolling is brought in line with the settings once the first layout has its lines.
        updateScroll();
        return;
    }
    if (orientation == m_orientationSeen && columns == *m_columns)
        return;
    m_columns = columns;
    m_orientationSeen = orientation;
    m_wall.noteColumns(columns);
    seed(columns, true, width, height);
}

// Fills the wall from the deck, or for a follower only distributes the photos it already has.
// Without force, existing slots survive if the cross extent is unchanged.
void CollageFlowArrangement::seed(int columns, bool force, double width, double height)
{
    if (!(width > 0) || !(height > 0) || columns <= 0)
        return;
    CollageWallContent& content = m_wall.content();
    const bool horizontal = isHorizontal();
    const auto cross = [horizontal](double w, double h) { return horizontal ? h : w; };
    // Only the extent across the lines is compared: a column wall going from 1200 by 800 to 1200
    // by 900 keeps its tiles, because their width stays the same.
    if (!force && !content.slotItems.empty() && cross(m_seededWidth, m_seededHeight) == cross(width, height))
        return;
    if (m_wall.pool().empty())
        return;
    // Swaps still waiting were meant for the old tiles and would otherwise change slots of the new
    // seeding.
    cancelPending();
    if (m_wall.role() == CollageRole::mirrorFollower) {
        // A follower shows the leader's photos: it only lays them into its own lines.
        m_columnOf = assignColumns(content.slotItems, columns);
        m_wall.noteLaidOutAnew();
        m_seededWidth = width;
        m_seededHeight = height;
        m_seededColumns = columns;
        // Anchors refer to the old tile lengths and mean nothing for the new lines.
        m_trackAnchor.clear();
        m_wall.emitChange(CollageAnimation::none, 0);
        return;
    }
    const double crossSize = (cross(width, height) - (columns + 1) * collageTileSpacing) / columns;
    const double mainLength = horizontal ? width : height;
    const double estimate = horizontal ? crossSize : crossSize * fillHeightFactor;
    // Estimates the tiles that fill a line and adds four to spare. For 3 columns 400 wide and 1000
    // high, the estimate is 320, so ceil(3.125) + 4 = 8 per line and 24 in all. The floor of 1
    // keeps a zero or negative thickness out of the division.
    const int perLine = static_cast<int>(std::ceil(mainLength / std::max(1.0, estimate))) + 4;
    const int total = columns * perLine;
    std::vector<ImageItem> seeded;
    std::set<QUuid> chosen;
    for (int index = 0; index < total; ++index) {
        // Each draw is told which photos this seeding already holds. When the deck has no more to
        // give, the wall simply gets fewer tiles than planned.
        const std::optional<ImageItem> item = m_wall.drawFromDeck(chosen);
        if (!item)
            break;
        chosen.insert(item->id);
        seeded.push_back(*item);
    }
    content.slotItems = std::move(seeded);
    m_wall.noteLaidOutAnew();
    // Must follow the replacement of the slots, since the columns are stored by slot index.
    m_columnOf = assignColumns(content.slotItems, columns);
    m_seededWidth = width;
    m_seededHeight = height;
    m_seededColumns = columns;
    // History entries refer to slots of the previous seeding, so they go along with it.
    content.clearHistory();
    content.advanceIndex = 0;
    m_trackAnchor.clear();
    m_recycleClock = 0;
    m_wall.emitChange(CollageAnimation::none, 0);
    // Sent last, once slots, columns and seeded size agree with each other.
    m_wall.broadcast(CollageMutationKind::seed);
}

void CollageFlowArrangement::followed()
{
    // The follower lays the leader's tiles into its own lines.
    const std::vector<ImageItem>& wallSlots = m_wall.content().slotItems;
    // While the count is unchanged, tiles keep their lines even if their photos differ, so a
    // single swap does not reshuffle the wall.
    if (m_seededColumns > 0 && m_columnOf.size() != wallSlots.size())
        m_columnOf = assignColumns(wallSlots, m_seededColumns);
}

// ---- Heartbeat and tile changes ----------------------------------------------------------------

void CollageFlowArrangement::tick(double elapsed)
{
    // Renewal of hidden tiles follows the image change interval and runs only with infinite
    // scroll.
    if (m_settings.flowInfiniteScroll()
        && collageClockReaches(m_recycleClock, elapsed, m_settings.imageChangeInterval()))
        recycleScrolledTiles();
}

// Changes one tile at once and the others either with it or after random delays. With 4 tiles per
// change on a wall of 3 slots, the count becomes 3: one now and two later.
void CollageFlowArrangement::advance(bool automatic)
{
    CollageWallContent& content = m_wall.content();
    if (content.slotItems.empty())
        return;
    // clamp needs its upper bound to be at least 1, which the empty check above ensures.
    const int count = std::clamp(m_settings.flowTilesPerChange(), 1, static_cast<int>(content.slotItems.size()));
    // One batch is opened for the whole change, before its first swap, so the tiles belong
    // together in the history.
    content.wallHistory.beginBatch();
    m_wall.advanceSlot();
    if (count < 2)
        return;
    // Only automatic changes are spread out; a requested one lands in full before this returns.
    if (automatic && m_settings.flowStaggerSwaps()) {
        scheduleStaggeredSwaps(count - 1);
        return;
    }
    for (int index = 1; index < count; ++index)
        m_wall.advanceSlot();
}

void CollageFlowArrangement::scheduleStaggeredSwaps(int count)
{
    if (count < 1)
        return;
    // Handles of timers that have already fired are collected here, before new ones are added.
    std::erase_if(m_staggeredSwaps, [](const StaggeredSwap& swap) { return !swap.timer->isActive(); });
    // Delays stay within 0.6 of the interval and at most 2 seconds: an interval of 2 gives up to
    // 1.2, an interval of 10 gives 2. The floor keeps the range valid for very short intervals.
    const double upper = std::max(0.1, std::min(2.0, 0.6 * m_settings.imageChangeInterval()));
    for (int index = 0; index < count; ++index) {
        const double delay = m_random(0.1, upper);
        m_staggeredSwaps.push_back(StaggeredSwap{m_scheduler.schedule(
            platform::Seconds(delay), platform::Repeat::once, [this] { staggeredSwapTask(); })});
    }
}

void CollageFlowArrangement::staggeredSwapTask()
{
    // Checked when the timer fires, since the wall may have been paused or changed role after
    // scheduling. A swap refused here is dropped, not retried.
    if (m_wall.role() == CollageRole::mirrorFollower || m_wall.isPaused() || m_wall.pool().empty()
        || m_wall.holdsForMenusOrCooldown())
        return;
    m_wall.advanceSlot();
}

void CollageFlowArrangement::settlePending()
{
    // Swaps still waiting belong to the change that scheduled them: land them in its batch now,
    // so a later step never sees them arrive after it.
    std::vector<StaggeredSwap> pending = std::move(m_staggeredSwaps);
    // The loop works on a local list, so a swap that touches the member list cannot disturb the
    // iteration. The clear is needed because a moved-from vector has no guaranteed contents.
    m_staggeredSwaps.clear();
    for (StaggeredSwap& swap : pending) {
        if (!swap.timer->isActive())
            continue;
        // Cancelled before the swap is run by hand, so the same swap cannot also arrive by timer.
        swap.timer->cancel();
        staggeredSwapTask();
    }
}

// Unlike settlePending, this discards the waiting swaps without carrying them out.
void CollageFlowArrangement::cancelPending()
{
    for (StaggeredSwap& swap : m_staggeredSwaps)
        swap.timer->cancel();
    // The handles are released later: one may be the timer whose callback is running.
    std::erase_if(m_staggeredSwaps, [](const StaggeredSwap& swap) { return !swap.timer->isActive(); });
}

// ---- Scroll ----------------------------------------------------------------------------------

void CollageFlowArrangement::updateScroll()
{
    const double time = m_wall.now();
    const bool mayRun = m_settings.flowInfiniteScroll() && !m_settings.flowScrollPaused() && m_wall.letsScroll(time);
    if (!mayRun && m_scrollEpoch) {
        // The offset must be read before the epoch is cleared, because scrollOffset needs it. From
        // base 100 at speed 20, stopping after 5 seconds stores 200, and a later start goes on
        // from 200.
        m_scrollBase = scrollOffset(time);
        m_scrollEpoch.reset();
        m_wall.noteScrolling(false);
    } else if (mayRun && !m_scrollEpoch) {
        m_scrollEpoch = time;
        m_wall.noteScrolling(true);
    }
}

double CollageFlowArrangement::scrollOffset(double time, std::optional<double> speed) const
{
    // While stopped, the base is the whole answer and time has no effect.
    if (!m_scrollEpoch)
        return m_scrollBase;
    double velocity = speed.value_or(m_settings.flowScrollSpeed());
    if (m_settings.flowScrollReversed())
        velocity = -velocity;
    return m_scrollBase + (time - *m_scrollEpoch) * velocity;
}

// Expects the store to hold the new values already, with the old ones passed in. The distance
// covered so far is folded into the base and the epoch restarts.
void CollageFlowArrangement::scrollSettingsChanged(double previousSpeed, bool previousReversed)
{
    if (!m_scrollEpoch)
        return;
    // Re-based at the old velocity, so the lines go on from where they are.
    const double time = m_wall.now();
    if (previousReversed != m_settings.flowScrollReversed()) {
        double velocity = m_settings.flowScrollSpeed();
        if (previousReversed)
            velocity = -velocity;
        m_scrollBase += (time - *m_scrollEpoch) * velocity;
        m_scrollEpoch = time;
    }
    // Going from speed 20 to 50 after 5 seconds stores a base of 100. Without this, the new speed
    // would apply to the elapsed time as well and the offset would jump from 100 to 250.
    if (previousSpeed != m_settings.flowScrollSpeed()) {
        double velocity = previousSpeed;
        if (m_settings.flowScrollReversed())
            velocity = -velocity;
        m_scrollBase += (time - *m_scrollEpoch) * velocity;
        m_scrollEpoch = time;
    }
}

// ---- Reflow ----------------------------------------------------------------------------------

std::map<int, CollageFlowArrangement::ColumnRecord> CollageFlowArrangement::recordColumns() const
{
    const std::vector<ImageItem>& wallSlots = m_wall.content().slotItems;
    std::map<int, ColumnRecord> columns;
    const double width = seededColumnWidth();
    for (int column = 0; column < m_seededColumns; ++column) {
        ColumnRecord record;
        record.tiles = slotsOfLine(column, m_seededColumns);
        if (record.tiles.empty())
            continue;
        for (int slot : record.tiles)
            record.lengths.push_back(tileLength(wallSlots[static_cast<std::size_t>(slot)], width));
        columns.emplace(column, std::move(record));
    }
    return columns;
}

// Finds the anchor that keeps the view still when lengths change. With tiles of 90, gaps of 10, q
// = 150 and anchor 0, the window starts 50 into the second tile. If the first tile grows to 190,
// the second starts at 200 and the anchor becomes 150 - 250 = -100.
std::optional<double> CollageFlowArrangement::reanchored(const ColumnRecord& before,
                                                         const std::vector<double>& newLengths, double q,
                                                         double anchor) const
{
    double period = 0;
    for (double length : before.lengths)
        period += length + collageTileSpacing;
    // Without a comparable record there is no new anchor, and reflow keeps the old one.
    if (before.tiles.empty() || newLengths.size() != before.lengths.size() || !(period > 0))
        return std::nullopt;
    const double position = positiveModulo(q - anchor, period);
    // The tile at the window start keeps the same distance into it, whatever the new lengths.
    std::size_t tile = before.lengths.size() - 1;
    double oldStart = 0;
    double start = 0;
    for (std::size_t index = 0; index < before.lengths.size(); ++index) {
        // The gap after a tile counts as part of it, so the ranges cover the lap without holes.
        const double end = start + before.lengths[index] + collageTileSpacing;
        if (position >= start && position < end) {
            tile = index;
            oldStart = start;
            break;
        }
        // Covers rounding: a tiny negative value plus the period can equal the period itself,
        // which lies in no tile's range. The last tile is then used.
        if (index + 1 == before.lengths.size())
            oldStart = start;
        start = end;
    }
    double newStart = 0;
    for (std::size_t index = 0; index < tile; ++index)
        newStart += newLengths[index] + collageTileSpacing;
    // Whole laps end up in the anchor too: with a period of 300, q = 750 and anchor 0, the
    // position is 150 and the result 600 even if no length changed.
    return q - (position - oldStart + newStart);
}

// Runs the change exactly once, whether or not the wall scrolls. The change may alter lengths but
// should leave tiles in their lines, because the slots recorded beforehand are the ones measured
// again.
void CollageFlowArrangement::reflow(const std::function<void()>& change)
{
    if (!isScrollingWall()) {
        change();
        return;
    }
    // One offset, taken before the change, serves both sides of the comparison, so time passing in
    // between does not shift the lines.
    const double offset = scrollOffset(m_wall.now());
    const std::map<int, ColumnRecord> before = recordColumns();
    change();
    const std::vector<ImageItem>& wallSlots = m_wall.content().slotItems;
    const double width = seededColumnWidth();
    for (const auto& [column, record] : before) {
        std::vector<double> lengths;
        for (int slot : record.tiles) {
            // A slot that the change removed counts as length 0, which keeps both lists the same
            // size.
            lengths.push_back(slot < static_cast<int>(wallSlots.size())
                                  ? tileLength(wallSlots[static_cast<std::size_t>(slot)], width)
                                  : 0);
        }
        const auto found = m_trackAnchor.find(column);
        const double anchor = found == m_trackAnchor.end() ? 0 : found->second;
        m_trackAnchor[column] = reanchored(record, lengths, directionSign(column) * offset, anchor).value_or(anchor);
    }
}

// A trial run of reflow for one photo: it puts the new length into a copy of the records and
// reports whether an anchor would move by more than half a point.
bool CollageFlowArrangement::needsReflow(const QUuid& itemId, double aspect) const
{
    const std::vector<ImageItem>& wallSlots = m_wall.content().slotItems;
    if (!isScrollingWall() || m_columnOf.size() != wallSlots.size())
        return false;
    // A photo can sit in several slots, so its lines are gathered in a set and each is tested
    // once.
    std::set<int> affected;
    for (std::size_t slot = 0; slot < wallSlots.size(); ++slot) {
        if (wallSlots[slot].id == itemId)
            affected.insert(m_columnOf[slot]);
    }
    const double offset = scrollOffset(m_wall.now());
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
            if (wallSlots[static_cast<std::size_t>(record->second.tiles[index])].id == itemId)
                lengths[index] = newLength;
        }
        const auto found = m_trackAnchor.find(column);
        const double anchor = found == m_trackAnchor.end() ? 0 : found->second;
        const std::optional<double> moved = reanchored(record->second, lengths, directionSign(column) * offset, anchor);
        if (moved && std::abs(*moved - anchor) > 0.5)
            return true;
    }
    return false;
}

// Records a photo's proportions once they are known. Values that are zero, negative or NaN are
// ignored, and a repeated value causes no change event.
void CollageFlowArrangement::noteAspect(double aspect, const QUuid& itemId)
{
    if (!(aspect > 0))
        return;
    const auto found = m_aspect.find(itemId);
    if (found != m_aspect.end() && found->second == aspect)
        return;
    // Has to be asked before the new aspect is stored; afterwards the recorded lengths would
    // already include it and show no difference.
    const bool shift = needsReflow(itemId, aspect);
    reflow([&] { m_aspect[itemId] = aspect; });
    // A moved anchor takes effect at once, without animation. Otherwise the tiles ease to their
    // new lengths.
    if (shift)
        m_wall.emitChange(CollageAnimation::none, 0);
    else
        m_wall.emitChange(CollageAnimation::easeInOut, 0.45);
}

// Replaces, in each scrolling line, at most one hidden tile: the one that will come into view
// next.
void CollageFlowArrangement::recycleScrolledTiles()
{
    const std::vector<ImageItem>& wallSlots = m_wall.content().slotItems;
    const double mainExtent = seededMainExtent();
    if (!isScrollingWall() || m_wall.pool().empty() || m_columnOf.size() != wallSlots.size() || !(mainExtent > 0))
        return;
    const double offset = scrollOffset(m_wall.now());
    std::vector<int> chosen;
    for (int column = 0; column < m_seededColumns; ++column) {
        const std::vector<int> tiles = slotsOfLine(column, m_seededColumns);
        const std::vector<int> visible = visibleTiles(column, offset);
        // If every tile of the line is showing, there is no hidden one to replace unseen.
        if (tiles.empty() || visible.empty() || visible.size() == tiles.size())
            continue;
        const std::set<int> shown(visible.begin(), visible.end());
        int direction = directionSign(column);
        // directionSign leaves out the reversed setting, so it is added here to get the way the
        // window really moves along the line.
        if (m_settings.flowScrollReversed())
            direction = -direction;
        // Looks for the border between shown and hidden tiles on the side being approached. With
        // five tiles and the second and third showing, forward travel picks the fourth and
        // backward travel the first. The modulo joins the last tile to the first.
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
    // New photos can have other proportions, and a tile ahead of the window start would push the
    // visible ones along, so the replacement runs inside reflow.
    reflow([&] { changedSlot = replaceRecycled(chosen); });
    if (changedSlot) {
        m_wall.emitChange(CollageAnimation::none, 0);
        m_wall.broadcast(CollageMutationKind::advanceSlot);
    }
}

bool CollageFlowArrangement::replaceRecycled(const std::vector<int>& chosen)
{
    CollageWallContent& content = m_wall.content();
    bool changedSlot = false;
    for (int slot : chosen) {
        if (slot < 0 || slot >= static_cast<int>(content.slotItems.size()))
            continue;
        content.pushSlotHistory(content.slotItems[static_cast<std::size_t>(slot)], slot);
        content.slotForward.erase(slot);
        // The ids are collected afresh for each slot, so photos placed earlier in this loop are
        // included.
        if (const std::optional<ImageItem> item = m_wall.drawFromDeck(content.slotIds())) {
            content.slotItems[static_cast<std::size_t>(slot)] = *item;
            changedSlot = true;
        }
    }
    return changedSlot;
}

// Computes the geometry for the given size and time from the stored slots. A still wall yields
// tiles in wall coordinates; a scrolling one yields lines whose tiles are relative to the line's
// own start.
void CollageFlowArrangement::place(QSizeF size, double time, CollageWallLayout& layout) const
{
    const bool horizontal = isHorizontal();
    const double cross = horizontal ? size.height() : size.width();
    const double mainLength = horizontal ? size.width() : size.height();
    const int columns = columnCount(m_settings, horizontal, size.width(), size.height());
    const double crossSize = (cross - (columns + 1) * collageTileSpacing) / columns;
    layout.columns = columns;
    layout.crossSize = crossSize;
    const auto& items = m_wall.content().slotItems;
    const bool scrolling =
        m_settings.flowInfiniteScroll() && m_wall.role() != CollageRole::mirrorFollower;
    const double offset = scrolling ? scrollOffset(time) : 0;

    int z = 0;
    for (int line = 0; line < columns; ++line) {
        const std::vector<int> lineSlots = slotsOfLine(line, columns);
        const double lineStart = collageTileSpacing + line * (crossSize + collageTileSpacing);
        if (!scrolling) {
            double along = collageTileSpacing;
            for (int slot : lineSlots) {
                // Once a tile would start beyond the wall, `along` stops growing, so the later
                // tiles are skipped too. If there is no usable size, all tiles are kept.
                if (!(crossSize > 0) || !(mainLength > 0) || along - collageTileSpacing < mainLength) {
                    const double length = tileLength(items[static_cast<std::size_t>(slot)], crossSize);
                    layout.tiles.push_back({slot, -1, tileRect(horizontal, along, lineStart, length, crossSize), 0, z++});
                    along += length + collageTileSpacing;
                }
            }
            continue;
        }
        CollageFlowLine flowLine;
        flowLine.index = line;
        flowLine.horizontal = horizontal;
        flowLine.frame = tileRect(horizontal, collageTileSpacing, lineStart, mainLength, crossSize);
        // The extra gap separates the last tile from the first one of the next copy.
        flowLine.period = lineLength(lineSlots, crossSize) + collageTileSpacing;
        // Enough copies to fill the wall even when the phase is almost a full lap. With a period
        // of 600 and 1000 to cover, ceil(1.67 + 1) = 3 copies give 1800, more than 600 + 1000.
        flowLine.copies = flowLine.period > 0
                              ? std::max(2, static_cast<int>(std::ceil((mainLength + collageTileSpacing) / flowLine.period + 1)))
                              : 1;
        if (flowLine.period > 0) {
            const auto& anchors = m_trackAnchor;
            const auto anchor = anchors.find(line);
            // The distance travelled stays unwrapped, while the phase is the same distance within
            // one lap: -50 with a period of 600 gives a phase of 550.
            flowLine.travelled = offset * directionSign(line) - (anchor == anchors.end() ? 0 : anchor->second);
            double phase = std::fmod(flowLine.travelled, flowLine.period);
            if (phase < 0)
                phase += flowLine.period;
            flowLine.phase = phase;
        }
        double along = 0;
        for (int slot : lineSlots) {
            const double length = tileLength(items[static_cast<std::size_t>(slot)], crossSize);
            // Tiles are listed once per line, at `across` 0, because the frame holds the line's
            // place on the wall. The stacking number runs on across lines, so no two tiles share
            // one.
            flowLine.tiles.push_back({slot, -1, tileRect(horizontal, along, 0, length, crossSize), 0, z++});
            along += length + collageTileSpacing;
        }
        layout.lines.push_back(std::move(flowLine));
    }
}

std::unique_ptr<CollageArrangement> makeCollageFlowArrangement(CollageWallHost& wall,
                                                                const CollageArrangementServices& services)
{
    // The services passed in are only referenced by the new object, while the caller owns the
    // object itself.
    return std::make_unique<CollageFlowArrangement>(wall, services.settings, services.scheduler, services.random);
}

} // namespace engine
