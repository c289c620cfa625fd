/*
 * Drives the click, pinch, drag, wheel and context menu handling of a slideshow item against a
 * real view model, under a clock that moves only when a test advances it. Gestures change the zoom
 * level and offset in the view model, while side clicks go to a navigator or, without one, to the
 * view model's own stepping. Drag and pinch progress sits in a gesture state shared between
 * interactions. Zooming starts a half-second wait during which clicks are ignored, so several
 * tests advance time before clicking again.
 */
#include "support/ProcessSlots.h"
#include "DisplayEngine/MediaViews/SlideshowItemInteraction.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"

#include "support/ProcessPlaybackServices.h"
#include "support/RecordingHostShell.h"
#include "support/RecordingSlideshowRouting.h"
#include "support/TestItemIds.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using testing_support::newItem;

namespace engine {
namespace {

class SlideshowItemInteractionTests : public ::testing::Test {
protected:
    SlideshowItemInteractionTests()
    {
        viewModel.setUseTransientSettings(true);
        // Puts the centre at (500, 400). The clicks below at x 100 and 900 therefore fall clearly
        // to the left and right.
        interaction.setSize(QSizeF(1000, 800));
        interaction.setNavigator([this](SlideshowItemInteraction::Step step) { steps.push_back(step); });
    }
    // Clears what the process-wide slots hold, so that one test's services do not carry over into
    // the next.
    ~SlideshowItemInteractionTests() override { testing_support::ProcessSlots::reset(); }

    // Changes a copy and hands the whole back, so the other settings keep their values.
    void settings(const std::function<void(SlideshowSettings&)>& change)
    {
        SlideshowSettings changed = viewModel.settings();
        change(changed);
        viewModel.setSettings(changed);
    }

    // Declared before the view model and the interaction because both take its scheduler: it has
    // to be built first and destroyed last.
    testing_support::FakeTime time;
    // The host the view model was made with; a test may turn kiosk mode on.
    std::shared_ptr<testing_support::RecordingHostShell> host = std::make_shared<testing_support::RecordingHostShell>();
    SlideshowViewModel viewModel = testing_support::viewModelOfProcess(time.scheduler(), host);
    std::shared_ptr<SlideshowGestureState> gestures = std::make_shared<SlideshowGestureState>();
    // The 1.0 is the lowest zoom a pinch may reach; another test passes 0.25 to allow zooming out
    // further.
    SlideshowItemInteraction interaction{viewModel, gestures, 1.0, time.scheduler()};
    std::vector<SlideshowItemInteraction::Step> steps;
};

using Step = SlideshowItemInteraction::Step;

TEST_F(SlideshowItemInteractionTests, SideClicksTable)
{
    struct Case {
        double x;
        std::vector<Step> expected;
        bool revealed;
    };
    // On a width of 1000 the band from 450 to 550, both ends included, does nothing: it neither
    // steps nor reveals the controls.
    const Case cases[] = {
        {449.9, {Step::previous}, true},
        {450, {}, false},
        {500, {}, false},
        {550, {}, false},
        {550.1, {Step::next}, true},
    };
    for (const auto& testCase : cases) {
        // A new view model for each case, so a hide timer started by an earlier click cannot be
        // mistaken for this one's.
        SlideshowViewModel fresh = testing_support::viewModelOfProcess(time.scheduler());
        SlideshowItemInteraction clicks(fresh, gestures, 1.0, time.scheduler());
        std::vector<Step> taken;
        clicks.setNavigator([&](Step step) { taken.push_back(step); });
        clicks.handleImageSideClick(testCase.x, 1000);
        EXPECT_EQ(taken, testCase.expected) << testCase.x;
        EXPECT_EQ(fresh.hasControlHideTimer(), testCase.revealed) << "controls revealed at " << testCase.x;
    }
}

TEST_F(SlideshowItemInteractionTests, SideClicksStepThroughTheViewModelsManager)
{
    testing_support::RecordingSlideshowRouting manager;
    SlideshowViewModel routed = testing_support::viewModelOfProcess(time.scheduler());
    routed.setUseTransientSettings(true);
    routed.setManager(&manager);
    SlideshowViewModel::StartRequest request;
    request.images = {newItem("/photos/a.jpg"), newItem("/photos/b.jpg"), newItem("/photos/c.jpg")};
    request.sortMode = SortMode::sequential;
    request.startPaused = true;
    routed.loadAndStart(request);
    // No navigator is set here, so steps go through the view model and on to its manager.
    SlideshowItemInteraction clicks(routed, gestures, 1.0, time.scheduler());
    clicks.handleImageSideClick(900, 1000);
    clicks.handleImageSideClick(900, 1000);
    clicks.handleImageSideClick(100, 1000);
    EXPECT_EQ(manager.calls, (std::vector<std::string>{"next", "next", "previous"}));
    EXPECT_EQ(routed.currentIndex(), 1);

    // Without a manager the view model steps itself.
    routed.setManager(nullptr);
    // The index moves from 1 to 2, and the manager's list stays at three calls.
    clicks.handleImageSideClick(900, 1000);
    EXPECT_EQ(routed.currentIndex(), 2);
    EXPECT_EQ(manager.calls.size(), 3u);
}

TEST_F(SlideshowItemInteractionTests, InKioskModeGesturesHideTheControls)
{
    // Set after the view model was made, so the host's answer has to be read when it is needed and
    // not kept from construction.
    host->kiosk = true;
    viewModel.revealControls();
    viewModel.setZoomLevel(2);
    interaction.handleScrollPan(1, 1);
    EXPECT_FALSE(viewModel.showControls());
    EXPECT_FALSE(viewModel.hasControlHideTimer());
}

TEST_F(SlideshowItemInteractionTests, ClicksNeedStillnessAndNoRecentZoom)
{
    // Each axis is compared on its own: (4.9, 4.9) passes although the distance is about 6.9,
    // while 5 on either axis, in either direction, is too much.
    interaction.handleClick(QPointF(4.9, 4.9), QPointF(100, 10), false);
    EXPECT_EQ(steps, std::vector<Step>{Step::previous});
    interaction.handleClick(QPointF(5, 0), QPointF(100, 10), false);
    interaction.handleClick(QPointF(0, -5), QPointF(900, 10), false);
    EXPECT_EQ(steps.size(), 1u);

    // A pinch that asks for no change still starts the wait. The click at 0.4 s is ignored and the
    // one at exactly 0.5 s is taken.
    interaction.handleMagnificationChanged(1.0);
    interaction.handleMagnificationEnded();
    time.advance(0.4);
    interaction.handleClick(QPointF(), QPointF(900, 10), false);
    EXPECT_EQ(steps.size(), 1u) << "within 0.5 s of a pinch";
    time.advance(0.1);
    interaction.handleClick(QPointF(), QPointF(900, 10), false);
    EXPECT_EQ(steps.back(), Step::next);

    // Set directly in the shared state, as a drag in progress would leave it; a click is then no
    // step.
    gestures->isDragging = true;
    interaction.handleClick(QPointF(), QPointF(900, 10), false);
    EXPECT_EQ(steps.size(), 2u);
}

TEST_F(SlideshowItemInteractionTests, SmartZoomTogglesAroundTheClickedPoint)
{
    viewModel.setZoomLevel(1.5);
    interaction.handleClick(QPointF(), QPointF(900, 10), false);
    EXPECT_TRUE(steps.empty()) << "a plain click on a zoomed photo does nothing";
    interaction.handleClick(QPointF(), QPointF(900, 10), true);
    EXPECT_EQ(viewModel.zoomLevel(), 1.0);
    EXPECT_EQ(viewModel.zoomOffset(), QSizeF(0, 0));

    // Gets past the wait started by the zoom just made; otherwise the next click would be ignored.
    time.advance(1);
    // 1.04 still counts as not zoomed, so the click zooms in rather than back to 1.
    viewModel.setZoomLevel(1.04);
    interaction.handleClick(QPointF(), QPointF(0, 0), true);
    EXPECT_EQ(viewModel.zoomLevel(), 2.0);
    // The clicked point stays where it is: doubling about the centre (500, 400) would carry the
    // corner to (-500, -400), and this offset brings it back to (0, 0).
    EXPECT_EQ(viewModel.zoomOffset(), QSizeF(500, 400));

    time.advance(1);
    settings([](SlideshowSettings& s) { s.enableSmartZoom = false; });
    viewModel.setZoomLevel(1.0);
    interaction.handleClick(QPointF(), QPointF(900, 10), true);
    EXPECT_EQ(steps, std::vector<Step>{Step::next}) << "without smart zoom an Alt-click is a side click";
}

TEST_F(SlideshowItemInteractionTests, SmartZoomEasesOverAQuarterSecondWhileTheModelHoldsTheEndValues)
{
    int frames = 0;
    interaction.setAnimationFrameHandler([&] { ++frames; });
    interaction.zoomImage(QPointF(0, 0), QSizeF(1000, 800));
    EXPECT_EQ(viewModel.zoomLevel(), 2.0) << "the model takes the end value at once";
    EXPECT_EQ(interaction.displayedZoomLevel(), 1.0);
    // Half of the quarter second: the level is midway between 1 and 2, and the offset midway
    // between 0 and 500.
    time.advance(0.125);
    EXPECT_NEAR(interaction.displayedZoomLevel(), 1.5, 1e-6) << "half way on a symmetric ease";
    EXPECT_NEAR(interaction.displayedZoomOffset().width(), 250, 1e-3);
    EXPECT_GT(frames, 4);
    time.advance(0.2);
    // Now 0.325 s in, past the end, so the displayed values must equal the model's exactly and not
    // merely come near them.
    EXPECT_EQ(interaction.displayedZoomLevel(), 2.0);
    EXPECT_EQ(interaction.displayedZoomOffset(), QSizeF(500, 400));
    const int framesAtEnd = frames;
    time.advance(1);
    EXPECT_EQ(frames, framesAtEnd) << "the frames stop with the ease";

    // Easing back down; a pinch in the middle takes over at once.
    interaction.zoomImage(QPointF(500, 400), QSizeF(1000, 800));
    time.advance(0.1);
    EXPECT_GT(interaction.displayedZoomLevel(), 1.0);
    // A level set from elsewhere ends the ease: the displayed level jumps to 3 instead of
    // continuing towards 1.
    viewModel.setZoomLevel(3);
    EXPECT_EQ(interaction.displayedZoomLevel(), 3.0);
}

TEST_F(SlideshowItemInteractionTests, SmartZoomUsesTheViewModelsClampedLevel)
{
    // The stored level is held between 1 and 5 when used, so 9 gives 5 and 0.1 gives 1.
    const struct {
        double stored;
        double expected;
    } cases[] = {{2.5, 2.5}, {9, 5}, {0.1, 1}};
    for (const auto& testCase : cases) {
        settings([&](SlideshowSettings& s) { s.smartZoomLevel = testCase.stored; });
        // Back to 1 first, since zoomImage on a zoomed photo would zoom out. Calling it directly
        // is not subject to the wait that clicks have, so no time needs to pass between cases.
        viewModel.setZoomLevel(1);
        interaction.zoomImage(QPointF(500, 400), QSizeF(1000, 800));
        EXPECT_EQ(viewModel.zoomLevel(), testCase.expected) << testCase.stored;
    }
}

TEST_F(SlideshowItemInteractionTests, PinchAndScrollZoomStayWithinLimits)
{
    interaction.handleMagnificationChanged(10);
    EXPECT_EQ(viewModel.zoomLevel(), 5.0);
    // Ends the first pinch, so the next one is a gesture of its own starting from the limited
    // level.
    interaction.handleMagnificationEnded();
    interaction.handleMagnificationChanged(0.01);
    EXPECT_EQ(viewModel.zoomLevel(), 1.0) << "stops at 1x when zooming out past it is prevented";
    interaction.handleMagnificationEnded();

    // Shares the view model and gesture state with the first interaction and differs only in its
    // lower limit.
    SlideshowItemInteraction loose(viewModel, gestures, 0.25, time.scheduler());
    loose.handleMagnificationChanged(0.01);
    EXPECT_EQ(viewModel.zoomLevel(), 0.25);
    loose.handleMagnificationEnded();
    loose.handleScrollZoom(-3);
    EXPECT_EQ(viewModel.zoomLevel(), 0.25);
    loose.handleScrollZoom(10);
    EXPECT_EQ(viewModel.zoomLevel(), 5.0);
    // The shared state holds the limited level, not the larger one the wheel asked for.
    EXPECT_EQ(gestures->lastZoomLevel, 5.0);
}

TEST_F(SlideshowItemInteractionTests, DragsPanOnlyAZoomedPhotoAndWheelPanFollowsTheSetting)
{
    // At 1x a drag must change neither the offset nor the dragging flag.
    interaction.handleDragChanged(QPointF(30, 40));
    EXPECT_EQ(viewModel.zoomOffset(), QSizeF(0, 0));
    EXPECT_FALSE(gestures->isDragging);

    viewModel.setZoomLevel(2);
    viewModel.setZoomOffset(QSizeF(10, 10));
    interaction.handleDragChanged(QPointF(30, 40));
    // Drag values count from where the drag began, not from the last call: 10 + 3000 gives 3010
    // and 10 - 4000 gives -3990, with the earlier (30, 40) not added in.
    interaction.handleDragChanged(QPointF(3000, -4000));
    EXPECT_EQ(viewModel.zoomOffset(), QSizeF(3010, -3990)) << "no bound";
    interaction.handleDragEnded();
    EXPECT_FALSE(gestures->isDragging);
    EXPECT_EQ(gestures->lastDragValue, QSizeF(3010, -3990));

    viewModel.setZoomOffset(QSizeF(0, 0));
    interaction.handleScrollPan(2, 3);
    EXPECT_EQ(viewModel.zoomOffset(), QSizeF(2, 3));
    settings([](SlideshowSettings& s) { s.naturalScrollingForPan = true; });
    // The setting turns round only the vertical part: 2 + 2 gives 4 across, and 3 - 3 gives 0
    // down.
    interaction.handleScrollPan(2, 3);
    EXPECT_EQ(viewModel.zoomOffset(), QSizeF(4, 0));
}

TEST_F(SlideshowItemInteractionTests, DoubleClickZoomsAboutTheCentreWhenSmartZoomIsOn)
{
    // Zooming about the centre needs no offset, unlike the corner click in the smart zoom test.
    interaction.handleImageDoubleClick();
    EXPECT_EQ(viewModel.zoomLevel(), 2.0);
    EXPECT_EQ(viewModel.zoomOffset(), QSizeF(0, 0));
    interaction.handleImageDoubleClick();
    EXPECT_EQ(viewModel.zoomLevel(), 2.0) << "within 0.5 s of the zoom";
    time.advance(0.5);
    interaction.handleImageDoubleClick();
    EXPECT_EQ(viewModel.zoomLevel(), 1.0);

    // Waiting first rules out the half-second pause as the reason nothing happens below; only the
    // setting is left.
    time.advance(1);
    settings([](SlideshowSettings& s) { s.enableSmartZoom = false; });
    interaction.handleImageDoubleClick();
    EXPECT_EQ(viewModel.zoomLevel(), 1.0);
}

TEST_F(SlideshowItemInteractionTests, ContextMenuPauseBookkeeping)
{
    // Playing, no sheet: paused, then resumed half a second later.
    interaction.handleContextMenuAction();
    EXPECT_TRUE(viewModel.isPaused());
    EXPECT_TRUE(viewModel.pausedForContextMenu());
    time.advance(0.5);
    EXPECT_FALSE(viewModel.isPaused());
    EXPECT_FALSE(viewModel.pausedForContextMenu());

    // Playing, a sheet requested: the sheet's end resumes.
    interaction.showTagManagementFromContext() = true;
    interaction.handleContextMenuAction();
    EXPECT_TRUE(interaction.pausedForTagInteraction());
    // Twice the delay that resumed playback above, to show that no timer is running while the
    // sheet is up.
    time.advance(1);
    EXPECT_TRUE(viewModel.isPaused());
    interaction.endTagInteraction();
    EXPECT_FALSE(viewModel.isPaused());
    EXPECT_FALSE(viewModel.pausedForContextMenu());

    // Already paused, a sheet requested: nothing to resume.
    viewModel.togglePause();
    interaction.handleContextMenuAction();
    EXPECT_FALSE(interaction.pausedForTagInteraction());
    interaction.endTagInteraction();
    EXPECT_TRUE(viewModel.isPaused());
}

} // namespace
} // namespace engine
