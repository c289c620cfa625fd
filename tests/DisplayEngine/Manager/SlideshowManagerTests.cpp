/*
 * Follows a slideshow from start to close under its manager, along with the queries others make of
 * the manager meanwhile. A start picks a screen, files a record under a new id, takes the focus
 * and shows a window; closing takes these back and moves the focus on. Between the two, the tests
 * cover pause states shared by linked slideshows, reloading in place, and settings read from the
 * store. Most use the fixture's fake screens, windows, host, analytics and clock. The last group
 * hands a manager to view models it did not start itself, which separates advancing from
 * registration.
 */
#include "ManagerFixture.h"

#include "Platform/KeyValueStore.h"
#include "support/ProcessPlaybackServices.h"
#include "support/ProcessCollageSettings.h"

#include <QGuiApplication>

namespace {

using engine::ControlScope;
using engine::SlideshowManager;
using manager_testing::ManagerTest;

class Lifecycle : public ManagerTest {};

TEST(SlideshowManagerForProgram, TheProgramsManagerIsKeptUntilALaterStartUpMakesAnother)
{
    auto& store = testing_support::processCollageSettings();
    const auto scheduler = platform::Scheduler::currentShared();
    const engine::PlaybackServices playback = testing_support::processPlaybackServices(*scheduler);
    // The result goes straight into a weak pointer, so the test owns nothing and only the
    // program's own hold can keep this manager alive.
    const std::weak_ptr<SlideshowManager> dropped = SlideshowManager::makeForProgram({store, scheduler}, playback);
    EXPECT_FALSE(dropped.expired()) << "kept after its start-up let go of it";

    std::shared_ptr<SlideshowManager> held = SlideshowManager::makeForProgram({store, scheduler}, playback);
    EXPECT_TRUE(dropped.expired()) << "a later start-up's manager takes its place";
    EXPECT_EQ(&held->collageSettings(), &store);
    // From here the manager has two owners, the program and the test. Making another one below
    // takes away the program's, and resetting the test's pointer must then destroy it.
    const std::weak_ptr<SlideshowManager> earlier = held;
    const auto latest = SlideshowManager::makeForProgram({store, scheduler}, playback);
    EXPECT_NE(latest, held);
    EXPECT_FALSE(earlier.expired()) << "still held by the start-up that made it";
    held.reset();
    EXPECT_TRUE(earlier.expired());
}

TEST_F(Lifecycle, EachStartTakesTheNextFreeScreenThenTheMainOne)
{
    screens->setScreens({manager_testing::sideBySide()[0], manager_testing::sideBySide()[1]});
    const auto twoScreens = screens->fakeScreens();
    std::vector<engine::ScreenRef> used;
    // Three starts on two screens: the first two take screens 0 and 1, and the third, finding none
    // free, shares screen 0.
    for (int index = 0; index < 3; ++index) {
        engine::SlideshowManager::StartRequest request;
        request.images = photos(3);
        used.push_back(manager->activeSlideshows().at(manager->startSlideshow(std::move(request))).screen);
    }
    EXPECT_EQ(used[0], twoScreens[0]);
    EXPECT_EQ(used[1], twoScreens[1]);
    EXPECT_EQ(used[2], twoScreens[0]) << "no screen is free: the main screen";
    EXPECT_TRUE(manager->freeScreens().empty());
    EXPECT_EQ(manager->activeSlideshowCount(), 3);
    EXPECT_TRUE(manager->isMultiScreen());
}

TEST_F(Lifecycle, AStartRegistersFocusesAndShowsItsWindow)
{
    engine::SlideshowManager::StartRequest request;
    request.images = {};
    const QUuid id = manager->startSlideshow(std::move(request));
    EXPECT_EQ(manager->focusedSlideshowId(), id);
    EXPECT_TRUE(manager->hasActiveSlideshows());
    EXPECT_TRUE(viewModel(id).images().empty()) << "an empty list still opens a slideshow";
    EXPECT_EQ(windows->logs.at(id)->shown, 1);
    // The host is asked at each start, so changing it between two starts is enough. In kiosk mode
    // the window is raised without being activated and not shown the usual way, yet the slideshow
    // still takes the focus.
    host->kiosk = true;
    const QUuid kioskId = manager->startSlideshow({});
    EXPECT_EQ(windows->logs.at(kioskId)->raisedWithoutActivating, 1);
    EXPECT_EQ(windows->logs.at(kioskId)->shown, 0);
    EXPECT_EQ(manager->focusedSlideshowId(), kioskId);
}

TEST_F(Lifecycle, AnInstalledWindowFactoryMakesTheWindowsOfLaterStarts)
{
    // Built without a window factory, so its first slideshow runs with no window and leaves no
    // entry in the log.
    SlideshowManager headless({testing_support::processCollageSettings(), time.shared(), screens},
                              testing_support::processPlaybackServices(time.scheduler(), host, analytics));
    const QUuid before = headless.startSlideshow({});
    headless.setWindowFactory(windows);
    // A null factory must not undo the one installed just before; the second start still gets its
    // window from it.
    headless.setWindowFactory(nullptr); // ignored
    const QUuid after = headless.startSlideshow({});
    EXPECT_FALSE(windows->logs.count(before));
    ASSERT_TRUE(windows->logs.count(after));
    EXPECT_EQ(windows->logs.at(after)->shown, 1);
    headless.stopAllSlideshows();
    EXPECT_EQ(windows->logs.at(after)->closed, 1);
}

TEST_F(Lifecycle, TheSecondStartAnnouncesTheTipOnceOutsideKioskMode)
{
    struct Case {
        bool kiosk;
        int announcements;
        bool flagWritten;
    };
    for (const Case c : {Case{false, 1, true}, Case{true, 0, false}}) {
        SCOPED_TRACE(c.kiosk ? "kiosk" : "windowed");
        // Clears the stored tip flag of the case before, which would otherwise decide whether this
        // one announces.
        testing_support::resetProcessServices();
        host->kiosk = c.kiosk;
        const auto caseManager = makeManager();
        int announced = 0;
        const auto observation =
            platform::NotificationCenter::shared().observe("SecondSlideshowStarted", [&](const auto&) { ++announced; });
        // The second start makes the announcement and the third must not repeat it. In kiosk mode
        // none is made and the flag stays unwritten, so only the key's presence is tested below.
        for (int index = 0; index < 3; ++index)
            caseManager->startSlideshow({});
        EXPECT_EQ(announced, c.announcements);
        EXPECT_EQ(platform::KeyValueStore::standard()
                      .boolValue(engine::SlideshowGlobalSettings::key("hasShownMultiMonitorTip"))
                      .has_value(),
                  c.flagWritten);
        caseManager->stopAllSlideshows();
        EXPECT_EQ(announced, c.announcements);
    }
}

TEST_F(Lifecycle, TransientSettingsAndStartPausedSetFullScreen)
{
    engine::SlideshowManager::StartRequest request;
    request.images = photos(3);
    request.startPaused = true;
    // The request is passed without a move because it is changed and used again for the second
    // start.
    auto& paused = viewModel(manager->startSlideshow(request));
    EXPECT_TRUE(paused.isFullScreen());
    EXPECT_TRUE(paused.isPaused());
    EXPECT_FALSE(paused.hasSlideTimer());

    engine::SlideshowSettings transient;
    // Both values differ from what a start without its own settings gives: 9 s for the duration,
    // and no full screen where the first slideshow had it.
    transient.defaultDuration = 9;
    transient.alwaysStartFullScreen = false;
    request.startPaused = false;
    request.settings = transient;
    auto& own = viewModel(manager->startSlideshow(request));
    EXPECT_TRUE(own.useTransientSettings());
    EXPECT_EQ(own.slideDuration(), 9);
    EXPECT_FALSE(own.isFullScreen());
    EXPECT_NE(engine::SlideshowSettings::load(platform::KeyValueStore::standard()).defaultDuration, 9) << "transient settings are never saved";
}

TEST_F(Lifecycle, ClosingMovesTheFocusAndFreesTheScreen)
{
    start(photos(3));
    start(photos(3));
    // The id and the screen are copied before closing, since the focus moves and the record goes.
    const QUuid focused = *manager->focusedSlideshowId();
    const engine::ScreenRef screen = manager->activeSlideshows().at(focused).screen;
    manager->closeSlideshow(focused);
    EXPECT_EQ(windows->logs.at(focused)->closed, 1);
    EXPECT_EQ(manager->activeSlideshowCount(), 1);
    ASSERT_TRUE(manager->focusedSlideshowId());
    EXPECT_NE(*manager->focusedSlideshowId(), focused);
    // The two slideshows held screens 0 and 1, and screen 2 was free throughout. Screen 1 coming
    // back as the first free one shows that it was really given up.
    EXPECT_EQ(manager->firstFreeScreen(), screen);
    EXPECT_EQ(analytics->events.back(), "slideshow_ended");

    manager->closeSlideshow(QUuid::createUuid()); // not running: nothing changes
    EXPECT_EQ(manager->activeSlideshowCount(), 1);
    manager->stopFocusedSlideshow();
    EXPECT_FALSE(manager->hasActiveSlideshows());
    EXPECT_FALSE(manager->focusedSlideshowId());
    // Nothing is running any more; the call must accept an empty registry.
    manager->stopAllSlideshows();
}

TEST_F(Lifecycle, ClosingGivesBackEveryPhotoTheSlideshowHeld)
{
    auto& first = start(photos(4));
    start(photos(4));
    // Two linked slideshows of the same files hold one claim between them. It belongs to the
    // first, so closing that one leaves none, although the second still runs.
    ASSERT_EQ(manager->imageClaimTracker().claimedCount(), 1u);
    manager->closeSlideshow(first.id());
    EXPECT_EQ(manager->imageClaimTracker().claimedCount(), 0u);
}

TEST_F(Lifecycle, ALinkedStartTakesThePauseStateOfAnotherSlideshow)
{
    auto& first = start(photos(3));
    manager->togglePlayPause(first);
    ASSERT_TRUE(first.isPaused());
    auto& linked = start(photos(3));
    EXPECT_TRUE(linked.isPaused());
    EXPECT_FALSE(linked.hasSlideTimer());

    engine::SlideshowManager::StartRequest subselection;
    subselection.images = photos(3);
    // A folder subselection is the exception among linked starts: it plays even though the
    // slideshows already running are paused.
    subselection.isFolderSubselection = true;
    EXPECT_FALSE(viewModel(manager->startSlideshow(subselection)).isPaused());

    // One slideshow is still paused after the close below, so the new one starting unpaused is due
    // to the independent scope.
    manager->globalSettings().setControlScope(ControlScope::focusedOnly);
    manager->closeSlideshow(linked.id());
    EXPECT_FALSE(start(photos(3)).isPaused()) << "independent screens start on their own";
}

TEST_F(Lifecycle, ShowingReloadsTheFocusedSlideshowInPlace)
{
    engine::SlideshowManager::StartRequest request;
    request.images = photos(2);
    const QUuid first = manager->showSlideshow(request);
    EXPECT_EQ(manager->activeSlideshowCount(), 1) << "nothing focused: a new slideshow";
    auto& other = start(photos(3));
    manager->togglePlayPause(other); // linked: both pause
    request.images = photos(5, "/other/photo");
    // The request asks for a running slideshow, but in linked scope the reloaded one keeps the
    // pause it shares with the others.
    request.startPaused = false;
    EXPECT_EQ(manager->showSlideshow(request), other.id());
    EXPECT_EQ(manager->activeSlideshowCount(), 2);
    EXPECT_EQ(other.images().size(), 5u);
    EXPECT_TRUE(other.isPaused()) << "linked: keeps its pause state";
    EXPECT_EQ(windows->logs.at(other.id())->raisedAndActivated, 1);

    // Toggled on the view model directly, so the manager does not pass the change on and the two
    // linked slideshows disagree. The reload below has to bring them together again, timer
    // included.
    viewModel(first).togglePause();
    ASSERT_FALSE(viewModel(first).isPaused());
    manager->showSlideshow(request); // the reloaded slideshow's pause state reaches the others
    EXPECT_TRUE(viewModel(first).isPaused());
    EXPECT_FALSE(viewModel(first).hasSlideTimer());
}

TEST_F(Lifecycle, ReturnToSelectionReloadsInPlaceAndReportsProperties)
{
    engine::SlideshowManager::StartRequest request;
    request.images = photos(2, "/sub/photo");
    request.isFolderSubselection = true;
    // Both originals are given with different sizes, 4 and 6, so the number of photos afterwards
    // tells which one was restored.
    request.originalMainSelection = photos(4);
    request.originalMainFolder = photos(6, "/folder/photo");
    request.startPaused = true;
    auto& slideshow = viewModel(manager->startSlideshow(request));
    manager->returnToSelection(slideshow);
    EXPECT_EQ(slideshow.images().size(), 6u) << "the saved source is the whole folder";
    EXPECT_TRUE(slideshow.isPaused());
    EXPECT_FALSE(slideshow.isFolderSubselection());
    ASSERT_EQ(analytics->propertyReports.size(), 1u);
    EXPECT_EQ(analytics->propertyReports[0], (nlohmann::json{{"action", "slideshow"}, {"option", "return_to_selection"}}));

    manager->returnToSelection(slideshow); // both lists were handed over: nothing to return to
    EXPECT_EQ(slideshow.images().size(), 6u);
    EXPECT_EQ(analytics->propertyReports.size(), 1u);
}

TEST_F(Lifecycle, FocusAndScreenQueries)
{
    auto& left = start(photos(2));
    auto& middle = start(photos(2));
    manager->focusSlideshow(left.id());
    EXPECT_EQ(manager->focusedSlideshow()->id, left.id());
    // An id that is not running must leave the focus where it is instead of clearing it.
    manager->focusSlideshow(QUuid::createUuid());
    EXPECT_EQ(manager->focusedSlideshowId(), left.id());
    EXPECT_EQ(manager->slideshow(screens->fakeScreens()[1])->id, middle.id());
    // A handle made anew for the same connector names the same screen.
    const auto sameConnector = std::make_shared<engine::FakeScreenHandle>("DP-2", QRect(0, 0, 10, 10));
    EXPECT_EQ(manager->slideshow(sameConnector)->id, middle.id());
    EXPECT_EQ(manager->freeScreens().size(), 1u);
    EXPECT_EQ(manager->firstFreeScreen(), screens->fakeScreens()[2]);
}

// The store is changed behind the manager's back, and each query must see it, so the answer cannot
// come from a value cached at start. A number is not a bool: 0 counts as not set and leaves
// avoidance on.
TEST_F(Lifecycle, DuplicateAvoidanceFollowsAStoredBoolOnly)
{
    auto& store = platform::KeyValueStore::standard();
    const auto key = engine::SlideshowGlobalSettings::key("duplicateAvoidance");
    store.removeValue(key);
    EXPECT_TRUE(manager->isDuplicateAvoidanceEnabled());
    store.setValue(key, 0);
    EXPECT_TRUE(manager->isDuplicateAvoidanceEnabled());
    store.setValue(key, false);
    EXPECT_FALSE(manager->isDuplicateAvoidanceEnabled());
}

TEST_F(Lifecycle, DuplicateAvoidanceFlagDefaultsToOn)
{
    auto& defaults = platform::KeyValueStore::standard();
    EXPECT_TRUE(manager->isDuplicateAvoidanceEnabled());
    // The key is spelled out here instead of built by the helper, which fixes the name under which
    // users' choices are stored. Text is ignored like any other value that is not a bool.
    defaults.setValue("slideshow.globalSettings.duplicateAvoidance", "no");
    EXPECT_TRUE(manager->isDuplicateAvoidanceEnabled());
    defaults.setValue("slideshow.globalSettings.duplicateAvoidance", false);
    EXPECT_FALSE(manager->isDuplicateAvoidanceEnabled());
}

// What a view model asks of the manager it was handed is answered from the manager's records
// and its stored settings: the live screen a record names, how many run, whether to avoid
// the photos other screens show.
TEST_F(Lifecycle, AViewModelsHandleAnswersFromTheRecordsAndTheStoredSettings)
{
    auto& started = start(photos(2));
    // Copied because the record is replaced further down, after which the reference to the view
    // model may no longer be valid.
    const QUuid startedId = started.id();
    engine::SlideshowRouting& handle = *started.manager();
    EXPECT_EQ(&handle, manager.get());
    EXPECT_EQ(handle.screen(startedId), nullptr) << "a fake screen is none of the application's";
    EXPECT_EQ(handle.activeSlideshowCount(), 1);

    auto shown = testing_support::makeViewModel();
    shown->setManager(manager.get());
    std::map<QUuid, engine::ManagedSlideshow> records;
    records[shown->id()] = {shown->id(), shown, nullptr,
                            std::make_shared<engine::LiveScreenHandle>(QGuiApplication::primaryScreen()),
                            time.clock().now()};
    // A record with no screen at all: the lookup must give null for it, just as for an id without
    // a record.
    const QUuid unplaced = QUuid::createUuid();
    records[unplaced] = {unplaced, testing_support::makeViewModel(platform::Scheduler::current(), unplaced), nullptr, nullptr,
                         time.clock().now()};
    // Replaces the whole registry, which drops the slideshow started above; the count of two
    // covers only the handmade records.
    manager->setActiveSlideshows(records);
    EXPECT_EQ(handle.screen(shown->id()), QGuiApplication::primaryScreen());
    EXPECT_EQ(handle.screen(unplaced), nullptr);
    EXPECT_EQ(handle.screen(startedId), nullptr) << "no longer running";
    EXPECT_EQ(handle.activeSlideshowCount(), 2);

    EXPECT_TRUE(handle.avoidsDuplicates());
    // Goes through the settings object, whose setter saves to the store that the handle's answer
    // is read from.
    manager->globalSettings().setDuplicateAvoidance(false);
    EXPECT_FALSE(handle.avoidsDuplicates());
    manager->setActiveSlideshows({});
}

} // namespace

namespace {

// Starts a view model that knows the manager but has no record in it. The caller must keep the
// returned pointer, and the manager must outlive the view model, which is given only its address;
// the tests therefore declare the manager first.
std::shared_ptr<engine::SlideshowViewModel> startedOn(engine::SlideshowManager& manager, int count)
{
    auto viewModel = testing_support::makeViewModel();
    viewModel->setManager(&manager);
    engine::SlideshowViewModel::StartRequest request;
    for (int index = 0; index < count; ++index)
        request.images.emplace_back(testing_support::freshItemId(), "/m/photo" + std::to_string(index) + ".jpg");
    request.sortMode = engine::SortMode::sequential;
    viewModel->loadAndStart(request);
    return viewModel;
}

TEST(SlideshowManager, EachScreensTimerTickAdvancesThatScreen)
{
    testing_support::FakeTime time;
    engine::SlideshowManager manager({testing_support::processCollageSettings(), time.shared()},
                                     testing_support::processPlaybackServices(time.scheduler()));
    auto first = startedOn(manager, 4);
    // The second slideshow starts 2 s later, so with an interval of 5 s the ticks fall at 5 s for
    // the first and 7 s for the second. At 7 s the second skips index 1, which the first is
    // showing, and goes from 0 to 2.
    time.advance(2);
    auto second = startedOn(manager, 4);
    time.advance(3);
    EXPECT_EQ(first->currentIndex(), 1);
    EXPECT_EQ(second->currentIndex(), 0);
    time.advance(2);
    EXPECT_EQ(second->currentIndex(), 2) << "photo 1 is on the first screen";
    EXPECT_EQ(first->imagesViewedInSession(), 1);
}

TEST(SlideshowManager, StepCommandsMoveTheSender)
{
    testing_support::FakeTime time;
    engine::SlideshowManager manager({testing_support::processCollageSettings(), time.shared()},
                                     testing_support::processPlaybackServices(time.scheduler()));
    auto viewModel = startedOn(manager, 3);
    manager.nextImage(*viewModel);
    EXPECT_EQ(viewModel->currentIndex(), 1);
    manager.previousImage(*viewModel);
    EXPECT_EQ(viewModel->currentIndex(), 0);
    // One step forward and one back count as a single photo viewed: going back adds nothing.
    EXPECT_EQ(viewModel->imagesViewedInSession(), 1);
}

TEST(SlideshowManager, TheRegistryAnnouncesChanges)
{
    engine::SlideshowManager manager({testing_support::processCollageSettings(), platform::Scheduler::currentShared()},
                                     testing_support::processPlaybackServices(platform::Scheduler::current()));
    int changes = 0;
    QObject::connect(&manager, &engine::SlideshowManager::activeSlideshowsChanged, [&] { ++changes; });
    const QUuid id = QUuid::createUuid();
    // The record has no view model, window or screen. Replacing the registry must work with such a
    // bare record and send one signal for the whole call.
    manager.setActiveSlideshows({{id, engine::ManagedSlideshow{id, nullptr, nullptr, nullptr, {}}}});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(manager.activeSlideshows().count(id), 1u);
}

} // namespace
