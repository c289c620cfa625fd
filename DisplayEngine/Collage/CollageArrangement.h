#pragma once

#include "DisplayEngine/Collage/CollageMirroring.h"
#include "DisplayEngine/Collage/CollageWallHistory.h"
#include "DisplayEngine/Collage/CollageWallLayout.h"
#include "DisplayEngine/Core/CollageWallState.h"
#include "DisplayEngine/Core/UniformRandom.h"

#include <QSizeF>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace platform {
class Scheduler;
}

namespace engine {

class CollageSlideshowSettingsStore;

// How the view should show a change of the wall.
enum class CollageAnimation { none, easeInOut, easeOut, spring };

struct CollageWallChange {
    CollageAnimation animation = CollageAnimation::none;
    double duration = 0; // seconds; a spring settles in about this long
};

// The gap between two tiles, and between a tile and the wall's edge.
inline constexpr double collageTileSpacing = 6;

// Adds `elapsed` to a heartbeat clock; true, with the clock back at zero, once it reaches
// `interval` (within a millisecond, so sums of half seconds land on whole intervals).
inline bool collageClockReaches(double& clock, double elapsed, double interval)
{
    clock += elapsed;
    if (!(clock + 0.001 >= interval))
        return false;
    clock = 0;
    return true;
}

// What a wall shows and remembers whatever its layout: the tiles and cards, the mosaic's
// variant, the turn of the next tile change and what each tile and the whole wall step back
// to. The wall owns, mirrors and saves it; its layout edits it.
struct CollageWallContent {
    static constexpr int slotHistoryDepth = 24;

    std::vector<ImageItem> slotItems; // the tiles in order ("slots" is a Qt keyword)
    std::vector<CollageDrop> drops;
    int variantIndex = 0;
    int advanceIndex = 0;
    std::map<int, std::vector<ImageItem>> slotHistory;
    std::map<int, std::vector<ImageItem>> slotForward;
    CollageWallHistory wallHistory{8};

    std::set<QUuid> slotIds() const;
    // Forgets every step back, of each tile and of the whole wall.
    void clearHistory();
    void pushSlotHistory(const ImageItem& item, int slot);
    void pushSlotForward(const ImageItem& item, int slot);
};

// A Memory Table's next card before it is dealt: its photo and its size against an unscaled
// card's (where it falls and how it turns are drawn as it is dealt).
struct CollageComingCard {
    ImageItem item;
    double scale = 1;
};

// The wall as its layout sees it. The wall implements it and makes its layout, so the layout's
// file never includes the wall's.
class CollageWallHost {
public:
    virtual CollageWallContent& content() = 0;
    virtual const CollageWallContent& content() const = 0;
    virtual const std::vector<ImageItem>& pool() const = 0;
    virtual CollageRole role() const = 0;
    virtual bool isPaused() const = 0;
    virtual FlowOrientation effectiveOrientation() const = 0;
    // The seconds of the wall's clock now.
    virtual double now() const = 0;
    // An open menu or a recent touch holds every change the wall would make by itself.
    virtual bool holdsForMenusOrCooldown() const = 0;
    // Whether the wall lets its lines move at `time`: it is not paused or following, has
    // photos, and no touch, resting pointer or open menu holds it.
    virtual bool letsScroll(double time) const = 0;
    // Nothing only when the pool is empty.
    virtual std::optional<ImageItem> drawFromDeck(const std::set<QUuid>& excluding) = 0;
    // What `drawFromDeck` would give now; nothing when the deck must be shuffled anew first.
    virtual std::optional<ImageItem> peekDeck(const std::set<QUuid>& excluding) const = 0;
    // Shuffles a deck the last draw emptied now rather than at the next draw, so that the next
    // photo is known while the wall rests. Where nothing else draws at random meanwhile, the
    // shuffle and everything after it come out as they would have.
    virtual void shuffleEmptiedDeck() = 0;
    // Changes the tile whose turn it is, as one swap of the current batch.
    virtual void advanceSlot() = 0;
    virtual void reshuffleVariant() = 0;
    virtual void emitChange(CollageAnimation animation, double duration) = 0;
    virtual void broadcast(CollageMutationKind kind) = 0;
    virtual void noteScrolling(bool scrolling) = 0;
    // The tiles were laid out anew; a view must not carry over how it showed the old ones.
    virtual void noteLaidOutAnew() = 0;
    virtual void noteColumns(int columns) = 0;

protected:
    ~CollageWallHost() = default;
};

// The rules of one layout of the wall: what it starts with, what its heartbeat, an advance and a
// step back change, which tiles take turns, and for moving lines their seeding and scroll. The
// wall keeps the pool, the deck, the image clock, the mirroring and the life cycle and asks its
// layout for the rest. One per wall, made with it; main thread only.
class CollageArrangement {
public:
    explicit CollageArrangement(CollageWallHost& wall) : m_wall(wall) {}
    virtual ~CollageArrangement() = default;
    CollageArrangement(const CollageArrangement&) = delete;
    CollageArrangement& operator=(const CollageArrangement&) = delete;

    // ---- Every layout ---------------------------------------------------------------------
    // The wall's content was just emptied: lay out what the layout starts with.
    virtual void startAfresh() {}
    // A wall that leads or stands alone started afresh and published its first state.
    virtual void started() {}
    // The layout's own clock starts over.
    virtual void resetClock() {}
    // Whether the image clock changes tiles on the heartbeat.
    virtual bool cyclesOnHeartbeat() const { return true; }
    // The layout's own part of a heartbeat that runs, `elapsed` seconds after the last one.
    virtual void tick(double /*elapsed*/) {}
    virtual void advance(bool automatic) = 0;
    // Where everything of the wall goes for a size at a time (seconds on the wall's clock), the
    // size not empty; no side effects. Anything past the wall's edges is the painter's to clip.
    virtual void place(QSizeF size, double time, CollageWallLayout& layout) const = 0;
    // The card the next change deals, where it is known already.
    virtual std::optional<CollageComingCard> comingNext() const { return std::nullopt; }
    // A step back on the whole wall; false leaves it to the wall's undo of tile swaps.
    virtual bool stepBack() { return false; }
    // The slots that take turns when tiles change, in their order.
    virtual std::vector<int> slotOrder() const;
    // Forgets what it knows of photos no longer in the pool.
    virtual void retainPool(const std::set<QUuid>& /*ids*/) {}
    virtual void save(CollageWallState& /*state*/) const {}
    virtual void restore(const CollageWallState& /*saved*/) {}

    // ---- Moving lines (the flow's; nothing for the other layouts) --------------------------
    // Makes a change of the tiles while the lines keep on screen what they showed.
    virtual void reflow(const std::function<void()>& change) { change(); }
    // The wall's size, its orientation or its column setting may have changed.
    virtual void layOut(double /*width*/, double /*height*/) {}
    // A follower took its leader's tiles.
    virtual void followed() {}
    // A tile learned its photo's width-to-height ratio.
    virtual void noteAspect(double /*aspect*/, const QUuid& /*itemId*/) {}
    virtual void updateScroll() {}
    virtual void scrollSettingsChanged(double /*previousSpeed*/, bool /*previousReversed*/) {}
    // Tile swaps still waiting on their timers land now, or are dropped.
    virtual void settlePending() {}
    virtual void cancelPending() {}

protected:
    CollageWallHost& m_wall;
};

// What the wall hands the arrangement it makes; each takes what it uses. Each arrangement's file
// defines its maker, `make<its type>(CollageWallHost&, const CollageArrangementServices&)`, which
// `CollageArrangements.cpp` finds through the layouts' rows.
struct CollageArrangementServices {
    CollageSlideshowSettingsStore& settings;
    platform::Scheduler& scheduler;
    UniformRandom& random;
};

} // namespace engine
