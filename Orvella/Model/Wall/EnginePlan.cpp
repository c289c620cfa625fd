/*
 * Resolves the user's configuration, the brand and the chosen style into one set of playback
 * values, then turns that set into the engine's request. The constructor does the choosing and
 * clamping, so wallRequest only copies and translates. Whoever starts the wall supplies the items
 * and screens.
 */
#include "Orvella/Model/Wall/EnginePlan.h"


#include <algorithm>
#include <cmath>

namespace orvella {

EnginePlan::EnginePlan(const ShellConfig& config, const BrandProfile& brand)
{
    const auto& preset = DisplayPreset::preset(config.presetId);
    mode = preset.mode;
    layout = preset.layout;
    cycleTiles = preset.cycleTiles;
    // Stores the catalogue's spelling rather than the configured text, so "CLASSIC" becomes
    // "classic" and an unknown id becomes "photo-wall".
    presetId = std::string(preset.id);

    // The user's time wins, then the brand's, then the style's own.
    const double seconds = config.photoSeconds.value_or(preset.effectiveSeconds(brand));
    // NaN is handled apart because clamp would let it through. Otherwise 1 becomes 3 and 45
    // becomes 30.
    photoSeconds = std::isnan(seconds) ? minPhotoSeconds : std::clamp(seconds, minPhotoSeconds, maxPhotoSeconds);
    const double transition = config.transitionSeconds.value_or(defaultTransitionSeconds);
    transitionSeconds = std::isnan(transition) ? 0 : std::clamp(transition, 0.0, maxTransitionSeconds);

    includeVideos = config.includeVideos;
    useEveryScreen = config.useEveryScreen;
    order = config.order;
    preventSamePhotoOnTwoScreens = config.preventSamePhotoOnTwoScreens;
}

engine::SortMode EnginePlan::sortMode(PhotoOrder order)
{
    switch (order) {
    case PhotoOrder::shuffled:
        return engine::SortMode::random;
    case PhotoOrder::chronological:
        return engine::SortMode::creationDate;
    case PhotoOrder::byName:
        return engine::SortMode::sequential;
    }
    // Reached only by a value outside the enumeration, such as one cast from a bad number.
    return engine::SortMode::random;
}

// includeVideos and useEveryScreen are not part of the request, so the caller must apply them when
// it picks the items and screens.
engine::KioskWallRequest EnginePlan::wallRequest(std::vector<engine::ImageItem> items,
                                                 const engine::SlideshowSettings& saved,
                                                 std::vector<engine::ScreenRef> screens) const
{
    engine::KioskWallRequest request;
    request.items = std::move(items);
    request.mode = mode == PresetDisplayMode::collage ? engine::SlideshowDisplayMode::collage
                                                      : engine::SlideshowDisplayMode::standard;
    request.layout = layout;
    request.cycleTiles = cycleTiles;
    request.sortMode = sortMode(order);
    request.photoSeconds = photoSeconds;
    request.transitionSeconds = transitionSeconds;
    request.avoidDuplicates = preventSamePhotoOnTwoScreens;
    request.settings = saved;
    request.screens = std::move(screens);
    return request;
}

} // namespace orvella
