#pragma once

#include "DisplayEngine/Core/EnumText.h"

namespace engine {

// The transition vocabulary shared by the settings, the view model and the slideshow screen.
// Stored as the case names.
enum class TransitionStyle { none, crossFade, kenBurns, slide, zoom, flip, random };

template <>
struct EnumTexts<TransitionStyle> {
    static constexpr EnumTextTable<TransitionStyle, 7> table{{
        {TransitionStyle::none, "none"},
        {TransitionStyle::crossFade, "crossFade"},
        {TransitionStyle::kenBurns, "kenBurns"},
        {TransitionStyle::slide, "slide"},
        {TransitionStyle::zoom, "zoom"},
        {TransitionStyle::flip, "flip"},
        {TransitionStyle::random, "random"},
    }};
};

enum class TransitionDirection { forward, backward };

enum class TransitionSpeed { slow, normal, fast };

template <>
struct EnumTexts<TransitionSpeed> {
    static constexpr EnumTextTable<TransitionSpeed, 3> table{{
        {TransitionSpeed::slow, "slow"},
        {TransitionSpeed::normal, "normal"},
        {TransitionSpeed::fast, "fast"},
    }};
};

// Seconds: slow 1.0, normal 0.6, fast 0.3.
constexpr double transitionDuration(TransitionSpeed speed)
{
    switch (speed) {
    case TransitionSpeed::slow: return 1.0;
    case TransitionSpeed::normal: return 0.6;
    case TransitionSpeed::fast: return 0.3;
    }
    return 0.6;
}

// The speed whose duration lies nearest to `seconds`; ties go to the slower speed and an
// undefined duration gives slow (every comparison with it is false).
inline TransitionSpeed nearestTransitionSpeed(double seconds)
{
    const auto distance = [seconds](TransitionSpeed speed) {
        const double difference = transitionDuration(speed) - seconds;
        return difference < 0 ? -difference : difference;
    };
    const double toSlow = distance(TransitionSpeed::slow);
    const double toNormal = distance(TransitionSpeed::normal);
    const double toFast = distance(TransitionSpeed::fast);
    if (toFast < toNormal && toFast < toSlow)
        return TransitionSpeed::fast;
    return toNormal < toSlow ? TransitionSpeed::normal : TransitionSpeed::slow;
}

} // namespace engine
