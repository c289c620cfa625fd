/*
 * Holds the collage settings in memory, tells listeners when one is set and writes them to the
 * key-value store. The persisted setters go through `assignPersisted`, and the presets, the column
 * steps and the orientation toggle end in those setters. The two scroll flags send the same signal
 * but are not written. As `changed` names no field, a listener that needs to know which value
 * moved has to compare with what it saw before, as `CollageWall` does.
 */
#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"

#include <algorithm>

namespace engine {

// The settings are loaded through `m_preferences`, which works because that member is declared,
// and so initialised, before `m_values`. The pointer is dereferenced here and must not be null.
CollageSlideshowSettingsStore::CollageSlideshowSettingsStore(std::shared_ptr<platform::KeyValueStore> preferences)
    : m_preferences(std::move(preferences)), m_values(CollageSlideshowSettings::load(*m_preferences))
{
}

// A pointer to the member lets one body serve fields of different types. `T` is deduced from both
// arguments, so the value must have exactly the field's type.
template <typename T>
void CollageSlideshowSettingsStore::assignPersisted(T CollageSlideshowSettings::*member, T value)
{
    // There is no comparison with the old value, so setting an equal one also signals and saves.
    m_values.*member = value;
    // Directly connected listeners run before the save and already read the new value. If one of
    // them sets another field, the save below still writes both, since it copies the settings only
    // then.
    emit changed();
    if (!m_isLoading)
        currentSettings().save(*m_preferences);
}

void CollageSlideshowSettingsStore::setDefaultLayout(CollageLayout value) { assignPersisted(&CollageSlideshowSettings::defaultLayout, value); }
void CollageSlideshowSettingsStore::setImageChangeInterval(double value) { assignPersisted(&CollageSlideshowSettings::imageChangeInterval, value); }
void CollageSlideshowSettingsStore::setShuffleVariedLayout(bool value) { assignPersisted(&CollageSlideshowSettings::shuffleVariedLayout, value); }
void CollageSlideshowSettingsStore::setVariedLayoutInterval(double value) { assignPersisted(&CollageSlideshowSettings::variedLayoutInterval, value); }
void CollageSlideshowSettingsStore::setShowTileHoverControls(bool value) { assignPersisted(&CollageSlideshowSettings::showTileHoverControls, value); }
void CollageSlideshowSettingsStore::setFlowWeightMode(FlowWeightMode value) { assignPersisted(&CollageSlideshowSettings::flowWeightMode, value); }
void CollageSlideshowSettingsStore::setFlowOrientation(FlowOrientation value) { assignPersisted(&CollageSlideshowSettings::flowOrientation, value); }
void CollageSlideshowSettingsStore::setFlowTilesPerChange(int value) { assignPersisted(&CollageSlideshowSettings::flowTilesPerChange, value); }
void CollageSlideshowSettingsStore::setFlowStaggerSwaps(bool value) { assignPersisted(&CollageSlideshowSettings::flowStaggerSwaps, value); }
void CollageSlideshowSettingsStore::setFlowColumnAdjustment(int value) { assignPersisted(&CollageSlideshowSettings::flowColumnAdjustment, value); }
void CollageSlideshowSettingsStore::setFlowInfiniteScroll(bool value) { assignPersisted(&CollageSlideshowSettings::flowInfiniteScroll, value); }
void CollageSlideshowSettingsStore::setFlowScrollBidirectional(bool value) { assignPersisted(&CollageSlideshowSettings::flowScrollBidirectional, value); }
void CollageSlideshowSettingsStore::setFlowScrollSpeed(double value) { assignPersisted(&CollageSlideshowSettings::flowScrollSpeed, value); }
void CollageSlideshowSettingsStore::setFlowScrollPointerPause(double value) { assignPersisted(&CollageSlideshowSettings::flowScrollPointerPause, value); }
void CollageSlideshowSettingsStore::setFlowAutoCycleTiles(bool value) { assignPersisted(&CollageSlideshowSettings::flowAutoCycleTiles, value); }

void CollageSlideshowSettingsStore::setFlowScrollReversed(bool value)
{
    // Kept outside `m_values`, so no save includes it and a new store starts with it off.
    m_flowScrollReversed = value;
    emit changed();
}

void CollageSlideshowSettingsStore::setFlowScrollPaused(bool value)
{
    m_flowScrollPaused = value;
    emit changed();
}

void CollageSlideshowSettingsStore::setScrollSpeedPreset(const QString& label)
{
    // The first preset with exactly this label wins, and its value takes the ordinary setter's
    // way, signal and save included.
    for (const auto& preset : CollageSlideshowSettings::scrollSpeedPresets()) {
        if (preset.label == label) {
            setFlowScrollSpeed(preset.value);
            return;
        }
    }
}

void CollageSlideshowSettingsStore::setPointerPausePreset(const QString& label)
{
    for (const auto& preset : CollageSlideshowSettings::pointerPausePresets()) {
        if (preset.label == label) {
            setFlowScrollPointerPause(preset.value);
            return;
        }
    }
}

void CollageSlideshowSettingsStore::adjustColumns(int delta)
{
    // The sum is made in 64 bits so that a large `delta` cannot overflow before the clamp: 2 plus
    // the largest int gives 2147483649, which the clamp then brings down to the maximum.
    const long long adjusted = static_cast<long long>(m_values.flowColumnAdjustment) + delta;
    setFlowColumnAdjustment(static_cast<int>(std::clamp<long long>(
        adjusted, CollageSlideshowSettings::minColumnAdjustment, CollageSlideshowSettings::maxColumnAdjustment)));
}

void CollageSlideshowSettingsStore::toggleScrollReversed() { setFlowScrollReversed(!m_flowScrollReversed); }

void CollageSlideshowSettingsStore::toggleFlowOrientation()
{
    // Unlike the scroll direction, the orientation is a persisted value, so this toggle is saved.
    setFlowOrientation(m_values.flowOrientation == FlowOrientation::vertical ? FlowOrientation::horizontal
                                                                             : FlowOrientation::vertical);
}

} // namespace engine
