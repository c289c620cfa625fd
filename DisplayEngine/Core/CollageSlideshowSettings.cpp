/*
 * Loads the collage preferences from a key-value store, writes them back, and does the small
 * calculations that depend on them. Loading starts from the struct's default values, replaces
 * those whose key is present after a lenient conversion from JSON, and bounds some of the numbers.
 * Saving writes the fields as they stand, so limits are applied on the way in and not on the way
 * out. The remaining functions are pure calculations on their arguments and on two constant preset
 * tables.
 */
#include "DisplayEngine/Core/CollageSlideshowSettings.h"

#include "Platform/KeyValueStore.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace engine {

namespace {

// Loading and saving share these names. Changing one leaves the value stored under the old name
// unread, and the setting falls back to its default.
const char* const keyDefaultLayout = "collage.defaultLayout";
const char* const keyImageChangeInterval = "collage.imageChangeInterval";
const char* const keyShuffleVariedLayout = "collage.shuffleVariedLayout";
const char* const keyVariedLayoutInterval = "collage.variedLayoutInterval";
const char* const keyShowTileHoverControls = "collage.showTileHoverControls";
const char* const keyFlowWeightMode = "collage.flowWeightMode";
const char* const keyFlowOrientation = "collage.flowOrientation";
const char* const keyFlowTilesPerChange = "collage.flowTilesPerChange";
const char* const keyFlowStaggerSwaps = "collage.flowStaggerSwaps";
const char* const keyFlowColumnAdjustment = "collage.flowColumnAdjustment";
const char* const keyFlowInfiniteScroll = "collage.flowInfiniteScroll";
const char* const keyFlowScrollBidirectional = "collage.flowScrollBidirectional";
const char* const keyFlowScrollSpeed = "collage.flowScrollSpeed";
const char* const keyFlowScrollPointerPause = "collage.flowScrollPointerPause";
const char* const keyFlowAutoCycleTiles = "collage.flowAutoCycleTiles";

// Conversions in the manner of user defaults: numbers, Booleans and numeric text convert;
// anything else reads as zero, false or no text.
double numberFrom(const nlohmann::json& value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_boolean())
        return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_string()) {
        bool ok = false;
        // The whole trimmed text has to be a number: " 12.5 " gives 12.5, while "12px" fails and
        // gives 0. The text "nan" does convert, so callers that bound the result have to deal with
        // NaN.
        const double parsed = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        return ok ? parsed : 0.0;
    }
    return 0.0;
}

// Integers are taken directly, without passing through a double that could lose digits. Everything
// else goes through numberFrom and is cut towards zero, so the text "2.9" gives 2.
std::int64_t integerFrom(const nlohmann::json& value)
{
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    const double number = numberFrom(value);
    if (!std::isfinite(number))
        return 0;
    // Casting a double outside the 64-bit range is undefined, so the number is bounded first.
    // 9.0e18 lies just inside the limit of about 9.22e18; a stored 1e30 becomes
    // 9000000000000000000.
    return static_cast<std::int64_t>(std::clamp(number, -9.0e18, 9.0e18));
}

bool boolFrom(const nlohmann::json& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>()).trimmed().toLower();
        // The first letter decides, so "Yes", "true" and "T" are all true. Other text falls
        // through to the numeric reading: "1" is true, while "0" and "no" are false.
        if (text.startsWith(QLatin1Char('y')) || text.startsWith(QLatin1Char('t')))
            return true;
    }
    return numberFrom(value) != 0.0;
}

std::string textFrom(const nlohmann::json& value)
{
    return value.is_string() ? value.get<std::string>() : std::string();
}

// Saturates instead of wrapping: 3000000000 becomes 2147483647, not a negative number.
int toInt(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                      std::numeric_limits<int>::max()));
}

// The list must not be empty, since the search starts from its first entry. The strict comparison
// keeps the earlier preset on a tie: a speed of 27 is 9 away from both 18 and 36 and is labelled
// "Normal". NaN compares false throughout and gives the first label.
QString nearestLabel(const std::vector<CollagePreset>& presets, double value)
{
    const CollagePreset* best = &presets.front();
    for (const auto& preset : presets) {
        if (std::abs(preset.value - value) < std::abs(best->value - value))
            best = &preset;
    }
    return best->label;
}

} // namespace

const std::vector<CollagePreset>& CollageSlideshowSettings::scrollSpeedPresets()
{
    // Built once, on the first call, so the returned reference stays valid for callers that keep
    // it. The values lie within minScrollSpeed and maxScrollSpeed, so a chosen preset survives a
    // save and load unchanged.
    static const std::vector<CollagePreset> presets{
        {QStringLiteral("Slow"), 9}, {QStringLiteral("Normal"), 18}, {QStringLiteral("Fast"), 36},
        {QStringLiteral("Faster"), 64}};
    return presets;
}

const std::vector<CollagePreset>& CollageSlideshowSettings::pointerPausePresets()
{
    static const std::vector<CollagePreset> presets{
        {QStringLiteral("Never"), 0}, {QStringLiteral("Brief"), 0.5}, {QStringLiteral("Standard"), 2},
        {QStringLiteral("Long"), 5}};
    return presets;
}

CollageSlideshowSettings CollageSlideshowSettings::load(const platform::KeyValueStore& store)
{
    // Holds the defaults from the member initialisers; an absent key skips its assignment and
    // leaves the default in place.
    CollageSlideshowSettings settings;
    if (auto value = store.value(keyDefaultLayout))
        settings.defaultLayout = collageLayoutFromSettings(textFrom(*value));
    if (auto value = store.value(keyImageChangeInterval))
        settings.imageChangeInterval = numberFrom(*value);
    if (auto value = store.value(keyShuffleVariedLayout))
        settings.shuffleVariedLayout = boolFrom(*value);
    if (auto value = store.value(keyVariedLayoutInterval))
        settings.variedLayoutInterval = numberFrom(*value);
    if (auto value = store.value(keyShowTileHoverControls))
        settings.showTileHoverControls = boolFrom(*value);
    if (auto value = store.value(keyFlowWeightMode))
        settings.flowWeightMode = flowWeightModeFromSettings(textFrom(*value));
    // Text other than "horizontal" gives the vertical orientation, and so does a stored value that
    // is not text.
    if (auto value = store.value(keyFlowOrientation))
        settings.flowOrientation = flowOrientationFromSettings(textFrom(*value));
    // The lower bound is applied while the value is still 64 bits wide, then it is narrowed. A
    // stored 0, or text that is no number, gives 1 tile per change.
    if (auto value = store.value(keyFlowTilesPerChange))
        settings.flowTilesPerChange = toInt(std::max<std::int64_t>(1, integerFrom(*value)));
    if (auto value = store.value(keyFlowStaggerSwaps))
        settings.flowStaggerSwaps = boolFrom(*value);
    // Clamping before narrowing keeps a huge stored value from being cut to an unrelated int; a
    // stored 10 becomes 6.
    if (auto value = store.value(keyFlowColumnAdjustment))
        settings.flowColumnAdjustment =
            toInt(std::clamp<std::int64_t>(integerFrom(*value), minColumnAdjustment, maxColumnAdjustment));
    if (auto value = store.value(keyFlowInfiniteScroll))
        settings.flowInfiniteScroll = boolFrom(*value);
    if (auto value = store.value(keyFlowScrollBidirectional))
        settings.flowScrollBidirectional = boolFrom(*value);
    if (auto value = store.value(keyFlowScrollSpeed)) {
        const double speed = numberFrom(*value);
        // std::clamp hands NaN back unchanged because its comparisons are false, so NaN is tested
        // first. Unreadable text has already become 0 and ends up at the minimum of 6; 100 ends up
        // at 72.
        settings.flowScrollSpeed = std::isnan(speed) ? minScrollSpeed : std::clamp(speed, minScrollSpeed, maxScrollSpeed);
    }
    if (auto value = store.value(keyFlowScrollPointerPause))
        settings.flowScrollPointerPause = clampedPointerPause(numberFrom(*value));
    if (auto value = store.value(keyFlowAutoCycleTiles))
        settings.flowAutoCycleTiles = boolFrom(*value);
    return settings;
}

void CollageSlideshowSettings::save(platform::KeyValueStore& store) const
{
    // Enumerations are stored by their table text, not their number, so reordering the cases does
    // not change the meaning of saved settings.
    store.setValue(keyDefaultLayout, std::string(enumText(defaultLayout)));
    store.setValue(keyImageChangeInterval, imageChangeInterval);
    store.setValue(keyShuffleVariedLayout, shuffleVariedLayout);
    store.setValue(keyVariedLayoutInterval, variedLayoutInterval);
    store.setValue(keyShowTileHoverControls, showTileHoverControls);
    store.setValue(keyFlowWeightMode, std::string(enumText(flowWeightMode)));
    store.setValue(keyFlowOrientation, std::string(enumText(flowOrientation)));
    // A field set out of range is stored that way and corrected by the next load: 0 is written as
    // 0 and read back as 1.
    store.setValue(keyFlowTilesPerChange, flowTilesPerChange);
    store.setValue(keyFlowStaggerSwaps, flowStaggerSwaps);
    store.setValue(keyFlowColumnAdjustment, flowColumnAdjustment);
    store.setValue(keyFlowInfiniteScroll, flowInfiniteScroll);
    store.setValue(keyFlowScrollBidirectional, flowScrollBidirectional);
    store.setValue(keyFlowScrollSpeed, flowScrollSpeed);
    store.setValue(keyFlowScrollPointerPause, flowScrollPointerPause);
    store.setValue(keyFlowAutoCycleTiles, flowAutoCycleTiles);
}

int CollageSlideshowSettings::flowColumnCount(int adjustment, double width, double targetColumnWidth)
{
    // Written as negated comparisons so that NaN is caught along with zero and negative sizes,
    // before the division.
    if (!(width > 0) || !(targetColumnWidth > 0))
        return minFlowColumns;
    const double quotient = std::round(width / targetColumnWidth); // halves away from zero
    // The sum stays a double until it is clamped, so a very large width cannot overflow an int.
    // For a width of 1500 and a target of 400, 3.75 rounds to 4, and an adjustment of -1 gives 3.
    // A width of 300 rounds to 1 and is raised to the minimum of 2.
    const double count = quotient + adjustment;
    return static_cast<int>(std::clamp(count, double(minFlowColumns), double(maxFlowColumns)));
}

// A speed between presets still gets a label: 30 is nearer to 36 than to 18 and reads "Fast".
QString CollageSlideshowSettings::scrollSpeedPresetLabel(double value)
{
    return nearestLabel(scrollSpeedPresets(), value);
}

QString CollageSlideshowSettings::pointerPausePresetLabel(double value)
{
    return nearestLabel(pointerPausePresets(), value);
}

// NaN gives the default of 0.5, unlike the scroll speed, where load falls back to the minimum.
double CollageSlideshowSettings::clampedPointerPause(double value)
{
    if (std::isnan(value))
        return defaultPointerPause;
    return std::clamp(value, minPointerPause, maxPointerPause);
}

bool CollageSlideshowSettings::shouldHoldScroll(double sinceInteraction, double sincePointerMove,
                                                double pointerPause, double cooldown)
{
    // Either reason is enough to hold: the cooldown since the last interaction is still running,
    // or the pointer moved within the pause. Both comparisons are strict, so scrolling resumes
    // exactly when the time is reached. With a pause of 0.5, a move 0.3 ago holds and one 0.5 ago
    // does not. A pause of 0 switches the pointer reason off.
    return cooldown > sinceInteraction || (pointerPause > 0 && sincePointerMove < pointerPause);
}

} // namespace engine
