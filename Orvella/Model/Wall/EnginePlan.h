#pragma once

#include "DisplayEngine/Core/SlideshowVocabulary.h"
#include "DisplayEngine/Manager/KioskWall.h"
#include "Orvella/Model/Wall/DisplayPreset.h"
#include "Orvella/Model/ShellConfig.h"

#include <string>
#include <vector>

namespace orvella {

// The resolved playback values of one start of the wall or one export.
struct EnginePlan {
    static constexpr double minPhotoSeconds = 3;
    static constexpr double maxPhotoSeconds = 30;
    static constexpr double defaultTransitionSeconds = 0.25;
    static constexpr double maxTransitionSeconds = 2;

    PresetDisplayMode mode = PresetDisplayMode::collage;
    engine::CollageLayout layout = engine::CollageLayout::flow;
    double photoSeconds = 8;
    bool cycleTiles = true;
    bool includeVideos = true;
    bool useEveryScreen = true;
    std::string presetId = "photo-wall";
    PhotoOrder order = PhotoOrder::shuffled;
    double transitionSeconds = defaultTransitionSeconds;
    bool preventSamePhotoOnTwoScreens = true;

    bool operator==(const EnginePlan&) const = default;

    // Times are clamped here (photo 3 to 30 s, transition 0 to 2 s), never when read; a style
    // without a time of the user's takes the one `brand`'s shell gives it.
    EnginePlan(const ShellConfig& config, const BrandProfile& brand);

    static engine::SortMode sortMode(PhotoOrder order);

    // The engine's kiosk wall of the plan: the items on the screens, over the program's
    // settings, which stay as they were saved.
    engine::KioskWallRequest wallRequest(std::vector<engine::ImageItem> items, const engine::SlideshowSettings& saved,
                                         std::vector<engine::ScreenRef> screens) const;
};

} // namespace orvella
