#pragma once

#include "DisplayEngine/Core/CollageTypes.h"

#include <QString>

#include <vector>

namespace platform {
class KeyValueStore;
}

namespace engine {

// A named value offered by the control-bar menus.
struct CollagePreset {
    QString label;
    double value = 0;
};

// The preferences every collage wall shares, kept in the program's preferences under "collage." keys.
struct CollageSlideshowSettings {
    CollageLayout defaultLayout = CollageLayout::flow;
    double imageChangeInterval = 4.0;
    bool shuffleVariedLayout = true;
    double variedLayoutInterval = 60.0;
    bool showTileHoverControls = true;
    FlowWeightMode flowWeightMode = FlowWeightMode::proportional;
    FlowOrientation flowOrientation = FlowOrientation::vertical;
    int flowTilesPerChange = 2;
    bool flowStaggerSwaps = true;
    int flowColumnAdjustment = 0;
    bool flowInfiniteScroll = true;
    bool flowScrollBidirectional = true;
    double flowScrollSpeed = 18.0;
    double flowScrollPointerPause = 0.5;
    bool flowAutoCycleTiles = false;

    static constexpr int minFlowColumns = 2;
    static constexpr int maxFlowColumns = 8;
    static constexpr int minColumnAdjustment = -6;
    static constexpr int maxColumnAdjustment = 6;
    static constexpr double targetColumnWidth = 400.0;
    static constexpr double targetRowHeight = 400.0;
    static constexpr double minScrollSpeed = 6.0;
    static constexpr double maxScrollSpeed = 72.0;
    static constexpr double defaultScrollSpeed = 18.0;
    static constexpr double minPointerPause = 0.0;
    static constexpr double maxPointerPause = 5.0;
    static constexpr double defaultPointerPause = 0.5;

    static const std::vector<CollagePreset>& scrollSpeedPresets();
    static const std::vector<CollagePreset>& pointerPausePresets();

    // Absent keys give the defaults; present values are bounded as the walls need them.
    static CollageSlideshowSettings load(const platform::KeyValueStore& preferences);
    // Writes all fifteen keys as they are, without the read's bounds.
    void save(platform::KeyValueStore& preferences) const;

    static int flowColumnCount(int adjustment, double width, double targetColumnWidth);
    static QString scrollSpeedPresetLabel(double value);
    static QString pointerPausePresetLabel(double value);
    static double clampedPointerPause(double value);
    static bool shouldHoldScroll(double sinceInteraction, double sincePointerMove, double pointerPause,
                                 double cooldown);

    bool operator==(const CollageSlideshowSettings&) const = default;
};

} // namespace engine
