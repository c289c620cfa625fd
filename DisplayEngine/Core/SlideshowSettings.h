#pragma once

#include "DisplayEngine/Core/KeyBinding.h"
#include "DisplayEngine/Core/SlideshowVocabulary.h"
#include "DisplayEngine/Core/TransitionTypes.h"

#include <QColor>
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace platform {
class KeyValueStore;
}

namespace engine {

// The per-slideshow preferences, kept as compact JSON bytes under "slideshowSettings" in the
// program's standard preferences. Values are not clamped here; users check the ranges they need.
struct SlideshowSettings {
    static constexpr std::string_view storageKey = "slideshowSettings";

    double defaultDuration = 5.0;
    double transitionDuration = 0.6;
    TransitionStyle transitionStyle = TransitionStyle::crossFade;
    bool autoAdvance = true;
    bool loopSlideshow = true;
    bool reshuffleOnLoop = false;
    std::string backgroundColor = "black";
    ImageScalingMode imageScaling = ImageScalingMode::fitToScreen;
    SlideshowImageSource imageSource = SlideshowImageSource::entireFolder;
    bool showImageInfo = true;
    bool alwaysShowImageInfo = false;
    FileDisplayFormat fileDisplayFormat = FileDisplayFormat::folderAndFilename;
    bool showProgress = true;
    double controlHideDelay = 5.0;
    KeyBindings keyBindings = defaultKeyBindings();
    bool alwaysStartFullScreen = true;
    std::string controlSize = "medium";
    double controlOpacity = 0.4;
    bool enablePinchZoom = true;
    bool preventZoomOutPast1x = true;
    bool naturalScrollingForPan = false;
    bool enableScrollToZoom = true;
    double scrollZoomSensitivity = 0.01;
    bool enableSmartZoom = true;
    double smartZoomLevel = 2.0;
    SortMode secondarySlideshowSortMode = SortMode::random;
    bool secondarySlideshowStartsPaused = false;
    bool limitSlideshowsToMonitorCount = true;

    bool operator==(const SlideshowSettings&) const = default;

    void resetToDefaults() { *this = SlideshowSettings(); }

    // True unless the style is none. Turning it on keeps a style that is not none.
    bool enableCrossFade() const { return transitionStyle != TransitionStyle::none; }
    void setEnableCrossFade(bool enabled);

    // The speed whose duration is nearest to transitionDuration; ties go to the slower one.
    TransitionSpeed transitionSpeed() const;
    void setTransitionSpeed(TransitionSpeed speed);

    // "darkGray" is dark grey; every other text is black.
    QColor backgroundQColor() const;

    // The settings kept in `preferences`, or the defaults when there are none or they cannot be
    // decoded.
    static SlideshowSettings load(const platform::KeyValueStore& preferences);
    // Replaces the kept value whole.
    void save(platform::KeyValueStore& preferences) const;

    // All 28 members in declaration order, compact; nothing when a value has no JSON form.
    std::optional<std::string> encode() const;
    // Missing or null members take their defaults; a present member of the wrong type or an
    // unknown enumeration text fails the whole value (nothing is returned).
    static std::optional<SlideshowSettings> decode(std::string_view json);
    static std::optional<SlideshowSettings> fromJson(const nlohmann::json& json);
};

} // namespace engine
