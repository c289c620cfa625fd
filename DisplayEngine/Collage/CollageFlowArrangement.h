#pragma once

#include "DisplayEngine/Collage/CollageArrangement.h"
#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Core/UniformRandom.h"
#include "Platform/Scheduler.h"

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace engine {

// The flow: tiles in columns (rows when horizontal) as long as each photo's proportions ask,
// seeded from the wall's size, several tiles changing at a time and, with infinite scroll, every
// line moving on the wall's clock while the tiles about to scroll into view are renewed. A photo
// whose proportions arrive late re-anchors its line so that what is on screen stays still.
class CollageFlowArrangement final : public CollageArrangement {
public:
    static constexpr double targetColumnWidth = 400;
    static constexpr double targetRowHeight = 400;
    static constexpr double defaultAspect = 1;
    static constexpr double fillHeightFactor = 0.8;
    static constexpr double minimumAspect = 0.05;

    CollageFlowArrangement(CollageWallHost& wall, CollageSlideshowSettingsStore& settings,
                           platform::Scheduler& scheduler, UniformRandom& random);
    ~CollageFlowArrangement() override;

    // The line count for a size in an orientation.
    static int columnCount(const CollageSlideshowSettingsStore& settings, bool horizontal, double width, double height);

    // ---- Reading ------------------------------------------------------------------------
    const std::unordered_map<QUuid, double, UuidHash>& aspects() const { return m_aspect; }
    int seededColumns() const { return m_seededColumns; }
    const std::map<int, double>& trackAnchor() const { return m_trackAnchor; }
    std::size_t pendingSwaps() const { return m_staggeredSwaps.size(); }
    // The scroll offset in points at a time; a given speed replaces the store's.
    double scrollOffset(double time, std::optional<double> speed = std::nullopt) const;
    // The direction a line travels with the offset: -1 for odd lines while bidirectional.
    int directionSign(int line) const;
    // The slots of a line (the stored column, else the slot index modulo the count).
    std::vector<int> slotsOfLine(int line, int columns) const;
    double tileLength(const ImageItem& item, double crossSize) const;
    double lineLength(const std::vector<int>& lineSlots, double crossSize) const;
    // The tiles a scrolling line shows at an offset.
    std::vector<int> visibleTiles(int column, double offset) const;
    std::vector<int> assignColumns(const std::vector<ImageItem>& items, int columns) const;

    // ---- Changes ---------------------------------------------------------------------------
    void recycleScrolledTiles();

    // ---- The layout's part of the wall -----------------------------------------------------
    void startAfresh() override;
    bool cyclesOnHeartbeat() const override { return m_settings.flowAutoCycleTiles(); }
    void tick(double elapsed) override;
    void advance(bool automatic) override;
    void place(QSizeF size, double time, CollageWallLayout& layout) const override;
    std::vector<int> slotOrder() const override;
    void retainPool(const std::set<QUuid>& ids) override;
    void save(CollageWallState& state) const override;
    void restore(const CollageWallState& saved) override;
    void reflow(const std::function<void()>& change) override;
    void layOut(double width, double height) override;
    void followed() override;
    void noteAspect(double aspect, const QUuid& itemId) override;
    void updateScroll() override;
    void scrollSettingsChanged(double previousSpeed, bool previousReversed) override;
    void settlePending() override;
    void cancelPending() override;

private:
    struct ColumnRecord {
        std::vector<int> tiles;
        std::vector<double> lengths;
    };
    struct StaggeredSwap {
        std::unique_ptr<platform::Timer> timer;
    };

    bool isHorizontal() const { return m_wall.effectiveOrientation() == FlowOrientation::horizontal; }
    double aspectOf(const QUuid& itemId) const;
    void seed(int columns, bool force, double width, double height);
    bool isScrollingWall() const;
    double seededColumnWidth() const;
    double seededMainExtent() const;
    double seededCrossExtent() const;
    std::map<int, ColumnRecord> recordColumns() const;
    std::optional<double> reanchored(const ColumnRecord& before, const std::vector<double>& newLengths, double q,
                                     double anchor) const;
    bool needsReflow(const QUuid& itemId, double aspect) const;
    bool replaceRecycled(const std::vector<int>& chosen);
    void scheduleStaggeredSwaps(int count);
    void staggeredSwapTask();

    CollageSlideshowSettingsStore& m_settings;
    platform::Scheduler& m_scheduler;
    UniformRandom& m_random;

    // The lines as seeded: each slot's line, the photos' proportions and the size they filled.
    std::vector<int> m_columnOf;
    std::unordered_map<QUuid, double, UuidHash> m_aspect;
    double m_seededWidth = 0;
    double m_seededHeight = 0;
    int m_seededColumns = 0;
    // The line count and orientation the lines last saw.
    std::optional<int> m_columns;
    std::optional<FlowOrientation> m_orientationSeen;

    double m_scrollBase = 0;
    std::optional<double> m_scrollEpoch;
    std::map<int, double> m_trackAnchor;
    double m_recycleClock = 0;
    std::vector<StaggeredSwap> m_staggeredSwaps;
};

// Made for its layout's row (`Core/CollageLayouts.def`).
std::unique_ptr<CollageArrangement> makeCollageFlowArrangement(CollageWallHost& wall,
                                                                const CollageArrangementServices& services);

} // namespace engine
