/*
 * Checks how a transition moves, turns and fades its two photo layers, and the texts, durations
 * and choices that go with its styles and speeds. The motion tests fill a TransitionMotion, ask it
 * for the scale, offset, rotation and opacity of a layer and compare these with fixed numbers,
 * mostly through expectLayer. The vocabulary tests run over tables of styles and speeds.
 */
#include "DisplayEngine/Playback/TransitionMotion.h"
#include "DisplayEngine/Playback/TransitionVocabulary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using engine::MotionLayer;
using engine::TransitionDirection;
using engine::TransitionMotion;
using engine::TransitionSpeed;
using engine::TransitionStyle;

namespace {

// The table rows fill these fields by position. All are doubles, so reordering them would change
// the meaning of the rows without a compile error.
struct LayerExpectation {
    double scale;
    double offsetX;
    double offsetY;
    double rotation;
    double opacity;
};

struct MotionCase {
    TransitionStyle style;
    TransitionDirection direction;
    double progress;
    LayerExpectation incoming;
    LayerExpectation outgoing;
};

void expectLayer(const TransitionMotion& motion, MotionLayer layer, const LayerExpectation& expected)
{
    // Width and height differ so that a mixed-up axis shows. Ken Burns offsets depend on both: 0.6
    // at amount 0.5 gives 12 across 1000, 0.8 gives 8 down 500.
    const QSizeF area(1000, 500);
    EXPECT_DOUBLE_EQ(motion.scale(layer), expected.scale);
    EXPECT_DOUBLE_EQ(motion.offset(layer, area).width(), expected.offsetX);
    EXPECT_DOUBLE_EQ(motion.offset(layer, area).height(), expected.offsetY);
    EXPECT_DOUBLE_EQ(motion.rotation(layer), expected.rotation);
    EXPECT_DOUBLE_EQ(motion.opacity(layer), expected.opacity);
}

// At progress 0.25 a forward slide leaves the incoming photo 0.75 of 1000, or 750, to go and has
// pushed the outgoing one by 250; backward mirrors the signs. Flip turns 90 times 0.75, or 67.5,
// against 22.5, and has swapped the visible layer at 0.5; its direction changes no sign. Random
// fades like crossFade.
TEST(TransitionMotion, MotionTablePerStyleAndDirection)
{
    // Incoming drift (0.6, 0.8) at amount 0.5; outgoing drift (-1, 0) at amount 0.25.
    const MotionCase cases[] = {
        {TransitionStyle::none, TransitionDirection::forward, 0.25, {1, 0, 0, 0, 1}, {1, 0, 0, 0, 0}},
        {TransitionStyle::crossFade, TransitionDirection::forward, 0.25, {1, 0, 0, 0, 0.25}, {1, 0, 0, 0, 0.75}},
        {TransitionStyle::kenBurns, TransitionDirection::forward, 0.25,
         {1.06, 12, 8, 0, 0.25}, {1.03, -10, 0, 0, 0.75}},
        {TransitionStyle::slide, TransitionDirection::forward, 0.25, {1, 750, 0, 0, 1}, {1, -250, 0, 0, 1}},
        {TransitionStyle::slide, TransitionDirection::backward, 0.25, {1, -750, 0, 0, 1}, {1, 250, 0, 0, 1}},
        {TransitionStyle::zoom, TransitionDirection::forward, 0.25, {1.06, 0, 0, 0, 0.25}, {1, 0, 0, 0, 0.75}},
        {TransitionStyle::flip, TransitionDirection::forward, 0.25, {1, 0, 0, 67.5, 0}, {1, 0, 0, -22.5, 1}},
        {TransitionStyle::flip, TransitionDirection::backward, 0.5, {1, 0, 0, 45, 1}, {1, 0, 0, -45, 0}},
        {TransitionStyle::random, TransitionDirection::backward, 0.25, {1, 0, 0, 0, 0.25}, {1, 0, 0, 0, 0.75}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(engine::enumText(c.style)) + (c.direction == TransitionDirection::forward ? " forward" : " backward"));
        TransitionMotion motion;
        motion.style = c.style;
        motion.direction = c.direction;
        motion.progress = c.progress;
        // The Ken Burns scale grows by 0.12 times the amount: 0.5 gives 1.06 and 0.25 gives 1.03.
        // The drift is set for every row, so the zero offsets of the fades show that they ignore
        // it.
        motion.kenBurnsVector = QSizeF(0.6, 0.8);
        motion.kenBurnsAmount = 0.5;
        motion.outgoingKenBurnsVector = QSizeF(-1, 0);
        motion.outgoingKenBurnsAmount = 0.25;
        expectLayer(motion, MotionLayer::incoming, c.incoming);
        expectLayer(motion, MotionLayer::outgoing, c.outgoing);
    }
}

TEST(TransitionMotion, DefaultShowsTheIncomingLayerUnmoved)
{
    const TransitionMotion motion;
    expectLayer(motion, MotionLayer::incoming, {1, 0, 0, 0, 1});
    expectLayer(motion, MotionLayer::outgoing, {1, 0, 0, 0, 0});
}

TEST(TransitionMotion, FullKenBurnsDriftReachesTheEndScaleExactly)
{
    TransitionMotion motion;
    motion.style = TransitionStyle::kenBurns;
    motion.kenBurnsAmount = 1;
    // EXPECT_EQ demands the very double 1.12, where EXPECT_DOUBLE_EQ would let a few units in the
    // last place pass.
    EXPECT_EQ(motion.scale(MotionLayer::incoming), 1.12);
}

// Comparing the vectors with QSizeF's own operator would call a and b equal, so the motion has to
// compare the numbers themselves.
TEST(TransitionMotion, EqualityIsExact)
{
    TransitionMotion a;
    TransitionMotion b;
    EXPECT_EQ(a, b);
    b.kenBurnsVector = QSizeF(1e-13, 0); // within QSizeF's fuzzy comparison
    EXPECT_NE(a, b);
}

TEST(TransitionVocabulary, NearestSpeedTiesGoToTheSlowerSpeed)
{
    struct Case {
        double seconds;
        TransitionSpeed expected;
    };
    // The speeds last 1.0, 0.6 and 0.3 seconds. 0.8 lies midway between the first two and goes to
    // slow, 0.45 midway between the last two and goes to normal. NaN is near none of them and
    // still has to give slow.
    const Case cases[] = {{0.9, TransitionSpeed::slow}, {0.7, TransitionSpeed::normal}, {0.4, TransitionSpeed::fast},
                          {2.0, TransitionSpeed::slow}, {0.8, TransitionSpeed::slow},   {0.45, TransitionSpeed::normal},
                          {0.35, TransitionSpeed::fast}, {std::numeric_limits<double>::quiet_NaN(), TransitionSpeed::slow}};
    for (const auto& c : cases)
        EXPECT_EQ(engine::nearestTransitionSpeed(c.seconds), c.expected) << c.seconds;
}

TEST(TransitionVocabulary, StyleTexts)
{
    struct Case {
        TransitionStyle style;
        const char* raw;
        const char* displayName;
        const char* subtitle;
        const char* symbolName;
        TransitionStyle next;
    };
    // The last column closes a ring: seven steps lead from none back to none. The raw text has to
    // survive the way through enumText and back through fromEnumText, which is case-sensitive.
    const Case cases[] = {
        {TransitionStyle::none, "none", "None", "Hard cut between photos.", "rectangle", TransitionStyle::crossFade},
        {TransitionStyle::crossFade, "crossFade", "Cross-fade", "One photo dissolves into the next.",
         "circle.righthalf.fill", TransitionStyle::kenBurns},
        {TransitionStyle::kenBurns, "kenBurns", "Ken Burns", "Slow drift and zoom across each photo.",
         "arrow.up.left.and.arrow.down.right", TransitionStyle::slide},
        {TransitionStyle::slide, "slide", "Slide", "Photos slide in from the side.", "arrow.left.arrow.right",
         TransitionStyle::zoom},
        {TransitionStyle::zoom, "zoom", "Zoom", "Photos settle in from slightly enlarged.", "plus.magnifyingglass",
         TransitionStyle::flip},
        {TransitionStyle::flip, "flip", "Flip", "Photos flip over like a card.", "arrow.2.squarepath",
         TransitionStyle::random},
        {TransitionStyle::random, "random", "Random", "A different motion on every photo.", "shuffle",
         TransitionStyle::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(engine::enumText(c.style), c.raw);
        EXPECT_EQ(engine::fromEnumText<TransitionStyle>(c.raw), c.style);
        EXPECT_EQ(engine::displayName(c.style), c.displayName);
        EXPECT_EQ(engine::subtitle(c.style), c.subtitle);
        EXPECT_EQ(engine::symbolName(c.style), c.symbolName);
        EXPECT_EQ(engine::nextStyle(c.style), c.next);
    }
    EXPECT_EQ(engine::fromEnumText<TransitionStyle>("CrossFade"), std::nullopt);
    // The pool leaves out none, crossFade and random itself, so a draw from it gives a style with
    // a motion of its own and not another draw.
    EXPECT_EQ(engine::transitionRandomPool, (std::array<TransitionStyle, 4>{TransitionStyle::kenBurns, TransitionStyle::slide,
                                                                          TransitionStyle::zoom, TransitionStyle::flip}));
    EXPECT_EQ(engine::sign(TransitionDirection::forward), 1.0);
    EXPECT_EQ(engine::sign(TransitionDirection::backward), -1.0);
}

// Durations compare exactly, and the midpoints in the nearest-speed test follow from them:
// changing one moves those ties. The display text Slow is not accepted in place of the raw slow.
TEST(TransitionVocabulary, SpeedTexts)
{
    struct Case {
        TransitionSpeed speed;
        const char* raw;
        const char* displayName;
        double duration;
    };
    const Case cases[] = {{TransitionSpeed::slow, "slow", "Slow", 1.0},
                          {TransitionSpeed::normal, "normal", "Normal", 0.6},
                          {TransitionSpeed::fast, "fast", "Fast", 0.3}};
    for (const auto& c : cases) {
        EXPECT_EQ(engine::enumText(c.speed), c.raw);
        EXPECT_EQ(engine::fromEnumText<TransitionSpeed>(c.raw), c.speed);
        EXPECT_EQ(engine::displayName(c.speed), c.displayName);
        EXPECT_EQ(engine::transitionDuration(c.speed), c.duration);
    }
    EXPECT_EQ(engine::fromEnumText<TransitionSpeed>("Slow"), std::nullopt);
}

} // namespace
