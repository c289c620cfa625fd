/*
 * Drives the playback controller, the wall's key monitor and the manager-backed engine. The
 * controller tests use recording doubles for the engine and the holding windows, so each checks
 * which calls were made and in what order as well as the state that results. A plan built from a
 * ShellConfig goes into the controller, which either puts up holding windows or sends a wall
 * request to the engine, and the expectations read both ends. The last test runs the adapter
 * against a real SlideshowManager instead. All the screen expectations rest on three offscreen
 * screens set up before the tests run.
 */
#include "ModelTestSupport.h"
#include "RecordingWall.h"

#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Core/BrandOverlayFile.h"
#include "DisplayEngine/Core/SlideshowSettings.h"
#include "DisplayEngine/Manager/KioskWall.h"
#include "DisplayEngine/Manager/SlideshowGlobalSettings.h"
#include "DisplayEngine/Manager/SlideshowManager.h"
#include "Orvella/Model/Wall/ManagerWallEngine.h"
#include "Orvella/Model/Wall/PlaybackController.h"
#include "Orvella/Model/Wall/WallKeyMonitor.h"
#include "Platform/DisplaySleepInhibitor.h"
#include "Platform/KeyValueStore.h"
#include "Platform/Tasks.h"
#include "support/ProcessPlaybackServices.h"
#include "support/TestItemIds.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

#include "Orvella/ThreeScreens.h"

using testing_support::newItem;


using namespace orvella;
using model_testing::RecordingHoldingFactory;
using model_testing::RecordingWallEngine;

namespace {

// Set at namespace scope so that it runs during static initialisation, ahead of the test bodies.
// The expectations below count on three screens named A, B and C.
const bool threeScreens = orvella_testing::useThreeOffscreenScreens("orvella-model");

// Each test gets a fresh controller with its own recorders and storage folder, so call lists and
// counts start empty. The recorders are shared pointers because the controller holds them while
// the test reads them.
class PlaybackControllerTest : public ::testing::Test {
protected:
    // A destructor body runs before the members are destroyed, so the temporary folder still
    // exists while pending writes finish.
    ~PlaybackControllerTest() override
    {
        // The overlay's file is written on the lane; not into the next test's folder.
        platform::ThreadTaskQueue::fileWrites().waitForWorkers();
        // The reset comes after the wait, so no write of this test is still running when the
        // overlay state is cleared.
        engine::BrandOverlayFile::reset();
    }
    std::vector<engine::ImageItem> items() const { return {newItem("/p/a.jpg"), newItem("/p/b.jpg")}; }
    // Only the preset and the screen choice vary. Ordering by name is fixed here, and it is what a
    // later test sees as SortMode::sequential.
    EnginePlan plan(const std::string& preset, bool everyScreen) const
    {
        auto config = ShellConfig::defaults(BrandProfile{});
        config.presetId = preset;
        config.useEveryScreen = everyScreen;
        config.order = PhotoOrder::byName;
        return EnginePlan(config, BrandProfile{});
    }

    // Declared first, so it is built before the controller asks it for the engine storage and is
    // destroyed after everything that uses the folder.
    model_testing::StorageFixture storage;
    std::shared_ptr<RecordingHoldingFactory> factory = std::make_shared<RecordingHoldingFactory>();
    std::shared_ptr<RecordingWallEngine> engine = std::make_shared<RecordingWallEngine>();
    // Shared with the controller, so a test can ask which overlay is in force without relying on
    // the file.
    std::shared_ptr<engine::BrandOverlayChoice> chosenOverlay = std::make_shared<engine::BrandOverlayChoice>();
    const BrandProfile brand;
    PlaybackController controller{engine,
                                  factory,
                                  brand,
                                  platform::DisplaySleepInhibitor::current(),
                                  "Orvella is showing photos",
                                  storage.engineStorage(),
                                  chosenOverlay};
};

// The plan asks for one screen, yet with no items all three get a holding window.
TEST_F(PlaybackControllerTest, NoItemsHoldsOnEveryScreenWhateverThePlan)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 3);
    std::vector<std::pair<int, WallState>> published;
    // Both values are read inside the handler, so the single {3, holding} entry shows that count
    // and state are already set when the signal goes out, and that it goes out once.
    QObject::connect(&controller, &PlaybackController::stateChanged,
                     [&] { published.emplace_back(controller.screensInUse(), controller.state()); });
    controller.start(plan("classic", false), {}, {});
    EXPECT_EQ(controller.state(), WallState::holding);
    EXPECT_EQ(controller.screensInUse(), 3);
    EXPECT_EQ(published, (std::vector<std::pair<int, WallState>>{{3, WallState::holding}}));
    EXPECT_EQ(factory->made, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(factory->pointerHidden, 1);
    EXPECT_TRUE(engine->calls.empty()) << "holding does not touch the engine";
    // The cast is unchecked, so the inhibitor in place must be the fake one.
    auto& inhibitor = static_cast<platform::FakeDisplaySleepInhibitor&>(platform::DisplaySleepInhibitor::current());
    EXPECT_EQ(inhibitor.held.size(), 1u) << "the display stays awake under the waiting screens";

    controller.refresh();
    EXPECT_EQ(controller.state(), WallState::holding);
    controller.showHolding();
    EXPECT_EQ(inhibitor.held.size(), 1u) << "waiting screens shown again hold the display once";
    controller.stop();
    EXPECT_EQ(controller.state(), WallState::stopped);
    EXPECT_EQ(controller.screensInUse(), 0);
    // Six closings for two sets of three windows: showing the holding screens again replaces the
    // first set, and stopping closes the second.
    EXPECT_EQ(factory->closed, (std::vector<std::string>{"A", "B", "C", "A", "B", "C"}));
    EXPECT_TRUE(inhibitor.held.empty());
}

TEST_F(PlaybackControllerTest, StartClosesHoldingWritesSettingsStopsThenOpensOnePerScreen)
{
    controller.showHolding();
    controller.start(plan("photo-wall", true), items(), {});
    EXPECT_EQ(factory->closed.size(), 3u) << "holding windows close before the engine is touched";
    // The settings go in once and the old slideshows stop once, before any screen starts. The
    // collage layout follows each start because it is applied screen by screen.
    EXPECT_EQ(engine->calls, (std::vector<std::string>{"settings avoid", "stopAll", "start A", "collage flow",
                                                       "start B", "collage flow", "start C", "collage flow"}));
    EXPECT_EQ(engine->lastItemCount, 2u);
    EXPECT_EQ(engine->lastSortMode, engine::SortMode::sequential);
    EXPECT_EQ(controller.state(), WallState::playing);
    EXPECT_EQ(controller.screensInUse(), 3);
    EXPECT_EQ(factory->pointerHidden, 2) << "the pointer hides over the slideshows as over the waiting screens";

    // Cleared so that the next list holds only the second start. The classic preset on one screen
    // gives a single start on the primary screen and no collage call.
    engine->calls.clear();
    controller.start(plan("classic", false), items(), {});
    EXPECT_EQ(engine->calls,
              (std::vector<std::string>{"settings avoid", "stopAll", "start " + QGuiApplication::primaryScreen()->name().toStdString()}));
    EXPECT_EQ(controller.screensInUse(), 1);

    // Stands for slideshows that closed without the controller being told. It notices only when
    // refresh asks the engine.
    engine->open = 0;
    controller.refresh();
    EXPECT_EQ(controller.state(), WallState::stopped);
    EXPECT_EQ(controller.screensInUse(), 0);
}

TEST_F(PlaybackControllerTest, AStartThatOpensNothingLeavesTheWallDown)
{
    // One letter for each screen name, so every start fails and the controller must not report
    // that it is playing.
    engine->screensThatFail = "ABC";
    controller.start(plan("memory-table", true), items(), {});
    EXPECT_EQ(controller.state(), WallState::stopped);
    EXPECT_EQ(controller.screensInUse(), 0);
}

TEST_F(PlaybackControllerTest, BrandingShowsOnTheNextHoldingOnly)
{
    controller.showHolding();
    CustomerBranding branding;
    branding.displayName = "Rowan";
    // Windows already up keep the empty branding. The new name and logo are handed over when
    // showHolding next builds windows, and the count stays at 3, not 6, because the old ones are
    // replaced.
    controller.setBranding(branding, QImage(40, 40, QImage::Format_ARGB32));
    EXPECT_EQ(factory->lastBranding, CustomerBranding{});
    controller.showHolding();
    EXPECT_EQ(factory->lastBranding, branding);
    EXPECT_TRUE(factory->lastLogo);
    EXPECT_EQ(controller.holdingWindowCount(), 3u);
}

TEST_F(PlaybackControllerTest, ThePlanGoesToTheWallAsAValueOverTheSavedSettings)
{
    // The saved values are chosen to clash with what the wall needs, no transition and image info
    // on, so the checks on settingsFor can tell an override from a value passed through.
    auto stored = engine::SlideshowSettings::load(platform::KeyValueStore::standard());
    stored.transitionStyle = engine::TransitionStyle::none;
    stored.showImageInfo = true;
    stored.save(platform::KeyValueStore::standard());
    engine::BrandOverlaySettings overlay;
    overlay.enabled = true;
    overlay.imagePath = "/storage/branding/logo.png";

    auto config = ShellConfig::defaults(BrandProfile{});
    config.presetId = "memory-table";
    config.photoSeconds = 12;
    config.order = PhotoOrder::chronological;
    config.preventSamePhotoOnTwoScreens = false;
    controller.start(EnginePlan(config, BrandProfile{}), items(), overlay);

    EXPECT_EQ(engine->calls.front(), "settings allow");
    const auto& request = engine->lastRequest;
    EXPECT_EQ(request.settings, stored) << "over the saved settings";
    EXPECT_EQ(engine::SlideshowSettings::load(platform::KeyValueStore::standard()), stored) << "which stay as they were";
    EXPECT_EQ(request.mode, engine::SlideshowDisplayMode::collage);
    EXPECT_EQ(request.layout, engine::CollageLayout::scatter);
    EXPECT_EQ(request.photoSeconds, 12);
    EXPECT_FALSE(request.cycleTiles);
    EXPECT_EQ(request.screens.size(), 3u);

    const auto settings = engine::KioskWall::settingsFor(request);
    EXPECT_EQ(settings.defaultDuration, 12);
    EXPECT_EQ(settings.transitionDuration, 0.25);
    // A saved style of none becomes a cross-fade when the plan has a transition time. Below, a
    // saved slide is kept at 1 second, and 0 seconds gives none whatever was saved.
    EXPECT_EQ(settings.transitionStyle, engine::TransitionStyle::crossFade);
    EXPECT_FALSE(settings.showImageInfo);
    EXPECT_FALSE(settings.showProgress);
    EXPECT_TRUE(settings.autoAdvance);
    EXPECT_TRUE(settings.alwaysStartFullScreen);
    EXPECT_EQ(settings.secondarySlideshowSortMode, engine::SortMode::creationDate);
    EXPECT_EQ(engine::BrandOverlayFile::load(storage.engineStorage()).imagePath, overlay.imagePath);

    stored.transitionStyle = engine::TransitionStyle::slide;
    stored.save(platform::KeyValueStore::standard());
    config.transitionSeconds = 1;
    controller.start(EnginePlan(config, BrandProfile{}), items(), overlay);
    EXPECT_EQ(engine::KioskWall::settingsFor(engine->lastRequest).transitionStyle, engine::TransitionStyle::slide);
    config.transitionSeconds = 0;
    controller.start(EnginePlan(config, BrandProfile{}), items(), overlay);
    EXPECT_EQ(engine::KioskWall::settingsFor(engine->lastRequest).transitionStyle, engine::TransitionStyle::none);
}

TEST_F(PlaybackControllerTest, AFailedOverlayWriteNeverLeavesTheOldLogoShowing)
{
    engine::BrandOverlaySettings old;
    old.enabled = true;
    old.imagePath = "/storage/branding/old.png";
    ASSERT_TRUE(engine::BrandOverlayFile::save(storage.engineStorage(), old));
    // The old file has to be on disk before it is removed, or the queued write could land after
    // the directory has taken its place.
    platform::ThreadTaskQueue::fileWrites().waitForWorkers();
    const auto file = engine::BrandOverlayFile::fileURL(storage.engineStorage());
    std::filesystem::remove(file);
    // A directory with something in it now has the file's name, so the controller's write cannot
    // replace it.
    std::filesystem::create_directories(file / "in-the-way");

    engine::BrandOverlaySettings removed;
    controller.start(EnginePlan(ShellConfig::defaults(BrandProfile{}), BrandProfile{}), items(), removed);
    // Read through the shared choice, which must report the removal even though the file could not
    // be written.
    EXPECT_FALSE(chosenOverlay->load(storage.engineStorage()).enabled);
    EXPECT_EQ(chosenOverlay->load(storage.engineStorage()).imagePath, std::nullopt);
}

TEST(WallKeyMonitorTest, AClaimedKeyIsSwallowedAndTheControlWindowComesForward)
{
    QWindow wall;
    wall.show();

    WallKeyMonitor monitor(*qApp);
    int shown = 0;
    monitor.setShowControlWindow([&] { ++shown; });
    int asked = 0;
    monitor.install([&](int key) {
        ++asked;
        return key == Qt::Key_Escape;
    });
    // This predicate would claim every key. Had it taken over, the A key below would leave asked
    // at 1 and raise shown to 2.
    monitor.install([](int) { return true; });

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(QCoreApplication::sendEvent(&wall, &escape)) << "swallowed";
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(shown, 1) << "brought forward";

    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(&wall, &other);
    EXPECT_EQ(asked, 2) << "a second install adds no watcher";
    EXPECT_EQ(shown, 1) << "a key the predicate leaves goes on untouched";
}

} // namespace

namespace {

TEST(ManagerWallEngineTest, StartsTheKioskWallOnTheManagersOwnScreens)
{
    model_testing::StorageFixture storage;
    engine::CollageSlideshowSettingsStore collage{platform::KeyValueStore::standardShared()};
    engine::SlideshowManager manager({collage, platform::Scheduler::currentShared()},
                                     testing_support::processPlaybackServices(platform::Scheduler::current()));
    ManagerWallEngine wall(manager);

    auto config = ShellConfig::defaults(BrandProfile{});
    config.preventSamePhotoOnTwoScreens = false;
    std::vector<engine::ScreenRef> screens;
    // These handles are made by the test, not taken from the manager. The lookup by the manager's
    // own screens further down succeeds only if the wall matched the two.
    for (QScreen* screen : QGuiApplication::screens())
        screens.push_back(std::make_shared<engine::LiveScreenHandle>(screen));
    const std::vector<engine::ImageItem> items{newItem("/p/a.jpg"), newItem("/p/b.jpg")};
    EXPECT_EQ(wall.start(EnginePlan(config, BrandProfile{}).wallRequest(items, {}, screens)), 3);
    EXPECT_EQ(manager.globalSettings().controlScope(), engine::ControlScope::all);
    EXPECT_FALSE(manager.globalSettings().duplicateAvoidance());
    EXPECT_TRUE(manager.globalSettings().hasShownMultiMonitorTip());
    for (const auto& screen : manager.screens().screens())
        EXPECT_TRUE(manager.slideshow(screen)) << screen->name().toStdString() << " known again";
    EXPECT_EQ(wall.activeSlideshowCount(), 3);
    wall.stopAllSlideshows();
    EXPECT_EQ(wall.activeSlideshowCount(), 0);
}

} // namespace
