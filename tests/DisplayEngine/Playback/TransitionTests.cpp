/*
 * Checks how a slideshow view model moves from one photo to the next, with a clock the tests step
 * by hand. Two layers hold the photos: an animated show puts the new photo on the inactive layer
 * and makes that layer active, while the old photo stays on the other until the transition ends.
 * The timing under test has two stages, a settling wait of 0.016 s at the start value and then the
 * animation itself. A test therefore needs a first show before the one it examines, since the
 * first has nothing to animate from, and then advances the clock past each stage.
 */
#include "PlaybackFixture.h"

#include "DisplayEngine/Playback/ReducedMotion.h"
#include "DisplayEngine/Playback/TransitionVocabulary.h"
#include "support/TestItemIds.h"

#include <algorithm>
#include <set>

using testing_support::newItem;

using engine::AnimationCurve;
using engine::SlideshowViewModel;
using engine::TransitionDirection;
using engine::TransitionStyle;
using playback_testing::PlaybackTest;

namespace {

// Shared ground for the transition tests: it builds view models with a chosen style and names the
// layers by their role rather than by their position, because the roles swap at each animated
// show.
class Transitions : public PlaybackTest {
protected:
    // The query is set through a free function, so it outlives the test that set it. The lambda in
    // the reduced motion test refers to a local by reference, and that local is gone once the test
    // body returns, so the query is replaced here before another test can call it.
    ~Transitions() override { engine::setReducedMotionQuery(nullptr); }

    // Works on a copy of the settings and hands it back whole, so the values a test doesn't name
    // keep what the fixture gave them. Automatic advance is turned off so that stepping the clock
    // drives the transition under test and not a change of slide.
    std::shared_ptr<SlideshowViewModel> viewModelWithStyle(TransitionStyle style, double transitionDuration = 0.6)
    {
        auto viewModel = makeViewModel(false);
        auto settings = viewModel->settings();
        settings.transitionStyle = style;
        settings.transitionDuration = transitionDuration;
        settings.autoAdvance = false;
        viewModel->setSettings(settings);
        return viewModel;
    }

    // The active layer is the one being brought in. After a first show that is the primary layer,
    // after one animated show the secondary, and so on in turn.
    static const std::optional<engine::ImageItem>& incoming(const SlideshowViewModel& viewModel)
    {
        return viewModel.isPrimaryLayerActive() ? viewModel.primaryImage() : viewModel.secondaryImage();
    }
    // The exact opposite choice to incoming(), so the two never name the same layer. It is empty
    // after a first show and again once a transition has ended.
    static const std::optional<engine::ImageItem>& outgoing(const SlideshowViewModel& viewModel)
    {
        return viewModel.isPrimaryLayerActive() ? viewModel.secondaryImage() : viewModel.primaryImage();
    }

    const std::vector<engine::ImageItem> items = photos(4);
};

TEST_F(Transitions, TheFirstShowNeverAnimates)
{
    // Each style gets a view model of its own, because a view model has just one first show. The
    // progress stands at its end value of 1.0 with no animation attached, which means the photo is
    // fully in place at once.
    for (auto style : engine::allCases<TransitionStyle>()) {
        auto viewModel = viewModelWithStyle(style);
        viewModel->show(items[0], TransitionDirection::forward);
        EXPECT_EQ(viewModel->primaryImage(), items[0]);
        EXPECT_FALSE(viewModel->secondaryImage());
        EXPECT_EQ(viewModel->transitionProgress(), 1.0);
        EXPECT_FALSE(viewModel->transitionProgressAnimation());
        EXPECT_FALSE(viewModel->isTransitioning());
    }
}

TEST_F(Transitions, ACrossFadeSettlesThenAnimatesThenEmptiesTheOutgoingLayer)
{
    auto viewModel = viewModelWithStyle(TransitionStyle::crossFade);
    viewModel->show(items[0], TransitionDirection::forward);
    // Read before the second show while the clock stands still, so it is the exact moment the
    // transition begins. The animation's start is measured against it below.
    const auto showTime = time.monotonicClock().now();
    // The direction differs from the first show's, so the check on transitionDirection() proves
    // that it comes from this call and isn't left over.
    viewModel->show(items[1], TransitionDirection::backward);
    EXPECT_TRUE(viewModel->isTransitioning());
    EXPECT_EQ(viewModel->activeTransitionStyle(), TransitionStyle::crossFade);
    EXPECT_EQ(viewModel->transitionDirection(), TransitionDirection::backward);
    EXPECT_EQ(incoming(*viewModel), items[1]);
    EXPECT_EQ(outgoing(*viewModel), items[0]);
    EXPECT_FALSE(viewModel->isPrimaryLayerActive());
    // The opacities have already changed over although the progress is still 0: they belong to the
    // layers' final state, while the fade that is drawn comes from transitionMotionAt().
    EXPECT_EQ(viewModel->primaryOpacity(), 0.0);
    EXPECT_EQ(viewModel->secondaryOpacity(), 1.0);
    EXPECT_EQ(viewModel->transitionProgress(), 0.0);
    EXPECT_FALSE(viewModel->transitionProgressAnimation()) << "the start value is written without animation";

    // One millisecond short of the 0.016 s settling wait, so the start value must still hold. The
    // next step of 0.001 s reaches the wait exactly.
    time.advance(0.015);
    EXPECT_EQ(viewModel->transitionProgress(), 0.0);
    time.advance(0.001);
    // The progress property jumps straight to its target. The values in between exist only in the
    // animation, which works them out from its start, duration and curve for whatever moment it is
    // asked about.
    EXPECT_EQ(viewModel->transitionProgress(), 1.0);
    const auto animation = viewModel->transitionProgressAnimation();
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->start, showTime + platform::toDuration(platform::Seconds(0.016)));
    EXPECT_DOUBLE_EQ(animation->duration, 0.6);
    EXPECT_EQ(animation->curve, AnimationCurve::easeInOut);
    // 0.3 s is half of 0.6 s, and the ease-in-out curve is symmetric about its middle, so half the
    // time gives half the progress.
    EXPECT_NEAR(animation->valueAt(animation->start + platform::toDuration(platform::Seconds(0.3))), 0.5, 1e-9);
    const auto halfway = viewModel->transitionMotionAt(animation->start + platform::toDuration(platform::Seconds(0.3)));
    EXPECT_NEAR(halfway.opacity(engine::MotionLayer::incoming), 0.5, 1e-9);
    EXPECT_EQ(viewModel->transitionMotionAt(animation->start).opacity(engine::MotionLayer::outgoing), 1.0);

    // The transition is due to end at 0.016 + 0.6 = 0.616 s after the show. This step reaches
    // 0.516 s, so the old photo must still be held, and the next step of 0.1 s lands on the end.
    time.advance(0.5);
    EXPECT_TRUE(viewModel->isTransitioning());
    EXPECT_EQ(outgoing(*viewModel), items[0]);
    time.advance(0.1);
    EXPECT_FALSE(viewModel->isTransitioning());
    EXPECT_FALSE(outgoing(*viewModel));
    EXPECT_EQ(incoming(*viewModel), items[1]);
}

// What the layers draw from: each change of the layers reaches their observers with its new
// value already in place, through the layers' own notice.
TEST_F(Transitions, EveryChangeOfTheLayersIsAnnouncedWithItsValueInPlace)
{
    auto viewModel = viewModelWithStyle(TransitionStyle::crossFade);
    // Shown before the observers are connected, so the notices of the first show stay out of the
    // records.
    viewModel->show(items[0], TransitionDirection::forward);
    std::vector<std::pair<engine::TransitionField, bool>> transitioning;
    using Layer = std::pair<engine::TransitionField, std::optional<engine::ImageItem>>;
    std::vector<Layer> layers;
    int progressNotices = 0;
    int ownNotices = 0;
    // The getters are read inside the handler, while the notice is being delivered. If a notice
    // went out before its value was written, the old value would be recorded and the comparisons
    // below would fail.
    QObject::connect(viewModel.get(), &SlideshowViewModel::transitionChanged, [&](engine::TransitionField field) {
        if (field == engine::TransitionField::isTransitioning)
            transitioning.emplace_back(field, viewModel->isTransitioning());
        if (field == engine::TransitionField::primaryImage)
            layers.emplace_back(field, viewModel->primaryImage());
        if (field == engine::TransitionField::secondaryImage)
            layers.emplace_back(field, viewModel->secondaryImage());
        // The comparison counts as 0 or 1, so the sum grows by one for each notice of the progress
        // field.
        progressNotices += field == engine::TransitionField::transitionProgress;
    });
    QObject::connect(viewModel.get(), &SlideshowViewModel::changed, [&](SlideshowViewModel::Field) { ++ownNotices; });

    viewModel->show(items[1], TransitionDirection::forward);
    // One second is well past the 0.616 s a transition of 0.6 s needs, so both its start and its
    // end are on record.
    time.advance(1);
    using Seen = std::pair<engine::TransitionField, bool>;
    EXPECT_EQ(transitioning, (std::vector<Seen>{{engine::TransitionField::isTransitioning, true},
                                                {engine::TransitionField::isTransitioning, false}}));
    EXPECT_EQ(layers, (std::vector<Layer>{{engine::TransitionField::secondaryImage, items[1]},
                                          {engine::TransitionField::primaryImage, std::nullopt}}))
        << "the second layer brings the photo in, then the first lets the old one go";
    EXPECT_EQ(progressNotices, 2) << "set to the start, then animated to the end";
    EXPECT_EQ(ownNotices, 0) << "a transition changes none of the view model's own values";
}

TEST_F(Transitions, StyleNoneAndAnimatedItemsCutHard)
{
    // A cut replaces the photo within the active layer. That is why the second photo is found on
    // the primary layer here, where a cross fade would have put it on the secondary.
    auto none = viewModelWithStyle(TransitionStyle::none);
    none->show(items[0], TransitionDirection::forward);
    none->show(items[1], TransitionDirection::forward);
    EXPECT_FALSE(none->isTransitioning());
    EXPECT_EQ(none->primaryImage(), items[1]);

    // An animated picture rules out a transition on either side: first it is the photo that
    // arrives, then the photo that leaves. The configured style stays crossFade throughout, and
    // activeTransitionStyle() reports the style really used.
    engine::ImageItem gif = newItem("/photos/wave.gif", std::string(), 0, true, engine::AnimationType::gif);
    auto arriving = viewModelWithStyle(TransitionStyle::crossFade);
    arriving->show(items[0], TransitionDirection::forward);
    arriving->show(gif, TransitionDirection::forward);
    EXPECT_FALSE(arriving->isTransitioning());
    EXPECT_EQ(arriving->activeTransitionStyle(), TransitionStyle::none);
    arriving->show(items[1], TransitionDirection::forward); // the animated one leaves
    EXPECT_FALSE(arriving->isTransitioning());
    EXPECT_EQ(arriving->primaryImage(), items[1]);
}

TEST_F(Transitions, ReducedMotionTurnsEveryMovingStyleIntoACrossFade)
{
    bool reduced = true;
    // The lambda reads the flag by reference, so changing the local later changes the answer
    // without setting a new query.
    engine::setReducedMotionQuery([&] { return reduced; });
    auto flip = viewModelWithStyle(TransitionStyle::flip);
    flip->show(items[0], TransitionDirection::forward);
    flip->show(items[1], TransitionDirection::forward);
    EXPECT_EQ(flip->activeTransitionStyle(), TransitionStyle::crossFade);
    reduced = false; // asked afresh at every show
    flip->show(items[2], TransitionDirection::forward);
    EXPECT_EQ(flip->activeTransitionStyle(), TransitionStyle::flip);

    // Reduced motion replaces movement but doesn't add a fade: with the style none, the change
    // stays a hard cut.
    reduced = true;
    auto none = viewModelWithStyle(TransitionStyle::none);
    none->show(items[0], TransitionDirection::forward);
    none->show(items[1], TransitionDirection::forward);
    EXPECT_FALSE(none->isTransitioning());
}

TEST_F(Transitions, RandomDrawsFromThePoolForEveryShow)
{
    auto viewModel = viewModelWithStyle(TransitionStyle::random);
    // The first show never animates, so the draws are counted from the shows after it.
    viewModel->show(items[0], TransitionDirection::forward);
    std::set<TransitionStyle> seen;
    // The clock isn't advanced, so each show replaces a transition that is still running. 200
    // draws give each style of the pool ample chances to turn up, which the comparison of sizes at
    // the end relies on.
    for (int show = 0; show < 200; ++show) {
        // The index runs 1, 2, 3, 1 and so on, so no photo is followed by itself.
        viewModel->show(items[static_cast<std::size_t>(1 + show % 3)], TransitionDirection::forward);
        const auto style = viewModel->activeTransitionStyle();
        EXPECT_NE(std::find(engine::transitionRandomPool.begin(), engine::transitionRandomPool.end(), style),
                  engine::transitionRandomPool.end());
        seen.insert(style);
    }
    // Each style in the set was found in the pool above, so equal sizes mean that the whole pool
    // was drawn.
    EXPECT_EQ(seen.size(), engine::transitionRandomPool.size());
}

// A enters on the primary layer and B on the secondary, so C returns to the primary and pushes A
// out early. The end planned for B's transition must then have no effect, or it would empty a
// layer that C's transition is still using.
TEST_F(Transitions, ANewerShowSupersedesARunningTransition)
{
    auto viewModel = viewModelWithStyle(TransitionStyle::crossFade);
    viewModel->show(items[0], TransitionDirection::forward); // A
    viewModel->show(items[1], TransitionDirection::forward); // B
    time.advance(0.1);
    viewModel->show(items[2], TransitionDirection::forward); // C
    EXPECT_EQ(incoming(*viewModel), items[2]);
    EXPECT_EQ(outgoing(*viewModel), items[1]) << "C takes A's layer; B goes out";
    // The clock is now 0.7 s past B's show, beyond B's end at 0.616 s. C began at 0.1 s and ends
    // at 0.716 s, so it is still running, and the last step to 0.8 s finishes it.
    time.advance(0.6); // B's task would have ended here
    EXPECT_TRUE(viewModel->isTransitioning());
    EXPECT_EQ(outgoing(*viewModel), items[1]);
    time.advance(0.1);
    EXPECT_FALSE(viewModel->isTransitioning());
    EXPECT_EQ(incoming(*viewModel), items[2]);
    EXPECT_FALSE(outgoing(*viewModel));
}

TEST_F(Transitions, AZeroDurationStillAnimatesOverTenMilliseconds)
{
    auto viewModel = viewModelWithStyle(TransitionStyle::crossFade, 0);
    viewModel->show(items[0], TransitionDirection::forward);
    viewModel->show(items[1], TransitionDirection::forward);
    // The settling wait and the shortest animation add up to 0.016 + 0.01 = 0.026 s. At 0.025 s
    // the old photo is still there, and one millisecond later it is gone.
    time.advance(0.025);
    EXPECT_TRUE(outgoing(*viewModel));
    EXPECT_DOUBLE_EQ(viewModel->transitionProgressAnimation()->duration, 0.01);
    time.advance(0.001);
    EXPECT_FALSE(outgoing(*viewModel));
}

TEST_F(Transitions, KenBurnsDriftsOverTheSlideAndFreezesForTheOutgoingPhoto)
{
    auto viewModel = viewModelWithStyle(TransitionStyle::kenBurns);
    // The drift begins at once on a first show, although that show has no transition.
    viewModel->show(items[0], TransitionDirection::forward);
    const auto drift = viewModel->kenBurnsProgressAnimation();
    ASSERT_TRUE(drift);
    EXPECT_EQ(drift->curve, AnimationCurve::linear);
    EXPECT_DOUBLE_EQ(drift->duration, 5.0);
    EXPECT_EQ(viewModel->kenBurnsProgress(), 1.0);
    // 1.25 s of a 5 s linear drift is a progress of 0.25. The scale grows by 0.12 over the full
    // drift, so 1 + 0.12 * 0.25 = 1.03.
    EXPECT_DOUBLE_EQ(viewModel->transitionMotionAt(drift->start + platform::toDuration(platform::Seconds(1.25)))
                         .scale(engine::MotionLayer::incoming),
                     1.03);
    const QSizeF vector = viewModel->kenBurnsVector();
    // The direction of the drift has length 1, which lets the offset be worked out as a plain
    // share of the layer's size.
    EXPECT_NEAR(vector.width() * vector.width() + vector.height() * vector.height(), 1.0, 1e-12);

    time.advance(2.5);
    viewModel->show(items[1], TransitionDirection::forward);
    // 2.5 s of 5 s is half the drift. The amount and the direction are kept for the old photo as
    // it leaves, so it holds its place instead of snapping back, while the new photo's drift waits
    // at 0.
    EXPECT_DOUBLE_EQ(viewModel->outgoingKenBurnsAmount(), 0.5);
    EXPECT_EQ(viewModel->outgoingKenBurnsVector(), vector);
    EXPECT_EQ(viewModel->kenBurnsProgress(), 0.0);
    // The frozen half gives 1 + 0.12 * 0.5 = 1.06.
    EXPECT_DOUBLE_EQ(viewModel->transitionMotion().scale(engine::MotionLayer::outgoing), 1.06);
    const QSizeF halfOffset = viewModel->transitionMotion().offset(engine::MotionLayer::outgoing, QSizeF(1000, 500));
    // The full drift moves a photo by 0.04 of the layer's size along the vector. Half of that is
    // 20 times the vector's width for 1000, and 10 times its height for 500.
    EXPECT_DOUBLE_EQ(halfOffset.width(), vector.width() * 1000 * 0.04 * 0.5);
    EXPECT_DOUBLE_EQ(halfOffset.height(), vector.height() * 500 * 0.04 * 0.5);
    time.advance(0.016);
    EXPECT_TRUE(viewModel->kenBurnsProgressAnimation()) << "the drift starts with the transition";
    // This passes the transition's end at 0.616 s. With the old photo gone, its frozen amount goes
    // back to 0.
    time.advance(0.6);
    EXPECT_EQ(viewModel->outgoingKenBurnsAmount(), 0.0);
}

TEST_F(Transitions, AChangeOfTheSystemTimeJumpsNothing)
{
    // The wall clock jumps an hour back, then a day forward; animations and timers go on
    // from where they were.
    for (const double jump : {-3600.0, 86400.0}) {
        SCOPED_TRACE(jump);
        auto viewModel = viewModelWithStyle(TransitionStyle::kenBurns);
        viewModel->show(items[0], TransitionDirection::forward);
        time.advance(2.5);
        // Moves the wall clock alone. The drift is measured on the monotonic clock, so it must
        // still read 2.5 s of 5 s, which is the 0.5 expected below.
        time.clock().set(time.clock().now() + platform::toDuration(platform::Seconds(jump)));
        viewModel->show(items[1], TransitionDirection::forward);
        EXPECT_DOUBLE_EQ(viewModel->outgoingKenBurnsAmount(), 0.5);
        time.advance(0.016);
        const auto animation = viewModel->transitionProgressAnimation();
        ASSERT_TRUE(animation);
        EXPECT_EQ(animation->start, time.monotonicClock().now());
        // The same two steps as for an undisturbed transition: 0.516 s is still inside it and
        // 0.616 s is its end. A timer tied to the wall clock would fire too early after the jump
        // forward or far too late after the jump back.
        time.advance(0.5);
        EXPECT_TRUE(viewModel->isTransitioning());
        time.advance(0.1);
        EXPECT_FALSE(viewModel->isTransitioning());
    }
}

TEST_F(Transitions, NoDriftWhileZoomedIn)
{
    auto viewModel = viewModelWithStyle(TransitionStyle::kenBurns);
    // The zoom has to be set before the show, because that is when the drift would start. The
    // layer then keeps the scale 1.0, leaving the zoom as the sole enlargement.
    viewModel->setZoomLevel(2.0);
    viewModel->show(items[0], TransitionDirection::forward);
    EXPECT_EQ(viewModel->kenBurnsProgress(), 0.0);
    EXPECT_FALSE(viewModel->kenBurnsStart());
    EXPECT_EQ(viewModel->transitionMotion().scale(engine::MotionLayer::incoming), 1.0);
}

TEST_F(Transitions, TheCrossFadeToggleRemembersTheStyle)
{
    auto viewModel = viewModelWithStyle(TransitionStyle::flip);
    // Switching off stores the style that was in use, and switching on again brings it back.
    viewModel->toggleCrossFade();
    EXPECT_EQ(viewModel->settings().transitionStyle, TransitionStyle::none);
    viewModel->toggleCrossFade();
    EXPECT_EQ(viewModel->settings().transitionStyle, TransitionStyle::flip);
    EXPECT_EQ(engine::SlideshowSettings::load(platform::KeyValueStore::standard()).transitionStyle, TransitionStyle::flip);

    // A view model that has had no other style has nothing to go back to, so the toggle falls back
    // to a cross fade. What the first view model remembered doesn't carry over.
    auto fresh = viewModelWithStyle(TransitionStyle::none);
    fresh->toggleCrossFade();
    EXPECT_EQ(fresh->settings().transitionStyle, TransitionStyle::crossFade);
}

TEST_F(Transitions, ChoosingAStyleShowsTheCurrentPhotoAgainAndRevealsTheControls)
{
    auto viewModel = startedViewModel(items);
    // Choosing the style already in use changes nothing, and the absence of a hide timer shows
    // that the controls weren't revealed.
    viewModel->setTransitionStyle(TransitionStyle::crossFade); // already configured
    EXPECT_FALSE(viewModel->hasControlHideTimer());

    viewModel->setTransitionStyle(TransitionStyle::kenBurns);
    EXPECT_EQ(viewModel->activeTransitionStyle(), TransitionStyle::kenBurns);
    EXPECT_EQ(viewModel->primaryImage(), items[0]);
    // The drift runs without the clock being advanced, as on a first show. After an animated
    // change it would wait for the settling time.
    EXPECT_TRUE(viewModel->kenBurnsProgressAnimation());
    EXPECT_TRUE(viewModel->showControls());
    EXPECT_TRUE(viewModel->hasControlHideTimer());
}

TEST_F(Transitions, EaseInOutCurve)
{
    struct Case {
        double t;
        double expected;
    };
    // Values of the cubic Bézier (0.42, 0, 0.58, 1).
    const Case cases[] = {{0, 0}, {0.25, 0.129162}, {0.5, 0.5}, {0.75, 0.870838}, {1, 1}, {-1, 0}, {2, 1}};
    // The expected values have six decimals, hence the tolerance of 1e-5. The cases -1 and 2 show
    // that a time outside 0 to 1 is held at the nearer end, so asking before the start or after
    // the end is allowed.
    for (const auto& c : cases)
        EXPECT_NEAR(engine::easedFraction(AnimationCurve::easeInOut, c.t), c.expected, 1e-5) << c.t;
    EXPECT_EQ(engine::easedFraction(AnimationCurve::linear, 0.3), 0.3);
}

} // namespace
