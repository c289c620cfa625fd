#pragma once

#include "DisplayEngine/Core/CollageTypes.h"
#include "DisplayEngine/Core/MultiScreenTypes.h"

#include <optional>

namespace engine {

// Which flow orientation a wall follows: its own slideshow's while each screen is controlled
// on its own, the shared one in every other scope.
namespace FlowOrientationRouter {

constexpr FlowOrientation effectiveOrientation(ControlScope scope, FlowOrientation own, FlowOrientation shared)
{
    return scope == ControlScope::focusedOnly ? own : shared;
}

// No value: the wall falls back to the shared setting.
constexpr std::optional<FlowOrientation> orientationOverride(ControlScope scope, FlowOrientation own)
{
    return scope == ControlScope::focusedOnly ? std::optional<FlowOrientation>(own) : std::nullopt;
}

} // namespace FlowOrientationRouter

} // namespace engine
