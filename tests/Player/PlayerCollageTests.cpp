#include "PlayerFixture.h"

#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Manager/SlideshowManager.h"

#include <limits>

using namespace player;
using namespace player_testing;

namespace {

// The engine's own manager on the fixture's three screens, without windows.
class PlayerEngineCollage : public EngineFixture {
protected:
    PlayerEngineCollage()
    {
        std::vector<std::shared_ptr<engine::FakeScreenHandle>> handles;
        for (const auto& screen : threeScreens())
            handles.push_back(std::make_shared<engine::FakeScreenHandle>(screen.name, screen.geometry));
        manager = std::make_unique<engine::SlideshowManager>(engine::SlideshowManager::Environment{
            collageSettings, time.shared(), std::make_shared<engine::FakeScreens>(handles)});
        collage = std::make_shared<PlayerCollageWall>(*manager);
    }

    // The walls by screen name, left to right.
    std::vector<std::pair<std::string, engine::SlideshowViewModel*>> walls() const
    {
        std::vector<std::pair<std::string, engine::SlideshowViewModel*>> result;
        for (const auto& handle : manager->screens().screens()) {
            if (const auto slideshow = manager->slideshow(handle))
                result.emplace_back(handle->name().toStdString(), slideshow->viewModel.get());
        }
        return result;
    }

    static std::vector<std::string> fileNames(const std::vector<engine::ImageItem>& items)
    {
        std::vector<std::string> names;
        for (const auto& item : items)
            names.push_back(item.url.filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The walls' settings of this manager alone, never the process's.
    engine::CollageSlideshowSettingsStore collageSettings;
    std::unique_ptr<engine::SlideshowManager> manager;
};

} // namespace

TEST_F(PlayerEngineCollage, APhotoWallBundleShowsAFlowingWallOnEveryScreen)
{
    content.photo("a").video("v", 10).photo("b");
    content.manifest()["playback"]["mode"] = "collage";
    content.manifest()["playback"]["interval_seconds"] = 45;
    auto show = makeEngine(PlayerStyle::photoWall);
    show->start(threeScreens(), 0);

    EXPECT_TRUE(show->isWallUp());
    const auto shown = walls();
    ASSERT_EQ(shown.size(), 3u);
    for (const auto& [screen, wall] : shown) {
        SCOPED_TRACE(screen);
        EXPECT_EQ(wall->displayMode(), engine::SlideshowDisplayMode::collage);
        EXPECT_EQ(wall->collageLayout(), engine::CollageLayout::flow);
        // Videos appear as their stills.
        EXPECT_EQ(fileNames(wall->images()), (std::vector<std::string>{"a.jpg", "b.jpg", "v.jpg"}));
        EXPECT_DOUBLE_EQ(wall->settings().defaultDuration, 30);
        EXPECT_FALSE(wall->settings().showImageInfo);
        EXPECT_FALSE(wall->settings().showProgress);
        EXPECT_FALSE(wall->isPaused());
    }
    EXPECT_EQ(shown[0].first, "A");
    EXPECT_EQ(shown[2].first, "C");

    const auto& store = collageSettings;
    EXPECT_EQ(store.defaultLayout(), engine::CollageLayout::flow);
    EXPECT_DOUBLE_EQ(store.imageChangeInterval(), 30);
    EXPECT_TRUE(store.flowAutoCycleTiles());
    EXPECT_FALSE(store.showTileHoverControls());
    EXPECT_DOUBLE_EQ(store.flowScrollPointerPause(), 0);
    EXPECT_EQ(manager->globalSettings().controlScope(), engine::ControlScope::all);
    EXPECT_TRUE(manager->globalSettings().hasShownMultiMonitorTip());

    // The engine's walls ignore keys: an invisible window keeps them; the player draws nothing.
    EXPECT_TRUE(stage->keyCatcher);
    EXPECT_TRUE(stage->surfaces->empty());
    EXPECT_TRUE(video->playing.empty());

    show->step(1);
    EXPECT_EQ(show->position(), 0) << "a step moves the walls, not the position";
    show->shutDown();
    EXPECT_FALSE(manager->hasActiveSlideshows());
    EXPECT_FALSE(stage->keyCatcher);
}

TEST_F(PlayerEngineCollage, AMemoryTableLaysPrintsAndKeepsItsTilesStill)
{
    content.photo("a").photo("b");
    auto show = makeEngine(PlayerStyle::memoryTable);
    show->start(threeScreens(), 0);
    ASSERT_EQ(walls().size(), 3u);
    for (const auto& [screen, wall] : walls())
        EXPECT_EQ(wall->collageLayout(), engine::CollageLayout::scatter) << screen;
    EXPECT_FALSE(collageSettings.flowAutoCycleTiles());
}

TEST(PlayerCollageWall, TheBundlesIntervalIsKeptWithinThreeToThirtySeconds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const std::pair<double, double> cases[] = {{45, 30}, {1, 3}, {12, 12}, {infinity, 8}, {-infinity, 8}, {nan, 8}};
    for (const auto& [interval, expected] : cases)
        EXPECT_DOUBLE_EQ(PlayerCollageWall::wallInterval(interval), expected) << interval;
}

TEST_F(PlayerEngineCollage, ChangingStylesWhilePausedKeepsThePauseEverywhere)
{
    content.photo("a").photo("b").photo("c");
    auto show = makeEngine(PlayerStyle::classic);
    show->start(threeScreens(), 1);
    show->togglePause();

    show->setStyle(PlayerStyle::photoWall);
    EXPECT_EQ(record()->style, "photo-wall");
    EXPECT_TRUE(stage->surfaces->empty());
    ASSERT_EQ(walls().size(), 3u);
    for (const auto& [screen, wall] : walls())
        EXPECT_TRUE(wall->isPaused()) << screen << " starts paused";

    show->togglePause();
    for (const auto& [screen, wall] : walls())
        EXPECT_FALSE(wall->isPaused()) << screen;
    show->togglePause();

    show->setStyle(PlayerStyle::classic);
    EXPECT_FALSE(manager->hasActiveSlideshows());
    EXPECT_FALSE(show->isWallUp());
    EXPECT_FALSE(stage->keyCatcher);
    EXPECT_EQ(shownOnEveryScreen(), (std::vector<std::string>{"b.jpg", "b.jpg", "b.jpg"}));
    EXPECT_FALSE(show->isHoldTimerRunning());
    show->togglePause();
    time.advance(4.9);
    EXPECT_EQ(show->position(), 1);
    time.advance(0.1);
    EXPECT_EQ(show->position(), 2) << "resumed with a full hold";
}

TEST_F(PlayerEngineCollage, WithoutAnyStillTheWallStaysDownButTheKeysStillWork)
{
    content.photo("a");
    stills->failing = {};
    content.manifest()["items"][0]["assets"].erase("full");
    content.manifest()["items"][0]["assets"]["video"] = {{"path", "media/video/a.mp4"}, {"bytes", 1}};
    testing_support::writeFile(content.root() / "media/video/a.mp4", "x");
    auto show = makeEngine(PlayerStyle::photoWall);
    show->start(threeScreens(), 0);
    EXPECT_FALSE(show->isWallUp());
    EXPECT_FALSE(manager->hasActiveSlideshows());
    EXPECT_TRUE(stage->keyCatcher);

    // Right and Left have no window to show an item in: nothing is decoded, played or recorded.
    for (const int delta : {1, -1, 1}) {
        show->step(delta);
        time.advance(10);
    }
    show->togglePause();
    show->togglePause();
    time.advance(10);
    EXPECT_EQ(show->position(), 0);
    EXPECT_TRUE(stills->requested.empty());
    EXPECT_EQ(video->plays, 0);
    EXPECT_TRUE(stage->surfaces->empty());
    EXPECT_FALSE(record());
    EXPECT_FALSE(manager->hasActiveSlideshows());
}

TEST_F(PlayerEngineCollage, AScreenChangeRebuildsTheWallsOnTheScreensLeft)
{
    content.photo("a").photo("b");
    auto show = makeEngine(PlayerStyle::photoWall);
    show->start(threeScreens(), 0);
    show->togglePause();
    show->rebuild({threeScreens()[1]});
    const auto shown = walls();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, "B");
    EXPECT_TRUE(shown[0].second->isPaused());
    EXPECT_TRUE(show->paused());
}
