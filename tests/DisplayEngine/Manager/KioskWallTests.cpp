/*
 * Opens kiosk walls on three fake screens and checks that a request's values reach the slideshows
 * and this manager's wall settings, while the user's saved settings and the process's wall
 * settings stay untouched. Each test builds a request, adjusts it and passes it to a KioskWall,
 * which starts, changes or stops slideshows through the manager. The results are read from the
 * manager's view models and from the collage store.
 */
#include "ManagerFixture.h"

#include "DisplayEngine/Manager/KioskWall.h"
#include "support/ProcessCollageSettings.h"

using namespace engine;
using manager_testing::ManagerTest;

namespace {

// Replaces the base fixture's manager with one that uses a collage store of its own, so that a
// wall's writes can be told from changes to the process's store.
class KioskWallTest : public ManagerTest {
protected:
    KioskWallTest()
    {
        manager = std::make_unique<SlideshowManager>(SlideshowManager::Environment{collage, time.shared(), screens, windows, qGuiApp},
                                                     testing_support::processPlaybackServices(time.scheduler(), host, analytics));
    }

    KioskWallRequest request(SlideshowDisplayMode mode, CollageLayout layout) const
    {
        // Some values are chosen because the wall must override them: a transition style of none
        // with a time of 0.25, and image info switched on. The 12 seconds match neither the saved
        // nor the process's interval used in the tests.
        KioskWallRequest request;
        request.items = photos(4);
        request.mode = mode;
        request.layout = layout;
        // Tiles cycle only in the flow layout, so changing to scatter must also switch the stored
        // flag off.
        request.cycleTiles = layout == CollageLayout::flow;
        request.sortMode = SortMode::sequential;
        request.photoSeconds = 12;
        request.transitionSeconds = 0.25;
        request.avoidDuplicates = false;
        request.settings.transitionStyle = TransitionStyle::none;
        request.settings.showImageInfo = true;
        // The manager's screens as another part of the program names them.
        for (const auto& screen : screens->fakeScreens())
            request.screens.push_back(std::make_shared<FakeScreenHandle>(screen->name(), screen->frame()));
        return request;
    }

    // The walls' settings of this manager alone, never the process's.
    CollageSlideshowSettingsStore collage{platform::KeyValueStore::standardShared()};
};

// One way of presenting the wall. In standard mode the layout is still stored as the default,
// though no view model is checked for it.
struct Style {
    const char* name;
    SlideshowDisplayMode mode;
    CollageLayout layout;
};
const Style styles[] = {
    {"Photo Wall", SlideshowDisplayMode::collage, CollageLayout::flow},
    {"Memory Table", SlideshowDisplayMode::collage, CollageLayout::scatter},
    {"Classic", SlideshowDisplayMode::standard, CollageLayout::flow},
};

TEST_F(KioskWallTest, EachStyleOpensOneSlideshowPerScreenWithItsSettingsAsAValue)
{
    // Three different durations show where a value came from: 5 in the process's wall settings, 7
    // in the saved settings and 12 in the request.
    testing_support::processCollageSettings().setImageChangeInterval(5);
    SlideshowSettings saved;
    saved.defaultDuration = 7;
    saved.save(platform::KeyValueStore::standard());
    for (const auto& style : styles) {
        SCOPED_TRACE(style.name);
        KioskWall wall(*manager);
        EXPECT_EQ(wall.start(request(style.mode, style.layout)), 3);
        // Screens without a slideshow are left out of this list, so three entries mean that each
        // screen has one.
        const auto shown = onScreens();
        ASSERT_EQ(shown.size(), 3u) << "each on its own screen";
        for (const auto* viewModel : shown) {
            EXPECT_EQ(viewModel->displayMode(), style.mode);
            if (style.mode == SlideshowDisplayMode::collage) {
                EXPECT_EQ(viewModel->collageLayout(), style.layout);
            }
            EXPECT_EQ(viewModel->images().size(), 4u);
            EXPECT_EQ(viewModel->sortMode(), SortMode::sequential);
            EXPECT_TRUE(viewModel->useTransientSettings());
            const auto& settings = viewModel->settings();
            EXPECT_EQ(settings.defaultDuration, 12);
            EXPECT_EQ(settings.transitionDuration, 0.25);
            EXPECT_EQ(settings.transitionStyle, TransitionStyle::crossFade) << "none turns into a cross-fade";
            EXPECT_FALSE(settings.showImageInfo);
            EXPECT_FALSE(settings.showProgress);
            EXPECT_TRUE(settings.autoAdvance);
            EXPECT_TRUE(settings.alwaysStartFullScreen);
            EXPECT_TRUE(viewModel->isFullScreen());
            EXPECT_EQ(settings.secondarySlideshowSortMode, SortMode::sequential);
        }
        EXPECT_EQ(SlideshowSettings::load(platform::KeyValueStore::standard()), saved) << "the saved settings stay as they were";

        EXPECT_EQ(collage.defaultLayout(), style.layout);
        EXPECT_EQ(collage.imageChangeInterval(), 12);
        EXPECT_EQ(collage.flowAutoCycleTiles(), style.layout == CollageLayout::flow);
        EXPECT_FALSE(collage.showTileHoverControls());
        EXPECT_EQ(collage.flowScrollPointerPause(), 0);
        EXPECT_EQ(testing_support::processCollageSettings().imageChangeInterval(), 5) << "the wall's store, not the process's";
        EXPECT_EQ(manager->globalSettings().controlScope(), ControlScope::all);
        EXPECT_FALSE(manager->globalSettings().duplicateAvoidance());
        EXPECT_TRUE(manager->globalSettings().hasShownMultiMonitorTip());

        // Frees the screens and ends this wall before the next style starts on the same manager.
        wall.stop();
        EXPECT_EQ(wall.activeCount(), 0);
    }
}

// Works on the settings alone, without starting a wall.
TEST_F(KioskWallTest, TheTransitionIsTheSettingsOwnUnlessTheRequestGivesOne)
{
    auto request = this->request(SlideshowDisplayMode::standard, CollageLayout::flow);
    request.settings.transitionStyle = TransitionStyle::slide;
    request.settings.transitionDuration = 0.6;
    // A time of 1 replaces the 0.6 and keeps the slide, a time of 0 means no transition at all,
    // and no time leaves both the style and the 0.6 as they are.
    const struct {
        std::optional<double> seconds;
        TransitionStyle style;
        double duration;
    } cases[] = {
        {1, TransitionStyle::slide, 1},
        {0, TransitionStyle::none, 0},
        {std::nullopt, TransitionStyle::slide, 0.6},
    };
    for (const auto& test : cases) {
        request.transitionSeconds = test.seconds;
        const auto settings = KioskWall::settingsFor(request);
        // Prints -1 for the case without a time, which sets it apart from the case of 0.
        EXPECT_EQ(settings.transitionStyle, test.style) << test.seconds.value_or(-1);
        EXPECT_EQ(settings.transitionDuration, test.duration) << test.seconds.value_or(-1);
    }
}

TEST_F(KioskWallTest, StartingAgainReplacesTheWallsAndAScreenNotListedTakesTheFirstFree)
{
    KioskWall wall(*manager);
    auto request = this->request(SlideshowDisplayMode::collage, CollageLayout::flow);
    wall.start(request);
    // A single null entry names no screen. The result must be one wall and not four, placed on the
    // leftmost screen, which is free once the earlier three are closed.
    request.screens = {nullptr};
    EXPECT_EQ(wall.start(request), 1);
    ASSERT_TRUE(manager->slideshow(screens->fakeScreens().front()));
}

TEST_F(KioskWallTest, AChangeOfLayoutKeepsTheWallsWhereTheyAreWithTheirPause)
{
    KioskWall wall(*manager);
    wall.start(request(SlideshowDisplayMode::collage, CollageLayout::flow));
    // The wall has linked the slideshows, so one toggle without a sender pauses all three.
    manager->togglePlayPause();
    std::vector<QUuid> before;
    for (const auto& entry : manager->activeSlideshows())
        before.push_back(entry.first);

    EXPECT_EQ(wall.changeLayout(request(SlideshowDisplayMode::collage, CollageLayout::scatter)), 3);
    std::vector<QUuid> after;
    for (const auto& [id, slideshow] : manager->activeSlideshows()) {
        after.push_back(id);
        EXPECT_EQ(slideshow.viewModel->collageLayout(), CollageLayout::scatter);
        EXPECT_TRUE(slideshow.viewModel->isPaused());
    }
    // Both lists follow the map's order by id, so they are equal only if the same slideshows are
    // still running and none was restarted.
    EXPECT_EQ(after, before);
    EXPECT_FALSE(collage.flowAutoCycleTiles());

    // With no walls left there is no layout to change, and the same call opens three new ones.
    wall.stop();
    EXPECT_EQ(wall.changeLayout(request(SlideshowDisplayMode::collage, CollageLayout::flow)), 3) << "none ran: a start";
}

} // namespace
