#include "Orvella/Model/Wall/EnginePlan.h"

#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Core/BrandOverlayFile.h"
#include "DisplayEngine/Core/SlideshowSettings.h"
#include "Orvella/Model/Wall/SlideshowWallEngine.h"

#include <algorithm>
#include <cmath>

namespace orvella {

EnginePlan::EnginePlan(const ShellConfig& config)
{
    const auto& preset = DisplayPreset::preset(config.presetId);
    mode = preset.mode;
    layout = preset.layout;
    cycleTiles = preset.cycleTiles;
    presetId = std::string(preset.id);

    const double seconds = config.photoSeconds.value_or(preset.effectiveSeconds());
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
    return engine::SortMode::random;
}

void EnginePlan::applyToEngine(const engine::BrandOverlaySettings& overlay, SlideshowWallEngine& wall) const
{
    engine::BrandOverlayFile::save(overlay);
    engine::BrandOverlayFile::setOverrideSettings(overlay);

    auto settings = engine::SlideshowSettings::load();
    settings.defaultDuration = photoSeconds;
    settings.transitionDuration = transitionSeconds;
    if (transitionSeconds <= 0)
        settings.transitionStyle = engine::TransitionStyle::none;
    else if (settings.transitionStyle == engine::TransitionStyle::none)
        settings.transitionStyle = engine::TransitionStyle::crossFade;
    settings.autoAdvance = true;
    settings.loopSlideshow = true;
    settings.showImageInfo = false;
    settings.alwaysShowImageInfo = false;
    settings.showProgress = false;
    settings.alwaysStartFullScreen = true;
    settings.secondarySlideshowSortMode = sortMode(order);
    settings.save();

    wall.applyMultiScreenSettings(preventSamePhotoOnTwoScreens);

    auto& collage = wall.collageSettings();
    collage.setDefaultLayout(layout);
    collage.setImageChangeInterval(photoSeconds);
    collage.setFlowAutoCycleTiles(cycleTiles);
    collage.setShowTileHoverControls(false);
    collage.setFlowScrollPointerPause(0);
}

} // namespace orvella
