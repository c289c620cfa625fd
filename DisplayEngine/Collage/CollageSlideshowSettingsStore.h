#pragma once

#include "DisplayEngine/Core/CollageSlideshowSettings.h"

#include "Platform/KeyValueStore.h"

#include <QObject>

#include <memory>

namespace engine {

// The program's observable copy of the collage settings. Every change of a persisted
// value is published and then saves the whole set; the scroll flags live only in memory.
class CollageSlideshowSettingsStore final : public QObject {
    Q_OBJECT
public:
    // Reads the settings kept in `preferences`, where every change is saved. The program's
    // start-up makes one and hands it down.
    explicit CollageSlideshowSettingsStore(std::shared_ptr<platform::KeyValueStore> preferences);

    CollageLayout defaultLayout() const { return m_values.defaultLayout; }
    double imageChangeInterval() const { return m_values.imageChangeInterval; }
    bool shuffleVariedLayout() const { return m_values.shuffleVariedLayout; }
    double variedLayoutInterval() const { return m_values.variedLayoutInterval; }
    bool showTileHoverControls() const { return m_values.showTileHoverControls; }
    FlowWeightMode flowWeightMode() const { return m_values.flowWeightMode; }
    FlowOrientation flowOrientation() const { return m_values.flowOrientation; }
    int flowTilesPerChange() const { return m_values.flowTilesPerChange; }
    bool flowStaggerSwaps() const { return m_values.flowStaggerSwaps; }
    int flowColumnAdjustment() const { return m_values.flowColumnAdjustment; }
    bool flowInfiniteScroll() const { return m_values.flowInfiniteScroll; }
    bool flowScrollBidirectional() const { return m_values.flowScrollBidirectional; }
    double flowScrollSpeed() const { return m_values.flowScrollSpeed; }
    double flowScrollPointerPause() const { return m_values.flowScrollPointerPause; }
    bool flowAutoCycleTiles() const { return m_values.flowAutoCycleTiles; }
    bool flowScrollReversed() const { return m_flowScrollReversed; }
    bool flowScrollPaused() const { return m_flowScrollPaused; }
    bool isLoading() const { return m_isLoading; }

    // The setters store the value unchanged (without the read's bounds) and save every time.
    void setDefaultLayout(CollageLayout value);
    void setImageChangeInterval(double value);
    void setShuffleVariedLayout(bool value);
    void setVariedLayoutInterval(double value);
    void setShowTileHoverControls(bool value);
    void setFlowWeightMode(FlowWeightMode value);
    void setFlowOrientation(FlowOrientation value);
    void setFlowTilesPerChange(int value);
    void setFlowStaggerSwaps(bool value);
    void setFlowColumnAdjustment(int value);
    void setFlowInfiniteScroll(bool value);
    void setFlowScrollBidirectional(bool value);
    void setFlowScrollSpeed(double value);
    void setFlowScrollPointerPause(double value);
    void setFlowAutoCycleTiles(bool value);
    void setFlowScrollReversed(bool value);
    void setFlowScrollPaused(bool value);

    CollageSlideshowSettings currentSettings() const { return m_values; }
    // A label that names no preset changes and saves nothing.
    void setScrollSpeedPreset(const QString& label);
    void setPointerPausePreset(const QString& label);
    void adjustColumns(int delta);
    void toggleScrollReversed();
    void toggleFlowOrientation();

signals:
    // Sent after any published value changed.
    void changed();

private:
    template <typename T>
    void assignPersisted(T CollageSlideshowSettings::*member, T value);

    std::shared_ptr<platform::KeyValueStore> m_preferences;
    CollageSlideshowSettings m_values;
    bool m_flowScrollReversed = false;
    bool m_flowScrollPaused = false;
    bool m_isLoading = false;
};

} // namespace engine
