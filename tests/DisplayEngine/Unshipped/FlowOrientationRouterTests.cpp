/*
 * Checks that a control scope of focusedOnly selects the slideshow's own orientation, while all
 * and mirrored select the shared one and produce no override.
 */
#include "DisplayEngine/Unshipped/FlowOrientationRouter.h"

#include <gtest/gtest.h>

namespace {

TEST(FlowOrientationRouter, OnlyTheFocusedScopeFollowsTheSlideshowsOwnOrientation)
{
    using engine::ControlScope;
    using engine::FlowOrientation;
    namespace router = engine::FlowOrientationRouter;
    // The two values must differ, or a router returning the wrong argument would still pass.
    constexpr auto own = FlowOrientation::horizontal;
    constexpr auto shared = FlowOrientation::vertical;
    static_assert(router::effectiveOrientation(ControlScope::focusedOnly, own, shared) == own);
    static_assert(router::effectiveOrientation(ControlScope::all, own, shared) == shared);
    static_assert(router::effectiveOrientation(ControlScope::mirrored, own, shared) == shared);
    // nullopt means no override, distinct from an override equal to the shared value.
    EXPECT_EQ(router::orientationOverride(ControlScope::focusedOnly, own), own);
    EXPECT_EQ(router::orientationOverride(ControlScope::all, own), std::nullopt);
    EXPECT_EQ(router::orientationOverride(ControlScope::mirrored, own), std::nullopt);
}

} // namespace
