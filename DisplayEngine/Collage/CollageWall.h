#pragma once

#include "DisplayEngine/Collage/CollageMirroring.h"
#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Collage/CollageWallHistory.h"
#include "DisplayEngine/Core/CollageWallState.h"
#include "DisplayEngine/Core/UniformRandom.h"
#include "Platform/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace engine {

class CollageCoordinator;

// How the view should show a change of the wall.
enum class CollageAnimation { none, easeInOut, easeOut, spring };

struct CollageWallChange {
    CollageAnimation animation = CollageAnimation::none;
    double duration = 0; // seconds; a spring settles in about this long
};

// The collage wall of one slideshow window, without any view: its tiles, cards, deck, clocks,
// undo, flow layout and scroll state, and every change the heartbeat, the manager's steps, the
// tiles and the mirroring coordinator make. The view owns the heartbeat and frame timers, asks
// `layoutCollageWall` where everything goes and paints. Main thread only. Every task the wall
// starts is owned by it and is cancelled when it is destroyed.
class CollageWall final : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        std::vector<ImageItem> pool;
        CollageLayout layout = CollageLayout::flow;
        bool isPaused = false;
        CollageRole role = CollageRole::independent;
        std::optional<FlowOrientation> orientationOverride;
        int poolGeneration = 0;
        std::function<void(CollageWallState)> captureWall;
        std::function<std::optional<CollageWallState>()> restoreWall;
        std::function<void(int)> onFlowColumns;
    };

    CollageWall(Inputs inputs, CollageSlideshowSettingsStore& settings, CollageCoordinator* coordinator,
                platform::Scheduler& scheduler, UniformRandom random);
    ~CollageWall() override;

    static constexpr double heartbeat = 0.5;
    static constexpr int scatterMax = 12;
    static constexpr int slotHistoryDepth = 24;
    static constexpr double interactionCooldown = 2.0;
    static constexpr double flowTargetColumnWidth = 400;
    static constexpr double flowTargetRowHeight = 400;
    static constexpr double flowSpacing = 6;
    static constexpr double flowDefaultAspect = 1;
    static constexpr double flowFillHeightFactor = 0.8;
    static constexpr double minimumAspect = 0.05;

    // The six unit rectangles of the mosaic and their four mirrored variants.
    static const std::vector<QRectF>& baseTemplate();
    static std::vector<QRectF> variant(int index);
    std::vector<QRectF> currentTemplate() const { return variant(m_variantIndex); }

    // ---- Inputs from the host -------------------------------------------------------------
    void setPool(std::vector<ImageItem> pool);
    void setPaused(bool paused);
    void setRole(CollageRole role);
    void setOrientationOverride(std::optional<FlowOrientation> orientation);
    // Pointer activity over the wall, as the host saw it (seconds on the wall's clock).
    void setExternalInteractionAt(double time);
    // Any menu of the process opening or closing; the key tells menus apart.
    void menuBeganTracking(const void* menu);
    void menuEndedTracking(const void* menu);

    // ---- Lifecycle and the heartbeat ---------------------------------------------------
    void appear();
    void disappear();
    void tick();
    void updateScrollState();
    void handleWallStep(CollageWallStep step);
    // The view reports the wall's size; a flow wall lays itself out from it.
    void setSize(double width, double height);

    // ---- Tile and card interaction -------------------------------------------------------
    void navigateTile(int slot, bool forward);
    void raiseDrop(const QUuid& id);
    // A flow tile learned its photo's width-to-height ratio.
    void noteAspect(double aspect, const QUuid& itemId);

    // ---- Reading ------------------------------------------------------------------------
    const std::vector<ImageItem>& pool() const { return m_inputs.pool; }
    CollageLayout layout() const { return m_inputs.layout; }
    CollageRole role() const { return m_inputs.role; }
    bool isPaused() const { return m_inputs.isPaused; }
    const std::vector<ImageItem>& slotItems() const { return m_slots; }
    const std::vector<CollageDrop>& drops() const { return m_drops; }
    // The photos still to come, the next first.
    std::vector<ImageItem> deck() const;
    int variantIndex() const { return m_variantIndex; }
    int advanceIndex() const { return m_advanceIndex; }
    double imageClock() const { return m_imageClock; }
    double layoutClock() const { return m_layoutClock; }
    double flowRecycleClock() const { return m_flowRecycleClock; }
    const std::vector<int>& flowColumnOf() const { return m_flowColumnOf; }
    const std::unordered_map<QUuid, double, UuidHash>& flowAspect() const { return m_flowAspect; }
    double flowSeededWidth() const { return m_flowSeededWidth; }
    // Grows each time the flow lines are laid out anew (seeded, restored, mirrored, started
    // afresh), so a view knows its tiles are not the ones it showed before.
    int flowLayoutGeneration() const { return m_flowLayoutGeneration; }
    double flowSeededHeight() const { return m_flowSeededHeight; }
    int flowSeededColumns() const { return m_flowSeededColumns; }
    const std::map<int, double>& flowTrackAnchor() const { return m_flowTrackAnchor; }
    const CollageWallHistory& wallHistory() const { return m_wallHistory; }
    const std::vector<ImageItem>& slotHistory(int slot) const;
    const std::vector<ImageItem>& slotForward(int slot) const;
    double lastInteractionAt() const { return m_lastInteractionAt; }
    bool isScrolling() const { return m_flowScrollEpoch.has_value(); }
    double flowScrollBase() const { return m_flowScrollBase; }
    std::size_t pendingStaggeredSwaps() const { return m_staggeredSwaps.size(); }
    FlowOrientation effectiveOrientation() const;
    bool isHorizontal() const { return effectiveOrientation() == FlowOrientation::horizontal; }
    // The seconds of the wall's clock now.
    double now() const;
    // The scroll offset in points at a time; a given speed replaces the store's.
    double scrollOffset(double time, std::optional<double> speed = std::nullopt) const;
    // The direction a flow line travels with the offset: -1 for odd lines while bidirectional.
    int directionSign(int line) const;
    // The flow line of every slot (the stored column, else the slot index modulo the count).
    std::vector<int> slotsOfLine(int line, int columns) const;
    double aspectOf(const QUuid& itemId) const;
    double tileLength(const ImageItem& item, double crossSize) const;
    double lineLength(const std::vector<int>& lineSlots, double crossSize) const;
    // The flow column count for a size in the effective orientation.
    int flowColumnCount(double width, double height) const;
    // The slots a swap cycles through, and the tiles a scrolling column shows now.
    std::vector<int> slotOrder() const;
    std::vector<int> visibleTiles(int column, double offset) const;
    CollageWallState makeWallState() const;
    CollageSlideshowSettingsStore& settings() const { return m_settings; }

    // ---- Pure helpers -------------------------------------------------------------------
    std::vector<int> assignFlowColumns(const std::vector<ImageItem>& items, int columns) const;
    static std::vector<ImageItem> itemsInPool(const std::vector<ImageItem>& items,
                                             const std::set<QUuid>& ids);

    // ---- The changes, public for the tests that drive them one by one ----------------------
    // Nothing only when the pool is empty.
    std::optional<ImageItem> drawFromDeck(const std::set<QUuid>& excluding);
    void advance(bool automatic);
    void advanceSlot();
    void reshuffleVariant();
    void recycleScrolledTiles();
    void seedFlow(int columns, bool force, double width, double height);
    std::optional<QPointF> lastScatterPoint() const { return m_lastScatterPoint; }

signals:
    // Something the view draws changed; `change` says how to animate it.
    void changed(engine::CollageWallChange change);
    // The scroll started or stopped; the view runs its frame timer only while it scrolls.
    void scrollingChanged(bool scrolling);

private:
    struct ColumnRecord {
        std::vector<int> tiles;
        std::vector<double> lengths;
    };

    void startAfresh();
    bool restoreSaved();
    const CollageBroadcast* currentBroadcast() const;
    void takeBroadcast(const CollageBroadcast& broadcast);
    void applyMirror();
    void broadcast(CollageMutationKind kind);
    void emitChange(CollageAnimation animation, double duration);
    void reconcilePool();
    void schedulePointerResume();
    void scheduleStaggeredSwaps(int count);
    void staggeredSwapTask();
    void settleStaggeredSwaps();
    void cancelStaggeredSwaps();
    void settingsChanged();
    void scrollSpeedChanged(double previousSpeed);
    void scrollDirectionChanged(bool previousReversed);
    bool flowAppearedOrChanged(int columns, double width, double height);
    void replaceSlots(const std::set<QUuid>& ids);
    std::optional<ImageItem> nextPoolItem(const ImageItem& current, int slot) const;
    void pushSlotHistory(const ImageItem& item, int slot);
    void pushSlotForward(const ImageItem& item, int slot);
    static void pushCapped(std::vector<ImageItem>& list, const ImageItem& item);
    void refillDeck();
    QPointF scatterPoint();
    std::set<QUuid> slotIds() const;
    std::set<QUuid> poolIds() const;
    bool holdsForMenusOrCooldown() const;

    // Flow geometry of the seeded layout.
    bool isScrollingFlowWall() const;
    double seededColumnWidth() const;
    double seededMainExtent() const;
    double seededCrossExtent() const;
    std::map<int, ColumnRecord> recordColumns() const;
    std::optional<double> reanchored(const ColumnRecord& before, const std::vector<double>& newLengths,
                                     double q, double anchor) const;
    void reflow(const std::function<void()>& change);
    bool needsReflow(const QUuid& itemId, double aspect) const;
    bool replaceRecycled(const std::vector<int>& chosen);

    Inputs m_inputs;
    CollageSlideshowSettingsStore& m_settings;
    QPointer<CollageCoordinator> m_coordinator;
    platform::Scheduler& m_scheduler;
    UniformRandom m_random;
    CollageSlideshowSettings m_seenSettings;
    bool m_seenScrollReversed = false;
    bool m_seenScrollPaused = false;

    std::vector<ImageItem> m_slots;
    std::vector<CollageDrop> m_drops;
    std::vector<ImageItem> m_deck; // the next photo last
    int m_advanceIndex = 0;
    int m_variantIndex = 0;
    double m_imageClock = 0;
    double m_layoutClock = 0;
    std::vector<int> m_flowColumnOf;
    std::unordered_map<QUuid, double, UuidHash> m_flowAspect;
    double m_flowSeededWidth = 0;
    double m_flowSeededHeight = 0;
    int m_flowSeededColumns = 0;
    int m_flowLayoutGeneration = 0;
    std::map<int, std::vector<ImageItem>> m_slotHistory;
    std::map<int, std::vector<ImageItem>> m_slotForward;
    CollageWallHistory m_wallHistory{8};
    double m_lastInteractionAt;
    double m_externalInteractionAt;
    double m_flowScrollBase = 0;
    std::optional<double> m_flowScrollEpoch;
    double m_flowScrollLastSpeed = 18;
    std::map<int, double> m_flowTrackAnchor;
    double m_flowRecycleClock = 0;
    std::unique_ptr<platform::Timer> m_pointerResumeTask;
    std::set<const void*> m_trackingMenus;
    std::optional<int> m_lastMirrorSeq;
    std::optional<QPointF> m_lastScatterPoint;

    // The wall's size as last reported, and the count and orientation the flow content last saw.
    double m_width = 0;
    double m_height = 0;
    std::optional<int> m_flowColumns;
    std::optional<FlowOrientation> m_flowOrientationSeen;
    bool m_appeared = false;

    struct StaggeredSwap {
        std::unique_ptr<platform::Timer> timer;
    };
    std::vector<StaggeredSwap> m_staggeredSwaps;
};

} // namespace engine
