#pragma once

#include "DisplayEngine/Collage/CollageArrangement.h"
#include "DisplayEngine/Collage/CollageMirroring.h"
#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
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

// The collage wall of one slideshow window, without any view: its pool, deck, tiles and cards,
// clocks, undo, mirroring and life cycle. What differs by layout (the mosaic, the flow's lines
// and scroll, the scattered table) is its arrangement's, made with the wall. The view owns the
// heartbeat and frame timers, asks `layoutCollageWall` where everything goes and paints. Main
// thread only. Every task the wall starts is owned by it and is cancelled when it is destroyed.
class CollageWall final : public QObject, private CollageWallHost {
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
    static constexpr double interactionCooldown = 2.0;
    static constexpr double flowSpacing = collageTileSpacing;

    // The six unit rectangles of the mosaic and their four mirrored variants.
    static std::vector<QRectF> variant(int index);
    std::vector<QRectF> currentTemplate() const { return variant(m_content.variantIndex); }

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
    const std::vector<ImageItem>& pool() const override { return m_inputs.pool; }
    CollageLayout layout() const { return m_inputs.layout; }
    CollageRole role() const override { return m_inputs.role; }
    bool isPaused() const override { return m_inputs.isPaused; }
    const std::vector<ImageItem>& slotItems() const { return m_content.slotItems; }
    const std::vector<CollageDrop>& drops() const { return m_content.drops; }
    // The photos still to come, the next first.
    std::vector<ImageItem> deck() const;
    // The card the wall's next change of its own deals, where it is known already (a table's
    // next card), so that a view can make it before it is dealt; nothing on a wall that copies
    // another's.
    std::optional<CollageComingCard> comingNext() const;
    int variantIndex() const { return m_content.variantIndex; }
    int advanceIndex() const { return m_content.advanceIndex; }
    double imageClock() const { return m_imageClock; }
    // Grows each time the tiles are laid out anew (seeded, restored, mirrored, started afresh),
    // so a view knows its tiles are not the ones it showed before.
    int flowLayoutGeneration() const { return m_layoutGeneration; }
    const CollageWallHistory& wallHistory() const { return m_content.wallHistory; }
    const std::vector<ImageItem>& slotHistory(int slot) const;
    double lastInteractionAt() const { return m_lastInteractionAt; }
    bool isScrolling() const { return m_scrolling; }
    FlowOrientation effectiveOrientation() const override;
    bool isHorizontal() const { return effectiveOrientation() == FlowOrientation::horizontal; }
    // The seconds of the wall's clock now.
    double now() const override;
    CollageSlideshowSettingsStore& settings() const { return m_settings; }
    // What the wall's clocks and tasks run on; its view's heartbeat too.
    platform::Scheduler& scheduler() const { return m_scheduler; }

    // The rules of its layout, where a layout's own state is read (the flow's lines, say).
    const CollageArrangement& arrangement() const { return *m_arrangement; }
    CollageArrangement& arrangement() { return *m_arrangement; }
    // The same as the layout's own type, which the caller knows (tests).
    template <typename Arrangement>
    const Arrangement& arrangementAs() const { return dynamic_cast<const Arrangement&>(*m_arrangement); }
    template <typename Arrangement>
    Arrangement& arrangementAs() { return dynamic_cast<Arrangement&>(*m_arrangement); }

    // ---- The changes, public for the tests that drive them one by one ----------------------
    // Nothing only when the pool is empty.
    std::optional<ImageItem> drawFromDeck(const std::set<QUuid>& excluding) override;
    std::optional<ImageItem> peekDeck(const std::set<QUuid>& excluding) const override;
    void shuffleEmptiedDeck() override;
    void advance(bool automatic);
    void reshuffleVariant() override;

signals:
    // Something the view draws changed; `change` says how to animate it.
    void changed(engine::CollageWallChange change);
    // The scroll started or stopped; the view runs its frame timer only while it scrolls.
    void scrollingChanged(bool scrolling);

private:
    // ---- What the arrangement asks of the wall ---------------------------------------------
    CollageWallContent& content() override { return m_content; }
    const CollageWallContent& content() const override { return m_content; }
    bool holdsForMenusOrCooldown() const override;
    bool letsScroll(double time) const override;
    void advanceSlot() override;
    void emitChange(CollageAnimation animation, double duration) override;
    void broadcast(CollageMutationKind kind) override;
    void noteScrolling(bool scrolling) override;
    void noteLaidOutAnew() override { ++m_layoutGeneration; }
    void noteColumns(int columns) override;

    void startAfresh();
    bool restoreSaved();
    CollageWallState makeWallState() const;
    const CollageBroadcast* currentBroadcast() const;
    void takeBroadcast(const CollageBroadcast& broadcast);
    void applyMirror();
    void reconcilePool();
    void schedulePointerResume();
    void settingsChanged();
    void replaceSlots(const std::set<QUuid>& ids);
    std::optional<ImageItem> nextPoolItem(const ImageItem& current, int slot) const;
    void refillDeck();
    std::set<QUuid> poolIds() const;

    Inputs m_inputs;
    CollageSlideshowSettingsStore& m_settings;
    QPointer<CollageCoordinator> m_coordinator;
    platform::Scheduler& m_scheduler;
    UniformRandom m_random;
    CollageSlideshowSettings m_seenSettings;
    bool m_seenScrollReversed = false;
    bool m_seenScrollPaused = false;

    CollageWallContent m_content;
    std::vector<ImageItem> m_deck; // the next photo last
    bool m_deckShuffledAhead = false; // shuffled before the draw that found it empty
    double m_imageClock = 0;
    int m_layoutGeneration = 0;
    double m_lastInteractionAt;
    double m_externalInteractionAt;
    bool m_scrolling = false;
    std::unique_ptr<platform::Timer> m_pointerResumeTask;
    std::set<const void*> m_trackingMenus;
    std::optional<int> m_lastMirrorSeq;

    // The wall's size as last reported.
    double m_width = 0;
    double m_height = 0;
    bool m_appeared = false;

    // Made last and destroyed first: its timers call back into the wall.
    std::unique_ptr<CollageArrangement> m_arrangement;
};

// Where everything of the wall goes for a size at a time (seconds on the wall's clock), as its
// layout places it; no side effects. Anything past the wall's edges is the painter's to clip.
CollageWallLayout layoutCollageWall(const CollageWall& wall, QSizeF size, double time);

} // namespace engine
