#include "PlayerFixture.h"

#include "Player/PlayerHostShell.h"

#include "Platform/DisplaySleepInhibitor.h"

#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "support/ProcessSlots.h"
#include "DisplayEngine/Core/UndecodableMedia.h"
#include "DisplayEngine/Manager/SlideshowManager.h"
#include "support/ProcessPlaybackServices.h"
#include "support/ProcessUndecodable.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include <sched.h>
#include <unistd.h>

using namespace player;
using namespace player_testing;

namespace {

// The engine's own manager on the fixture's three screens, without windows.
class PlayerEngineCollage : public EngineFixture {
protected:
    // A host given is installed before the manager is made, as the player's start-up does.
    explicit PlayerEngineCollage(std::shared_ptr<engine::HostShell> host = nullptr)
    {
        if (host)
            testing_support::ProcessSlots::setHostShell(std::move(host));
        std::vector<std::shared_ptr<engine::FakeScreenHandle>> handles;
        for (const auto& screen : threeScreens())
            handles.push_back(std::make_shared<engine::FakeScreenHandle>(screen.name, screen.geometry));
        manager = std::make_unique<engine::SlideshowManager>(
            engine::SlideshowManager::Environment{collageSettings, time.shared(),
                                                  std::make_shared<engine::FakeScreens>(handles), nullptr,
                                                  qGuiApp},
            testing_support::processPlaybackServices(time.scheduler()));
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

    // Walls kept out of sight for the show's return to them: three, every one paused.
    bool wallsPutAway() const
    {
        const auto& kept = manager->activeSlideshows();
        return kept.size() == 3
               && std::all_of(kept.begin(), kept.end(), [](const auto& wall) { return wall.second.viewModel->isPaused(); });
    }

    // The walls' settings of this manager alone, never the process's.
    engine::CollageSlideshowSettingsStore collageSettings{platform::KeyValueStore::standardShared()};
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
    for (const auto* surface : *stage->surfaces)
        EXPECT_TRUE(surface->away) << "the walls show";
    ASSERT_EQ(walls().size(), 3u);
    for (const auto& [screen, wall] : walls())
        EXPECT_TRUE(wall->isPaused()) << screen << " starts paused";

    show->togglePause();
    for (const auto& [screen, wall] : walls())
        EXPECT_FALSE(wall->isPaused()) << screen;
    show->togglePause();

    show->setStyle(PlayerStyle::classic);
    EXPECT_TRUE(wallsPutAway());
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

TEST_F(PlayerEngineCollage, FromOneWallStyleToTheOtherEachWallChangesInItsOwnSlideshow)
{
    content.photo("a").photo("b").photo("c");
    const std::pair<PlayerStyle, PlayerStyle> changes[] = {{PlayerStyle::photoWall, PlayerStyle::memoryTable},
                                                           {PlayerStyle::memoryTable, PlayerStyle::photoWall}};
    for (const auto& [from, to] : changes) {
        SCOPED_TRACE(std::string(engine::enumText(from)) + " to " + std::string(engine::enumText(to)));
        auto show = makeEngine(from);
        show->start(threeScreens(), 0);
        show->togglePause();
        const auto before = manager->activeSlideshows();
        ASSERT_EQ(before.size(), 3u);

        show->setStyle(to);
        EXPECT_EQ(record()->style, engine::enumText(to));
        const auto after = manager->activeSlideshows();
        ASSERT_EQ(after.size(), 3u);
        const auto layout = to == PlayerStyle::photoWall ? engine::CollageLayout::flow : engine::CollageLayout::scatter;
        for (const auto& [id, slideshow] : after) {
            ASSERT_TRUE(before.contains(id)) << "a wall was closed and another opened";
            EXPECT_EQ(slideshow.viewModel, before.at(id).viewModel);
            EXPECT_EQ(slideshow.viewModel->displayMode(), engine::SlideshowDisplayMode::collage);
            EXPECT_EQ(slideshow.viewModel->collageLayout(), layout);
            EXPECT_TRUE(slideshow.viewModel->isPaused()) << "the pause is kept";
        }
        EXPECT_EQ(collageSettings.defaultLayout(), layout);
        EXPECT_EQ(collageSettings.flowAutoCycleTiles(), to == PlayerStyle::photoWall);
        EXPECT_TRUE(show->isWallUp());
        EXPECT_TRUE(stage->keyCatcher);
        EXPECT_TRUE(stage->surfaces->empty());

        // Back and forth again, and then Classic, which the walls make way for.
        show->setStyle(from);
        EXPECT_EQ(manager->activeSlideshows().size(), 3u);
        show->setStyle(PlayerStyle::classic);
        EXPECT_TRUE(wallsPutAway());
        EXPECT_EQ(stage->surfaces->size(), 3u);
        show->shutDown();
    }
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

namespace {
// As the player runs: a kiosk host, under which a photo that fails to decode leaves the walls.
class PlayerEngineCollageInKiosk : public PlayerEngineCollage {
protected:
    PlayerEngineCollageInKiosk() : PlayerEngineCollage(std::make_shared<PlayerHostShell>()) {}
    ~PlayerEngineCollageInKiosk() override
    {
        testing_support::processUndecodable().clear();
        testing_support::ProcessSlots::reset();
    }
    // A wall's photo that would not decode, as its view reports it.
    void failToDecode(const std::string& photo)
    {
        testing_support::processUndecodable().noteFailure(content.root() / "media/full" / photo);
    }
    std::vector<std::string> imagesOnEveryWall() const
    {
        std::vector<std::string> all;
        for (const auto& [screen, wall] : walls()) {
            for (const auto& name : fileNames(wall->images()))
                all.push_back(screen + ":" + name);
        }
        return all;
    }
};

const std::vector<PlayerStyle> wallStyles{PlayerStyle::photoWall, PlayerStyle::memoryTable};
} // namespace

TEST_F(PlayerEngineCollageInKiosk, AWallTellsItShowsOnceAPictureIsUpAndRecordsOnlyAStyleChoice)
{
    content.photo("a").photo("b");
    for (const auto style : wallStyles) {
        SCOPED_TRACE(std::string(engine::enumText(style)));
        timesShown = 0;
        auto show = makeEngine(style);
        show->start(threeScreens(), 0);
        ASSERT_TRUE(show->isWallUp());
        EXPECT_EQ(timesShown, 0) << "walls without a picture yet show nothing";
        show->wallPictureShown();
        EXPECT_EQ(timesShown, 1);
        EXPECT_FALSE(record()) << "the walls' position does not move";
        show->shutDown();
    }
}

TEST_F(PlayerEngineCollageInKiosk, APulledStickHoldsEveryScreenAndItsReturnDealsTheWallsAfresh)
{
    content.photo("a").photo("b");
    bool there = true;
    reachable = [&] { return there; };
    for (const auto style : wallStyles) {
        SCOPED_TRACE(std::string(engine::enumText(style)));
        there = true;
        auto show = makeEngine(style);
        show->start(threeScreens(), 0);
        const auto dealt = imagesOnEveryWall();
        ASSERT_EQ(dealt.size(), 6u);

        // Pulled: the next photo fails, the walls go and the holding screen takes their place.
        there = false;
        failToDecode("a.jpg");
        EXPECT_FALSE(show->isWallUp());
        EXPECT_FALSE(manager->hasActiveSlideshows());
        EXPECT_TRUE(show->isWaitingForBundle());
        EXPECT_EQ(shownOnEveryScreen(), (std::vector<std::string>{"holding", "holding", "holding"}));
        EXPECT_FALSE(stage->keyCatcher) << "the holding windows take the keys";
        timesShown = 0;
        show->wallPictureShown();
        EXPECT_EQ(timesShown, 0) << "a holding screen is no show";
        time.advance(PlayerEngine::reachRetrySeconds * 3);
        EXPECT_FALSE(show->isWallUp());

        // Back: walls dealt afresh with every photo, the one that failed with the stick too.
        there = true;
        time.advance(PlayerEngine::reachRetrySeconds);
        EXPECT_TRUE(show->isWallUp());
        EXPECT_FALSE(show->isWaitingForBundle());
        EXPECT_TRUE(stage->surfaces->empty());
        EXPECT_TRUE(stage->keyCatcher);
        EXPECT_EQ(imagesOnEveryWall(), dealt);

        // While the stick is there, a photo's own broken file still leaves the walls.
        failToDecode("b.jpg");
        EXPECT_TRUE(show->isWallUp());
        EXPECT_EQ(imagesOnEveryWall(), (std::vector<std::string>{"A:a.jpg", "B:a.jpg", "C:a.jpg"}));
        show->shutDown();
        testing_support::processUndecodable().clear();
    }
}

namespace {
// A stick asked on a thread of its own, as the player asks it, that answers at once, is pulled
// (its reads fail) or stalls (its reads wait until it is let go).
class AskedStick {
public:
    std::function<bool()> probe()
    {
        return [this] {
            std::unique_lock lock(m_mutex);
            m_reader = ::gettid();
            ++m_reads;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return !m_stalled; });
            return m_there;
        };
    }
    void set(bool there, bool stalled)
    {
        std::lock_guard lock(m_mutex);
        m_there = there;
        m_stalled = stalled;
        m_changed.notify_all();
    }
    int reads()
    {
        std::lock_guard lock(m_mutex);
        return m_reads;
    }
    // Until a read has begun since `reads` and its thread sleeps in it as the kernel sees it, as
    // a thread waiting on a stalled stick does, at most five seconds each.
    bool readBegunAfter(int reads)
    {
        {
            std::unique_lock lock(m_mutex);
            if (!m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_reads > reads; }))
                return false;
        }
        for (int look = 0; look < 500; ++look) {
            if (const auto turns = PlayerEngine::threadTurns(m_reader); turns && !turns->runnable)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_there = true;
    bool m_stalled = false;
    int m_reads = 0;
    std::atomic<pid_t> m_reader{0};
};
} // namespace

TEST_F(PlayerEngineCollageInKiosk, APulledOrStalledStickHoldsEveryStyleWithinASecondAndItsReturnBringsTheShowBack)
{
    content.photo("a").photo("b");
    platform::ThreadTaskQueue lane(1, platform::TaskOrder::oldestFirst);
    probes = &lane;
    AskedStick stick;
    reachable = stick.probe();
    // What the stick gave the show's other readers.
    std::uint64_t given = 0;
    progress = [&] { return given; };
    // What the screens show: the walls, the photo of the classic style, or the holding screen.
    const auto showing = [&](const PlayerEngine& show) {
        if (show.isWallUp())
            return std::string("walls");
        const auto shown = shownOnEveryScreen();
        return shown.empty() ? std::string("nothing") : shown.front();
    };
    const auto look = [&](double seconds) {
        for (double looked = 0; looked < seconds - 1e-9; looked += PlayerEngine::stickLookSeconds) {
            time.advance(PlayerEngine::stickLookSeconds);
            lane.waitForIdle();
        }
    };
    for (const auto& [style, shown] : {std::pair(PlayerStyle::photoWall, "walls"),
                                       std::pair(PlayerStyle::memoryTable, "walls"),
                                       std::pair(PlayerStyle::classic, "a.jpg")}) {
        SCOPED_TRACE(std::string(engine::enumText(style)));
        stick.set(true, false);
        auto show = makeEngine(style);
        show->start(threeScreens(), 0);

        // A stick that answers is asked again and again, never on the main thread, and the show stays.
        const int before = stick.reads();
        look(1);
        EXPECT_GE(stick.reads() - before, 5);
        EXPECT_EQ(showing(*show), shown);

        // Pulled: the next question fails, before any photo does.
        stick.set(false, false);
        look(PlayerEngine::stickLookSeconds);
        EXPECT_TRUE(show->isWaitingForBundle());
        EXPECT_EQ(shownOnEveryScreen(), (std::vector<std::string>{"holding", "holding", "holding"}));
        stick.set(true, false);
        look(PlayerEngine::reachRetrySeconds);
        EXPECT_FALSE(show->isWaitingForBundle());
        EXPECT_EQ(showing(*show), shown) << "back by itself";

        // Busy: the question waits, but the stick still gives the others their reads.
        stick.set(true, true);
        const int asked = stick.reads();
        time.advance(PlayerEngine::stickLookSeconds);
        ASSERT_TRUE(stick.readBegunAfter(asked));
        for (int turn = 0; turn < 40; ++turn) {
            given += 65536;
            time.advance(PlayerEngine::stickLookSeconds);
        }
        EXPECT_EQ(showing(*show), shown) << "a slow stick is no stalled one";

        // Stalled: nothing more comes; a read that waits the stall's allowance gives way to the
        // holding screen; one that waits less does not.
        time.advance(PlayerEngine::stickStallSeconds);
        EXPECT_EQ(showing(*show), shown) << "a read under way for less than the allowance";
        time.advance(PlayerEngine::stickLookSeconds);
        EXPECT_TRUE(show->isWaitingForBundle());
        EXPECT_FALSE(show->isWallUp());
        EXPECT_EQ(shownOnEveryScreen(), (std::vector<std::string>{"holding", "holding", "holding"}));
        EXPECT_FALSE(stage->keyCatcher) << "the holding windows take the keys";
        time.advance(PlayerEngine::reachRetrySeconds * 3);
        EXPECT_EQ(stick.reads(), asked + 1) << "a question that waits is not asked again";

        // It answers: the show comes back at once.
        stick.set(true, false);
        lane.waitForIdle();
        EXPECT_FALSE(show->isWaitingForBundle());
        EXPECT_EQ(showing(*show), shown);
        show->shutDown();
        lane.waitForIdle();
    }
}

TEST_F(PlayerEngineCollageInKiosk, AQuestionThatHasNotBegunIsNoStallInAnyStyle)
{
    content.photo("a").photo("b");
    // Every worker busy: the question waits in the queue, however long.
    platform::FakeTaskQueue busy;
    probes = &busy;
    for (const auto style : {PlayerStyle::photoWall, PlayerStyle::memoryTable, PlayerStyle::classic}) {
        SCOPED_TRACE(std::string(engine::enumText(style)));
        auto show = makeEngine(style);
        show->start(threeScreens(), 0);
        time.advance(30);
        EXPECT_FALSE(show->isWaitingForBundle());
        EXPECT_NE(shownOnEveryScreen(), (std::vector<std::string>{"holding", "holding", "holding"}));
        EXPECT_EQ(busy.pendingCount(), 1u) << "one question at a time";
        show->shutDown();
        busy.finishAll();
    }
}

// A computer so busy that the question's own thread gets no core for longer than a stall's
// allowance: the question has not reached the stick, and the show stays in every style. The
// thread is starved for real, as the kernel sees it: it runs at the lowest priority beside a
// thread that keeps its one core busy.
TEST_F(PlayerEngineCollageInKiosk, AQuestionStarvedOfTheProcessorIsNoStallInAnyStyle)
{
    content.photo("a").photo("b");
    platform::ThreadTaskQueue lane(1, platform::TaskOrder::oldestFirst);
    probes = &lane;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int core = 0;
    while (!CPU_ISSET(core, &allowed))
        ++core;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    std::atomic<bool> starving{false};
    std::atomic<bool> asked{false};
    reachable = [&] {
        ::sched_setaffinity(0, sizeof one, &one);
        const sched_param lowest{};
        ::sched_setscheduler(0, SCHED_IDLE, &lowest);
        asked = true;
        while (starving) {
        }
        ::sched_setscheduler(0, SCHED_OTHER, &lowest);
        ::sched_setaffinity(0, sizeof allowed, &allowed);
        return true;
    };
    progress = [] { return std::uint64_t{0}; }; // the stick gives no one anything meanwhile
    for (const auto& [style, shown] : {std::pair(PlayerStyle::photoWall, true), std::pair(PlayerStyle::memoryTable, true),
                                       std::pair(PlayerStyle::classic, false)}) {
        SCOPED_TRACE(std::string(engine::enumText(style)));
        starving = true;
        asked = false;
        std::thread busy([&] {
            ::sched_setaffinity(0, sizeof one, &one);
            while (starving) {
            }
        });
        auto show = makeEngine(style);
        show->start(threeScreens(), 0);
        time.advance(PlayerEngine::stickLookSeconds);
        for (int wait = 0; wait < 1000 && !asked; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(asked) << "the question began before it starved";
        for (int turn = 0; turn < 40; ++turn) {
            time.advance(PlayerEngine::stickLookSeconds);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_FALSE(show->isWaitingForBundle()) << "two seconds of a starved question are no stall";
        EXPECT_EQ(show->isWallUp(), shown);
        EXPECT_NE(shownOnEveryScreen(), (std::vector<std::string>{"holding", "holding", "holding"}));
        starving = false;
        busy.join();
        lane.waitForIdle();
        EXPECT_FALSE(show->isWaitingForBundle());
        show->shutDown();
        lane.waitForIdle();
    }
}

// Walls kept out of sight while Classic shows would come back with the cards dealt while the stick
// was away: a pull lets them go, and the walls are dealt afresh once the stick is back.
TEST_F(PlayerEngineCollage, AStickPulledWhileClassicShowsLetsTheWallsPutAwayGo)
{
    content.photo("a").photo("b");
    bool there = true;
    reachable = [&] { return there; };
    auto show = makeEngine(PlayerStyle::photoWall);
    show->start(threeScreens(), 0);
    show->setStyle(PlayerStyle::classic);
    time.advance(0.1);
    ASSERT_TRUE(wallsPutAway());
    const auto putAway = manager->activeSlideshows();

    there = false;
    time.advance(PlayerEngine::stickLookSeconds);
    EXPECT_TRUE(show->isWaitingForBundle());
    EXPECT_FALSE(manager->hasActiveSlideshows());

    there = true;
    time.advance(PlayerEngine::reachRetrySeconds);
    ASSERT_FALSE(show->isWaitingForBundle());
    show->setStyle(PlayerStyle::photoWall);
    EXPECT_TRUE(show->isWallUp());
    ASSERT_EQ(manager->activeSlideshows().size(), 3u);
    for (const auto& [id, slideshow] : manager->activeSlideshows())
        EXPECT_FALSE(putAway.contains(id));
    show->shutDown();
}

// The room never sees the desktop between Classic and a wall: what the screens show stays until
// the new style's windows cover them. The classic windows are kept out of sight for the show's
// return, whose new full-screen windows held the main thread for up to a second each time.
TEST_F(PlayerEngineCollage, BetweenClassicAndAWallTheScreensKeepTheirPictureUntilTheOtherCoversThem)
{
    content.photo("a").photo("b");
    for (const PlayerStyle wall : {PlayerStyle::photoWall, PlayerStyle::memoryTable}) {
        SCOPED_TRACE(std::string(engine::enumText(wall)));
        auto show = makeEngine(PlayerStyle::classic);
        show->start(threeScreens(), 1);
        const auto made = stage->screensMade.size();
        const auto classicWindows = *stage->surfaces;
        ASSERT_EQ(classicWindows.size(), 3u);

        // To the wall: the photo stays in front until the walls have drawn.
        wallsDrawn = false;
        show->setStyle(wall);
        EXPECT_TRUE(show->isWallUp());
        EXPECT_EQ(walls().size(), 3u);
        time.advance(1);
        for (const auto* surface : *stage->surfaces)
            EXPECT_FALSE(surface->away) << "the photo went before the walls covered the screens";
        EXPECT_EQ(shownOnEveryScreen(), (std::vector<std::string>{"b.jpg", "b.jpg", "b.jpg"}));
        wallsDrawn = true;
        time.advance(0.1);
        for (const auto* surface : *stage->surfaces)
            EXPECT_TRUE(surface->away);
        EXPECT_EQ(show->windowCount(), 0u);

        // Back to Classic: the same windows, with the same photo, and the walls stay until they
        // have drawn.
        for (auto* surface : *stage->surfaces)
            surface->drawsAtOnce = false;
        show->setStyle(PlayerStyle::classic);
        EXPECT_EQ(*stage->surfaces, classicWindows);
        EXPECT_EQ(stage->screensMade.size(), made) << "new full-screen windows were opened";
        EXPECT_EQ(shownOnEveryScreen(), (std::vector<std::string>{"b.jpg", "b.jpg", "b.jpg"}));
        EXPECT_FALSE(show->isWallUp());
        time.advance(1);
        EXPECT_EQ(manager->activeSlideshows().size(), 3u) << "the walls went before the photo covered the screens";
        for (auto* surface : *stage->surfaces)
            surface->drawn = true;
        time.advance(0.1);
        EXPECT_TRUE(wallsPutAway()) << "the walls are kept, paused, for the show's return";
        EXPECT_TRUE(show->isHoldTimerRunning());
        const auto putAway = manager->activeSlideshows();

        // The same walls come back, playing, in the style asked: their new windows' first pictures
        // held the main thread for a second and more. Windows that never draw give way all the
        // same, within a few seconds.
        const PlayerStyle other = wall == PlayerStyle::photoWall ? PlayerStyle::memoryTable : PlayerStyle::photoWall;
        wallsDrawn = false;
        show->setStyle(other);
        EXPECT_TRUE(show->isWallUp());
        const auto back = manager->activeSlideshows();
        ASSERT_EQ(back.size(), 3u);
        for (const auto& [id, slideshow] : back) {
            EXPECT_TRUE(putAway.contains(id)) << "a wall was opened afresh";
            EXPECT_FALSE(slideshow.viewModel->isPaused());
            EXPECT_EQ(slideshow.viewModel->collageLayout(),
                      other == PlayerStyle::photoWall ? engine::CollageLayout::flow : engine::CollageLayout::scatter);
        }
        time.advance(3.1);
        for (const auto* surface : *stage->surfaces)
            EXPECT_TRUE(surface->away);
        show->shutDown();
        EXPECT_TRUE(stage->surfaces->empty());
        EXPECT_FALSE(manager->hasActiveSlideshows());
        wallsDrawn = true;
    }
}

// From a wall to Classic nothing moves but what comes: the walls stand still while the classic
// windows come up over them, and the display stays awake throughout, the photo not yet read
// included, so that the walls letting go never gives the display back and takes it again.
TEST_F(PlayerEngineCollage, FromAWallToClassicTheWallsStandStillAndTheDisplayStaysAwakeUntilThePhotoShows)
{
    content.photo("a").photo("b");
    auto& inhibitor = static_cast<platform::FakeDisplaySleepInhibitor&>(platform::DisplaySleepInhibitor::current());
    for (const PlayerStyle wall : wallStyles) {
        SCOPED_TRACE(std::string(engine::enumText(wall)));
        auto show = makeEngine(PlayerStyle::classic);
        show->start(threeScreens(), 1);
        show->setStyle(wall);
        time.advance(0.1);
        ASSERT_TRUE(show->isWallUp());
        for (auto* surface : *stage->surfaces)
            surface->drawsAtOnce = false;
        stills->deferred = true;
        const int inhibitsBefore = inhibitor.inhibitCalls;

        show->setStyle(PlayerStyle::classic);
        ASSERT_EQ(manager->activeSlideshows().size(), 3u);
        for (const auto& [id, slideshow] : manager->activeSlideshows())
            EXPECT_TRUE(slideshow.viewModel->isPaused()) << "a wall moved on while the classic windows came up";
        EXPECT_FALSE(inhibitor.held.empty());
        for (auto* surface : *stage->surfaces)
            surface->drawn = true;
        time.advance(0.1);
        EXPECT_TRUE(wallsPutAway());
        EXPECT_FALSE(inhibitor.held.empty()) << "the display was let sleep while the photo was read";
        stills->answerAll();
        EXPECT_EQ(shownOnEveryScreen(), (std::vector<std::string>{"b.jpg", "b.jpg", "b.jpg"}));
        EXPECT_FALSE(inhibitor.held.empty());
        EXPECT_EQ(inhibitor.inhibitCalls, inhibitsBefore + 1) << "the display was held afresh more than once";

        show->shutDown();
        EXPECT_TRUE(inhibitor.held.empty());
        stills->deferred = false;
    }
}

// Back from a wall, the classic windows show on the photo they were put away with, its hold from
// the start, rather than read and scale it again beside their first pictures; one that had not
// come when the walls came is read then.
TEST_F(PlayerEngineCollage, BackFromAWallTheClassicWindowsShowThePhotoTheyHeldWithoutReadingItAgain)
{
    content.photo("a").photo("b");
    for (const PlayerStyle wall : wallStyles) {
        for (const bool photoCame : {true, false}) {
            SCOPED_TRACE(std::string(engine::enumText(wall)) + (photoCame ? ", photo shown" : ", photo not come"));
            stills->deferred = !photoCame;
            auto show = makeEngine(PlayerStyle::classic);
            show->start(threeScreens(), 1);
            show->setStyle(wall);
            time.advance(0.1);
            stills->deferred = false;
            stills->pending.clear();
            const auto reads = stills->requested.size();

            show->setStyle(PlayerStyle::classic);
            EXPECT_EQ(stills->requested.size(), reads + (photoCame ? 0 : 1));
            EXPECT_EQ(shownOnEveryScreen(), (std::vector<std::string>{"b.jpg", "b.jpg", "b.jpg"}));
            EXPECT_TRUE(show->isHoldTimerRunning());
            time.advance(4.9);
            EXPECT_EQ(show->position(), 1);
            time.advance(0.2);
            EXPECT_EQ(show->position(), 0);
            EXPECT_EQ(shownOnEveryScreen(), (std::vector<std::string>{"a.jpg", "a.jpg", "a.jpg"}));
            show->shutDown();
        }
    }
}
