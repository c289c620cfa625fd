#include "ManagerFixture.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>

#include <set>

namespace {

using engine::SlideshowManager;
using engine::SlideshowViewModel;
using manager_testing::ManagerTest;

class WindowFocusAndScreens : public ManagerTest {
protected:
    // One slideshow per fake screen, left to right; the last one started has the focus.
    std::vector<QUuid> startOnEachScreen()
    {
        std::vector<QUuid> ids;
        for (const auto& screen : screens->fakeScreens()) {
            SlideshowManager::StartRequest request;
            request.images = photos(6, "/" + screen->name().toStdString() + "/photo");
            request.sortMode = engine::SortMode::sequential;
            request.screen = screen;
            ids.push_back(manager->startSlideshow(std::move(request)));
        }
        return ids;
    }
    const QWindow* windowOf(const QUuid& id) { return windows->logs.at(id)->window.get(); }
    int endedSessions()
    {
        return static_cast<int>(std::count(analytics->events.begin(), analytics->events.end(), "slideshow_ended"));
    }
};

TEST_F(WindowFocusAndScreens, FocusFollowsTheActiveSlideshowWindowOnly)
{
    const auto ids = startOnEachScreen();
    manager->windowDidBecomeKey(windowOf(ids[0]));
    EXPECT_EQ(manager->focusedSlideshowId(), ids[0]);

    // The program's own window, or no window at all, leaves the focus where it was.
    QWindow controlWindow;
    manager->windowDidBecomeKey(&controlWindow);
    manager->windowDidBecomeKey(nullptr);
    EXPECT_EQ(manager->focusedSlideshowId(), ids[0]);

    // Through the application's own signal, handled a turn of the event loop later.
    manager->focusSlideshow(ids[2]);
    emit qGuiApp->focusWindowChanged(windows->logs.at(ids[1])->window.get());
    EXPECT_EQ(manager->focusedSlideshowId(), ids[2]);
    QCoreApplication::processEvents();
    EXPECT_EQ(manager->focusedSlideshowId(), ids[1]);
}

TEST_F(WindowFocusAndScreens, AWindowClosedFromOutsideIsForgottenAndTheFocusMoves)
{
    const auto ids = startOnEachScreen();
    manager->focusSlideshow(ids[1]);

    // An unfocused window: the focus stays.
    manager->windowWillClose(windowOf(ids[0]));
    EXPECT_FALSE(manager->activeSlideshows().contains(ids[0]));
    EXPECT_EQ(manager->focusedSlideshowId(), ids[1]);
    EXPECT_EQ(endedSessions(), 1);
    EXPECT_EQ(windows->logs.at(ids[0])->closed, 0) << "the window is closing already";

    // The focused window: the focus goes to one still running, then to none.
    manager->windowWillClose(windowOf(ids[1]));
    EXPECT_EQ(manager->focusedSlideshowId(), ids[2]);
    manager->windowWillClose(windowOf(ids[2]));
    EXPECT_TRUE(manager->activeSlideshows().empty());
    EXPECT_EQ(manager->focusedSlideshowId(), std::nullopt);
    EXPECT_EQ(endedSessions(), 3);
}

TEST_F(WindowFocusAndScreens, TheCloseThatFollowsTheManagersOwnCloseDoesNothingMore)
{
    const auto ids = startOnEachScreen();
    manager->closeSlideshow(ids[0]);
    const int ended = endedSessions();
    manager->windowWillClose(windowOf(ids[0]));
    EXPECT_EQ(endedSessions(), ended);
    EXPECT_EQ(manager->activeSlideshowCount(), 2);

    // The close event of any window reaches the manager a turn later, never at once.
    QCloseEvent event;
    QCoreApplication::sendEvent(windows->logs.at(ids[1])->window.get(), &event);
    EXPECT_EQ(manager->activeSlideshowCount(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(manager->activeSlideshowCount(), 1);
    EXPECT_FALSE(manager->activeSlideshows().contains(ids[1]));
}

TEST_F(WindowFocusAndScreens, OnACrowdedScreenTheFocusedSlideshowStays)
{
    struct Case {
        const char* name;
        int focused;    // index of the focused slideshow
        int survivor;   // of the two on the first screen
    };
    for (const Case& c : {Case{"focused moved in", 1, 1}, Case{"focused stayed", 0, 0},
                          Case{"focus elsewhere", 2, -1}}) {
        SCOPED_TRACE(c.name);
        manager->stopAllSlideshows();
        const auto ids = startOnEachScreen();
        manager->focusSlideshow(ids[c.focused]);
        // The second screen is unplugged: its window lands on the first one.
        windows->logs.at(ids[1])->screen = screens->fakeScreens()[0];
        manager->screensDidChange();

        EXPECT_EQ(manager->activeSlideshowCount(), 2);
        EXPECT_TRUE(manager->activeSlideshows().contains(ids[2]));
        if (c.survivor >= 0) {
            EXPECT_TRUE(manager->activeSlideshows().contains(ids[c.survivor]));
            EXPECT_EQ(windows->logs.at(ids[1 - c.survivor])->closed, 1);
        }
        EXPECT_EQ(manager->focusedSlideshowId(), ids[c.focused]);
        // One slideshow per screen, and each record names the screen its window is on.
        std::set<std::uint32_t> seen;
        for (const auto& [id, slideshow] : manager->activeSlideshows()) {
            EXPECT_TRUE(seen.insert(slideshow.screen->displayNumber()).second);
            EXPECT_TRUE(engine::sameScreen(slideshow.screen, windows->logs.at(id)->screen));
        }
    }
}

TEST_F(WindowFocusAndScreens, RearrangedScreensCloseNothingAndReorderThePhases)
{
    manager->globalSettings().setSyncMode(engine::SyncMode::phased);
    const auto ids = startOnEachScreen();
    auto& fakes = screens->fakeScreens();
    // The third screen moves to the far left, the first to the far right.
    fakes[2]->setFrame(QRect(-3840, 0, 3840, 2160));
    fakes[0]->setFrame(QRect(3200, 0, 1920, 1080));
    manager->advancePhased(viewModel(ids[2]));
    ASSERT_GT(manager->pendingPhasedAdvanceCount(), 0U);
    manager->screensDidChange();

    EXPECT_EQ(manager->pendingPhasedAdvanceCount(), 0U);
    EXPECT_EQ(manager->activeSlideshowCount(), 3);
    for (const auto& log : windows->logs)
        EXPECT_EQ(log.second->closed, 0);
    const auto order = manager->phaseOrder();
    ASSERT_EQ(order.size(), 3U);
    EXPECT_EQ(order[0].id, ids[2]);
    EXPECT_EQ(order[1].id, ids[1]);
    EXPECT_EQ(order[2].id, ids[0]);
}

TEST_F(WindowFocusAndScreens, ASingleSlideshowOnlyLosesItsPendingAdvances)
{
    manager->globalSettings().setSyncMode(engine::SyncMode::phased);
    const auto ids = startOnEachScreen();
    manager->advancePhased(viewModel(ids[0]));
    manager->closeSlideshow(ids[1]);
    manager->closeSlideshow(ids[2]);
    manager->advancePhased(viewModel(ids[0]));
    // Its window says it is elsewhere now; a lone slideshow keeps the screen it has.
    windows->logs.at(ids[0])->screen = screens->fakeScreens()[1];
    manager->screensDidChange();
    EXPECT_EQ(manager->pendingPhasedAdvanceCount(), 0U);
    EXPECT_TRUE(engine::sameScreen(manager->activeSlideshows().at(ids[0]).screen, screens->fakeScreens()[0]));
}

} // namespace
