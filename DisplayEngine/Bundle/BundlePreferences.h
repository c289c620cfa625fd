#pragma once

#include "DisplayEngine/Bundle/BundleEnumerations.h"
#include "DisplayEngine/Core/CollageTypes.h"
#include "DisplayEngine/Core/ImageFilter.h"
#include "DisplayEngine/Core/SlideshowVocabulary.h"
#include "DisplayEngine/Core/MultiScreenTypes.h"
#include "DisplayEngine/Core/SlideshowDisplayMode.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace engine {

struct SlideshowSettings;
struct CollageSlideshowSettings;

// How a bundle wants its flow walls tuned. The defaults are also a new export's values and
// what the reader takes for absent members.
struct BundleFlowPreferences {
    FlowOrientation orientation = FlowOrientation::vertical;
    std::int64_t columnAdjustment = 0;
    bool infiniteScroll = true;
    bool bidirectionalScroll = true;
    double scrollSpeed = 18.0;
    bool autoCycleTiles = false;
    std::int64_t tilesPerChange = 2;
    bool staggerSwaps = true;
    FlowWeightMode weightMode = FlowWeightMode::proportional;

    bool operator==(const BundleFlowPreferences&) const = default;
};

// How a bundle wants to be played.
struct BundlePlaybackPreferences {
    SlideshowDisplayMode mode = SlideshowDisplayMode::standard;
    CollageLayout collageLayout = CollageLayout::flow;
    double intervalSeconds = 5.0;
    bool autoAdvance = true;
    bool loop = true;
    bool reshuffleOnLoop = false;
    BundleSort sort = BundleSort::random;
    std::optional<std::int64_t> shuffleSeed{};
    bool crossfade = false;
    double transitionSeconds = 0.25;
    ImageScalingMode imageScaling = ImageScalingMode::fitToScreen;
    BundleBackground background = BundleBackground::black;
    ImageFilter imageFilter = ImageFilter::none;
    bool showImageInfo = false;
    BundleFileDisplayFormat fileDisplayFormat = BundleFileDisplayFormat::filenameOnly;
    bool showProgress = false;
    BundleFlowPreferences flow{};

    // Timing, transition, looping, background, scaling, file label and progress; the rest of
    // the settings, the sort order included, stay as they were.
    void apply(SlideshowSettings& settings) const;
    // The wall's layout, change interval and flow tuning.
    void apply(CollageSlideshowSettings& settings) const;

    bool operator==(const BundlePlaybackPreferences&) const = default;
};

struct BundlePerScreenPreference {
    std::int64_t screenOrdinal = 0;
    std::optional<SlideshowDisplayMode> preferredMode{};
    std::optional<CollageLayout> preferredCollageLayout{};

    bool operator==(const BundlePerScreenPreference&) const = default;
};

// How many screens a bundle wants and how they are linked; absent means no preference.
struct BundleDisplayPreferences {
    std::optional<std::int64_t> preferredScreenCount{};
    std::optional<ControlScope> preferredControlScope{};
    std::optional<SyncMode> preferredSyncMode{};
    std::optional<double> preferredPhaseDelaySeconds{};
    std::optional<bool> preferDuplicateAvoidance{};
    std::vector<BundlePerScreenPreference> preferredPerScreen{};

    // The element for that ordinal, else the first element, else nothing.
    std::optional<BundlePerScreenPreference> preference(std::int64_t screenOrdinal) const;

    bool operator==(const BundleDisplayPreferences&) const = default;
};

FileDisplayFormat engineFormat(BundleFileDisplayFormat format);
BundleFileDisplayFormat bundleFileDisplayFormat(FileDisplayFormat engineFormat);

namespace BundleBackgrounds {
// "#333333" or "darkGray" in any case, spaces and tabs around ignored, is dark grey.
BundleBackground background(std::optional<std::string_view> settingsColor);
std::string_view settingsColor(BundleBackground background);
} // namespace BundleBackgrounds

} // namespace engine
