/*
 * Checks phased mode, where one timer tick of the lead screen moves the screens one after another,
 * a fixed step apart. Two table tests cover the order of the screens and the length of the step.
 * The others start slideshows, move the fake clock to moments between the steps and read each
 * screen's index. They show a pass being queued by the lead, cancelled by commands given through
 * the manager, and handed on when the lead has no timer. Tests that build a new manager must set
 * phased mode again, since the fixture's setting belongs to the earlier one.
 */
#include "ManagerFixture.h"

namespace {

using engine::ControlScope;
using engine::FakeScreenHandle;
using engine::SlideshowManager;
using engine::SlideshowViewModel;
using manager_testing::ManagerTest;

class PhasedAdvances : public ManagerTest {
protected:
    PhasedAdvances() { manager->globalSettings().setSyncMode(engine::SyncMode::phased); }

    // One slideshow per screen, each of its own photos, started at the same moment.
    std::vector<SlideshowViewModel*> startOnEachScreen()
    {
        std::vector<SlideshowViewModel*> started;
        for (const auto& screen : screens->fakeScreens()) {
            // The screen is named in the request instead of left to the free-screen rule, so
            // position in the result matches position in the screen list.
            SlideshowManager::StartRequest request;
            // The screen's name in the path gives each slideshow its own files. With shared files,
            // duplicate avoidance could make one skip a photo another shows, and the indices would
            // no longer count steps.
            request.images = photos(8, "/" + screen->name().toStdString() + "/photo");
            request.sortMode = engine::SortMode::sequential;
            request.screen = screen;
            // The pointers do not own anything; a slideshow's pointer must not be used once it has
            // been closed.
            started.push_back(&viewModel(manager->startSlideshow(std::move(request))));
        }
        return started;
    }

    // Keeps the order of its input, so {1, 1, 0} reads from left to right as two screens moved and
    // the third still waiting.
    std::vector<int> indices(const std::vector<SlideshowViewModel*>& slideshows)
    {
        std::vector<int> result;
        for (auto* slideshow : slideshows)
            result.push_back(slideshow->currentIndex());
        return result;
    }
};

std::shared_ptr<FakeScreenHandle> fakeScreen(const char* name, int x, int y)
{
    return std::make_shared<FakeScreenHandle>(name, QRect(x, y, 1920, 1080));
}

// Screens are ordered by x and then by y, and a chosen first monitor moves to the front while the
// rest keep their order. In the mixed case Left at x 0 comes first; the other two share x 1920, so
// y -480 goes before y 600. Negative coordinates are ordinary: West at -1280 precedes Main at 0.
TEST_F(PhasedAdvances, PhaseOrderRunsLeftToRightUpperFirstAndHonoursTheFirstMonitor)
{
    struct Case {
        const char* layout;
        manager_testing::ScreenList screens;
        std::optional<const char*> firstMonitor;
        std::vector<const char*> expected;
    };
    const std::vector<Case> cases = {
        {"side by side", {fakeScreen("B", 1920, 0), fakeScreen("A", 0, 0), fakeScreen("C", 3840, 0)}, {}, {"A", "B", "C"}},
        {"side by side, right first", {fakeScreen("A", 0, 0), fakeScreen("B", 1920, 0), fakeScreen("C", 3840, 0)}, "C",
         {"C", "A", "B"}},
        {"stacked", {fakeScreen("Lower", 0, 1080), fakeScreen("Upper", 0, 0)}, {}, {"Upper", "Lower"}},
        {"stacked, lower first", {fakeScreen("Lower", 0, 1080), fakeScreen("Upper", 0, 0)}, "Lower", {"Lower", "Upper"}},
        {"mixed", {fakeScreen("RightLow", 1920, 600), fakeScreen("Left", 0, 0), fakeScreen("RightHigh", 1920, -480)}, {},
         {"Left", "RightHigh", "RightLow"}},
        {"unknown first monitor", {fakeScreen("B", 1920, 0), fakeScreen("A", 0, 0)}, "Z", {"A", "B"}},
        {"left of the main screen", {fakeScreen("Main", 0, 0), fakeScreen("West", -1280, 0)}, {}, {"West", "Main"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        testing_support::resetProcessServices();
        // The layout is set before the manager is made, and there is one start per screen, each
        // taking a free one, so every screen appears in the order once.
        screens->setScreens(c.screens);
        manager = makeManager();
        // The setting holds a number derived from the screen's name. "Z" gives a number no
        // connected screen has, and the order falls back to position alone.
        if (c.firstMonitor)
            manager->globalSettings().setFirstMonitorScreenID(
                engine::ScreenHandle::displayNumberForName(QString::fromUtf8(*c.firstMonitor)));
        for (std::size_t index = 0; index < c.screens.size(); ++index)
            start(photos(2));
        std::vector<std::string> order;
        for (const auto& slideshow : manager->phaseOrder())
            order.push_back(slideshow.screen->name().toStdString());
        EXPECT_EQ(order, std::vector<std::string>(c.expected.begin(), c.expected.end()));
        EXPECT_TRUE(manager->isPhaseLead(*manager->phaseOrder().front().viewModel));
    }
}

// The step is the set delay, or an even share of the interval, but at most interval / screens.
// Three screens at 5 s keep a delay of 0.5, since 5 / 3 is larger; four screens at 1 s cut it to 1
// / 4 = 0.25; two screens at 5 s cut a delay of 5 to 2.5. One screen or an interval of 0 gives 0.
TEST_F(PhasedAdvances, ThePhaseStepNeverStretchesAPassBeyondOneInterval)
{
    struct Case {
        int screens;
        double interval, delay;
        bool divideEvenly;
        double step;
    };
    for (const Case c : {Case{3, 5, 0.5, false, 0.5}, Case{3, 5, 0.5, true, 5.0 / 3}, Case{4, 1, 0.5, false, 0.25},
                         Case{2, 5, 5.0, false, 2.5}, Case{1, 5, 0.5, false, 0}, Case{3, 0, 0.5, true, 0}}) {
        SCOPED_TRACE(testing::Message() << c.screens << " screens, " << c.interval << " s");
        manager->globalSettings().setPhaseDelay(c.delay);
        manager->globalSettings().setPhaseDelayDivideEvenly(c.divideEvenly);
        EXPECT_DOUBLE_EQ(manager->phaseStep(c.screens, c.interval), c.step);
    }
}

TEST_F(PhasedAdvances, OneTickOfTheLeadChangesTheScreensOneStepApart)
{
    // Linked and independent scope must give the same timing, so the whole timeline runs once for
    // each.
    for (const ControlScope scope : {ControlScope::all, ControlScope::focusedOnly}) {
        SCOPED_TRACE(engine::enumText(scope));
        testing_support::resetProcessServices();
        manager = makeManager();
        manager->globalSettings().setSyncMode(engine::SyncMode::phased);
        manager->globalSettings().setControlScope(scope);
        const auto screensInOrder = startOnEachScreen();
        // The clock goes to 5 s, where the lead moves, then 5.5 and 6 s for the other two, then 10
        // s, where the lead begins the next pass while the others wait for their turns.
        time.advance(5);
        EXPECT_EQ(indices(screensInOrder), (std::vector{1, 0, 0}));
        time.advance(0.5);
        EXPECT_EQ(indices(screensInOrder), (std::vector{1, 1, 0}));
        time.advance(0.5);
        EXPECT_EQ(indices(screensInOrder), (std::vector{1, 1, 1}));
        time.advance(4);
        EXPECT_EQ(indices(screensInOrder), (std::vector{2, 1, 1})) << "the next pass";
        manager->stopAllSlideshows();
    }
}

TEST_F(PhasedAdvances, TheOperationsThatCancelAPendingPass)
{
    struct Case {
        const char* name;
        std::function<void(SlideshowManager&, std::vector<SlideshowViewModel*>&)> act;
    };
    const std::vector<Case> cases = {
        {"a scope change", [](auto& m, auto& s) { m.setControlScope(ControlScope::all, s[0]->id()); }},
        {"closing a slideshow", [](auto& m, auto& s) { m.closeSlideshow(s[0]->id()); }},
        {"a manual next", [](auto& m, auto& s) { m.nextImage(*s[0]); }},
        {"a wall step", [](auto& m, auto&) { m.stepCollageWall(engine::CollageWallStep::forward); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::resetProcessServices();
        manager = makeManager();
        manager->globalSettings().setSyncMode(engine::SyncMode::phased);
        manager->globalSettings().setControlScope(ControlScope::focusedOnly);
        auto slideshows = startOnEachScreen();
        time.advance(5.3); // 0.3 s into a pass of 0.5 s steps
        EXPECT_EQ(indices(slideshows), (std::vector{1, 0, 0}));
        c.act(*manager, slideshows);
        EXPECT_EQ(manager->pendingPhasedAdvanceCount(), 0u);
        // Read after the operation, because the operation itself may move this screen. One more
        // second brings the clock to 6.3 s, past the turns due at 5.5 and 6 s but short of the
        // next tick at 10 s.
        const int right = slideshows[2]->currentIndex();
        time.advance(1);
        EXPECT_EQ(slideshows[2]->currentIndex(), right) << "its turn was cancelled";
        manager->stopAllSlideshows();
    }
}

TEST_F(PhasedAdvances, APausedLeadHandsThePassToTheNextScreenWithATimer)
{
    // In independent scope a pause through the manager stops only the first screen, leaving the
    // other two with timers.
    manager->globalSettings().setControlScope(ControlScope::focusedOnly);
    auto slideshows = startOnEachScreen();
    manager->togglePlayPause(*slideshows[0]);
    ASSERT_FALSE(slideshows[0]->hasSlideTimer());
    EXPECT_FALSE(manager->isPhaseLead(*slideshows[0]));
    EXPECT_TRUE(manager->isPhaseLead(*slideshows[1]));
    time.advance(5);
    EXPECT_EQ(indices(slideshows), (std::vector{0, 1, 0}));
    time.advance(0.5);
    EXPECT_EQ(indices(slideshows), (std::vector{0, 1, 1}));
    time.advance(20);
    EXPECT_EQ(slideshows[0]->currentIndex(), 0) << "the paused screen stays";
    // The new lead moved at 5 s and again at 10, 15, 20 and 25 s, which gives index 5 at 25.5 s;
    // its 8 photos are not yet used up.
    EXPECT_GE(slideshows[1]->currentIndex(), 5);

    // A collage wall has no slide timer either.
    manager->enterCollage(slideshows[1]->id(), engine::CollageLayout::flow);
    const int right = slideshows[2]->currentIndex();
    time.advance(5);
    EXPECT_EQ(slideshows[2]->currentIndex(), right + 1);
}

TEST_F(PhasedAdvances, AScreenPausedWhenItsTurnComesIsSkipped)
{
    manager->globalSettings().setControlScope(ControlScope::focusedOnly);
    auto slideshows = startOnEachScreen();
    // At 5.2 s the second screen's turn, due at 5.5 s, is still queued. By 6.2 s the third has
    // moved on time, so a skipped screen neither stops nor delays the rest.
    time.advance(5.2);
    slideshows[1]->togglePause(); // not through the manager, which would cancel the pass
    time.advance(1);
    EXPECT_EQ(indices(slideshows), (std::vector{1, 0, 1}));
}

TEST_F(PhasedAdvances, OneSlideshowAdvancesOnItsOwn)
{
    auto& alone = start(photos(4));
    time.advance(5);
    EXPECT_EQ(alone.currentIndex(), 1);
    // With one slideshow there is no one to wait for: the advance happens within the call and
    // nothing is queued.
    manager->advancePhased(alone);
    EXPECT_EQ(alone.currentIndex(), 2);
    EXPECT_EQ(manager->pendingPhasedAdvanceCount(), 0u);
}

} // namespace
