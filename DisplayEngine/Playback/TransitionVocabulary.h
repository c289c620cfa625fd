#pragma once

#include "DisplayEngine/Core/TransitionTypes.h"

#include <array>
#include <string_view>

namespace engine {

std::string_view displayName(TransitionStyle style);
std::string_view subtitle(TransitionStyle style);
std::string_view symbolName(TransitionStyle style);

// The styles that `random` chooses from, in this order.
constexpr std::array<TransitionStyle, 4> transitionRandomPool{
    TransitionStyle::kenBurns, TransitionStyle::slide, TransitionStyle::zoom, TransitionStyle::flip};

// The following case in declaration order; `random` is followed by `none`.
TransitionStyle nextStyle(TransitionStyle style);

// 1 going forward, -1 going backward.
constexpr double sign(TransitionDirection direction)
{
    return direction == TransitionDirection::forward ? 1.0 : -1.0;
}

std::string_view displayName(TransitionSpeed speed);

} // namespace engine
