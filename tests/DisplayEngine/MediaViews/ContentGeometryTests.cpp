/*
 * Checks the arithmetic that places a picture in its view and the decision about who gets a wheel
 * movement. Content modes turn a picture size and the view's bounds into a rectangle, and two
 * transforms then add zoom and pan about a centre. Scroll routing combines the handlers present,
 * the rule in force and the Alt key into a handler call and an outcome. The functions are called
 * directly, without any widget.
 */
#include "DisplayEngine/MediaViews/ContentGeometry.h"
#include "DisplayEngine/MediaViews/ScrollRouting.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(ContentGeometryTests, ContentRectTable)
{
    struct Case {
        ContentMode mode;
        QSizeF image;
        QRectF expected;
    };
    const QRectF bounds(0, 0, 400, 300);
    // For 800x400 in 400x300 the two scales are 0.5 and 0.75: fit uses 0.5, fill uses 0.75 and so
    // overflows by 100 on the left and right. The 100x50 picture could grow four times but keeps
    // its size where enlarging is ruled out. A picture with no width gives an empty rectangle.
    const Case cases[] = {
        {ContentMode::fit, {800, 400}, {0, 50, 400, 200}},
        {ContentMode::fill, {800, 400}, {-100, 0, 600, 300}},
        {ContentMode::actualSize, {800, 400}, {-200, -50, 800, 400}},
        {ContentMode::fitWithoutEnlarging, {800, 400}, {0, 50, 400, 200}},
        {ContentMode::fitWithoutEnlarging, {100, 50}, {150, 125, 100, 50}},
        {ContentMode::fit, {100, 50}, {0, 50, 400, 200}},
        {ContentMode::fit, {0, 50}, {}},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(contentRect(testCase.mode, bounds, testCase.image), testCase.expected) << int(testCase.mode);
    // A 40x40 thumbnail of a 400x200 or of a 20x10 picture.
    EXPECT_EQ(contentRect(ContentMode::fit, QRectF(0, 0, 40, 40), QSizeF(400, 200)), QRectF(0, 10, 40, 20));
    EXPECT_EQ(contentRect(ContentMode::fit, QRectF(0, 0, 40, 40), QSizeF(20, 10)), QRectF(0, 10, 40, 20));
}

TEST(ContentGeometryTests, ZoomAndPanTransforms)
{
    const QPointF centre(200, 150);
    // Animated pictures: the pan is multiplied by the zoom.
    const QTransform animated = zoomThenPanTransform(2, QSizeF(10, 20), centre);
    // The centre moves by the pan times the zoom, (20, 40). A point 10 to its right ends 20 to the
    // right of the moved centre.
    EXPECT_EQ(animated.map(centre), QPointF(220, 190));
    EXPECT_EQ(animated.map(QPointF(210, 150)), QPointF(240, 190));
    EXPECT_TRUE(zoomThenPanTransform(1, QSizeF(0, 0), centre).isIdentity());
    // Still photos: the pan is in view points.
    const QTransform still = zoomThenMoveTransform(2, QSizeF(10, 20), centre);
    // With the same zoom and pan the centre moves by just (10, 20), so the two transforms cannot
    // be swapped.
    EXPECT_EQ(still.map(centre), QPointF(210, 170));
    EXPECT_EQ(still.map(QPointF(210, 150)), QPointF(230, 170));
}

TEST(ContentGeometryTests, ScrollRoutingTable)
{
    struct Case {
        const char* name;
        bool withScroll;
        bool withZoom;
        bool scrollToZoom;
        ScrollRule rule;
        bool alt;
        ScrollOutcome outcome;
        bool scrolled;
        bool zoomed;
    };
    // Alt with scroll-to-zoom enabled is settled first: the movement is consumed under either rule
    // shown, even when no zoom handler is set. Anything else is a scroll, and there the rule
    // decides: a disabled container passes it on despite having a handler, and an enabled one
    // consumes it even without a handler.
    const Case cases[] = {
        {"plain scroll to handler", true, true, true, ScrollRule::passOnWithoutHandler, false, ScrollOutcome::consumed, true, false},
        {"no handler passes on", false, true, true, ScrollRule::passOnWithoutHandler, false, ScrollOutcome::passedOn, false, false},
        {"alt zooms", true, true, true, ScrollRule::passOnWithoutHandler, true, ScrollOutcome::consumed, false, true},
        {"alt without zoom is swallowed", true, false, true, ScrollRule::passOnWithoutHandler, true, ScrollOutcome::consumed, false, false},
        {"alt with zoom off scrolls", true, true, false, ScrollRule::passOnWithoutHandler, true, ScrollOutcome::consumed, true, false},
        {"disabled container passes on", true, true, true, ScrollRule::containerDisabled, false, ScrollOutcome::passedOn, false, false},
        {"disabled container still zooms", true, true, true, ScrollRule::containerDisabled, true, ScrollOutcome::consumed, false, true},
        {"enabled container drops without handler", false, true, true, ScrollRule::containerEnabled, false, ScrollOutcome::consumed, false, false},
        {"enabled container scrolls", true, true, true, ScrollRule::containerEnabled, false, ScrollOutcome::consumed, true, false},
    };
    for (const auto& testCase : cases) {
        // A point left null means the scroll handler was not called; this works because the
        // movement sent, (2, 3), is not null.
        QPointF scrolled;
        double step = 0;
        bool zoomed = false;
        ScrollHandling handling;
        // A handler that is not set stays an empty function, which is how routing sees that it is
        // missing.
        if (testCase.withScroll)
            handling.onScroll = [&](double x, double y) { scrolled = QPointF(x, y); };
        if (testCase.withZoom)
            handling.onZoom = [&](double value) { zoomed = true; step = value; };
        handling.scrollToZoomEnabled = testCase.scrollToZoom;
        const auto outcome = routeScroll(handling, testCase.rule, QPointF(2, 3), testCase.alt);
        EXPECT_EQ(outcome, testCase.outcome) << testCase.name;
        EXPECT_EQ(!scrolled.isNull(), testCase.scrolled) << testCase.name;
        EXPECT_EQ(zoomed, testCase.zoomed) << testCase.name;
        if (testCase.scrolled) {
            EXPECT_EQ(scrolled, QPointF(2, 3)) << testCase.name;
        }
        if (testCase.zoomed) {
            // Only the vertical 3 counts towards the zoom; the horizontal 2 leaves no trace in the
            // step.
            EXPECT_DOUBLE_EQ(step, -0.03) << testCase.name;
        }
    }
}

} // namespace
} // namespace engine
