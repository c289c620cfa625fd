/*
 * Runs slideshow sessions through SlideshowViewModel and checks what starting, removing,
 * restarting and ending do to its state, to the stored settings and to the recorded analytics
 * events. A test usually stores settings first, then makes the view model, hands it a StartRequest
 * through loadAndStart and looks at the result. Settings live in the process-wide
 * KeyValueStore::standard(), which the view models of a test share, so the order of the steps
 * matters. The clock and scheduler come from the fixture, which lets a test pass a minute at once
 * and count what is still pending.
 */
#include "PlaybackFixture.h"

#include "DisplayEngine/Core/CollageSlideshowSettings.h"
#include "Platform/KeyValueStore.h"
#include "support/TestItemIds.h"

#include <QGuiApplication>

using testing_support::newItem;

using engine::SlideshowViewModel;
using engine::SortMode;
using playback_testing::PlaybackTest;

namespace {

class Session : public PlaybackTest {};

TEST_F(Session, ANewViewModelFollowsTheStoredSettingsAndTheHost)
{
    EXPECT_TRUE(makeViewModel()->showControls());
    EXPECT_EQ(makeViewModel()->slideDuration(), 5.0);
    // The two view models above show the defaults. Host and store are changed before the next one
    // is made, because it is expected to start out with these values without a call to
    // loadAndStart.
    host->kiosk = true;
    storedSettings([](auto& settings) { settings.defaultDuration = 8; });
    engine::CollageSlideshowSettings collage;
    collage.defaultLayout = engine::CollageLayout::scatter;
    collage.flowOrientation = engine::FlowOrientation::horizontal;
    collage.save(platform::KeyValueStore::standard());
    auto viewModel = makeViewModel();
    EXPECT_FALSE(viewModel->showControls());
    EXPECT_EQ(viewModel->slideDuration(), 8.0);
    EXPECT_EQ(viewModel->collageLayout(), engine::CollageLayout::scatter);
    EXPECT_EQ(viewModel->flowOrientation(), engine::FlowOrientation::horizontal);
    // Writes default collage settings back, so the scatter layout does not stay in the shared
    // store.
    engine::CollageSlideshowSettings{}.save(platform::KeyValueStore::standard());
}

// Covers both sides of the flag: while it is set, 9 seconds take effect but the store gets no
// slideshowSettings entry; once it is cleared, the same settings object passed again is written.
TEST_F(Session, TransientSettingsAreNeverSavedButStillSetTheInterval)
{
    auto viewModel = makeViewModel();
    viewModel->setUseTransientSettings(true);
    auto settings = viewModel->settings();
    settings.defaultDuration = 9;
    viewModel->setSettings(settings);
    EXPECT_EQ(viewModel->slideDuration(), 9.0);
    EXPECT_FALSE(platform::KeyValueStore::standard().value("slideshowSettings"));

    viewModel->setUseTransientSettings(false);
    viewModel->setSettings(settings);
    EXPECT_EQ(engine::SlideshowSettings::load(platform::KeyValueStore::standard()).defaultDuration, 9.0);
}

// A default request has no images. It must leave no trace: no timer, no hold on sleep, no
// analytics event and no counted start.
TEST_F(Session, AnEmptyListStartsNothing)
{
    auto viewModel = makeViewModel();
    viewModel->loadAndStart({});
    EXPECT_FALSE(viewModel->isActive());
    EXPECT_FALSE(viewModel->hasSlideTimer());
    EXPECT_FALSE(viewModel->powerManagement().isPreventingSleep());
    EXPECT_TRUE(analytics->events.empty());
    EXPECT_EQ(preferences->started, 0);
}

TEST_F(Session, StartModes)
{
    struct Case {
        const char* name;
        bool startPaused;
        bool autoAdvance;
        bool alwaysStartFullScreen;
        bool expectsTimer;
        bool expectsAssertion;
        bool expectsFullScreen;
    };
    // Pausing wins over auto-advance, so the second row has neither timer nor sleep hold. Without
    // auto-advance there is no timer either, yet sleep is still prevented. Full screen follows the
    // stored setting in all three rows.
    const Case cases[] = {
        {"playing", false, true, false, true, true, false},
        {"paused", true, true, false, false, false, true},
        {"no auto-advance", false, false, true, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storedSettings([&](auto& settings) {
            settings.autoAdvance = c.autoAdvance;
            settings.alwaysStartFullScreen = c.alwaysStartFullScreen;
        });
        auto viewModel = makeViewModel();
        SlideshowViewModel::StartRequest request;
        request.images = photos(3);
        request.startPaused = c.startPaused;
        viewModel->loadAndStart(request);
        EXPECT_TRUE(viewModel->isActive());
        EXPECT_EQ(viewModel->isPaused(), c.startPaused);
        EXPECT_EQ(viewModel->hasSlideTimer(), c.expectsTimer);
        EXPECT_EQ(viewModel->powerManagement().isPreventingSleep(), c.expectsAssertion);
        EXPECT_EQ(viewModel->isFullScreen(), c.expectsFullScreen);
        EXPECT_TRUE(viewModel->slideshowStartTime().has_value());
    }
}

// Numbers follow the natural path order even though the play order is random: photo1 gets 1,
// Photo2 gets 2 and photo10 gets 3, replacing the 77 set beforehand. The file names serve as keys,
// so the check does not depend on how the list was shuffled.
TEST_F(Session, TheStartNumbersItemsInPathOrderAndPicksTheStartItem)
{
    std::vector<engine::ImageItem> items{newItem("/p/photo10.jpg"), newItem("/p/Photo2.jpg"),
                                         newItem("/p/photo1.jpg")};
    for (auto& item : items)
        item.originalIndex = 77;
    auto viewModel = makeViewModel();
    SlideshowViewModel::StartRequest request;
    request.images = items;
    request.sortMode = SortMode::random;
    request.startItem = items[1];
    viewModel->loadAndStart(request);
    std::map<std::string, std::int64_t> numbers;
    for (const auto& item : viewModel->images())
        numbers[item.url.filename().string()] = item.originalIndex;
    EXPECT_EQ(numbers, (std::map<std::string, std::int64_t>{{"photo1.jpg", 1}, {"Photo2.jpg", 2}, {"photo10.jpg", 3}}));
    EXPECT_EQ(viewModel->currentItem()->id, items[1].id);
    EXPECT_EQ(viewModel->primaryImage(), items[1]);
    EXPECT_TRUE(viewModel->tagCollectionIndices().empty());

    auto unknownStart = makeViewModel();
    // A start item that is not in the list falls back to index 0.
    request.startItem = newItem("/p/elsewhere.jpg");
    request.sortMode = SortMode::sequential;
    unknownStart->loadAndStart(request);
    EXPECT_EQ(unknownStart->currentIndex(), 0);
}

// The selection holds 2 photos and the folder 6. With no choice stored the folder plays, yet
// image_count still reports the 2 selected photos. The second view model is made after
// selectedSubset is stored and plays just those 2.
TEST_F(Session, TheWholeFolderPlaysWhenTheSettingsAskForIt)
{
    const auto folder = photos(6);
    SlideshowViewModel::StartRequest request;
    request.images = {folder[1], folder[4]};
    request.folderImages = folder;
    request.sortMode = SortMode::sequential;

    auto wholeFolder = makeViewModel();
    wholeFolder->loadAndStart(request);
    EXPECT_EQ(wholeFolder->images().size(), 6u);
    const auto started = analytics->named("slideshow_started");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].properties["image_count"], 2);
    EXPECT_EQ(started[0].properties["folder_image_count"], 6);
    EXPECT_EQ(started[0].properties["image_source"], "Entire Folder");

    storedSettings([](auto& settings) { settings.imageSource = engine::SlideshowImageSource::selectedSubset; });
    auto selection = makeViewModel();
    selection->loadAndStart(request);
    EXPECT_EQ(selection->images().size(), 2u);
}

// The request lists c, a, b, and the numbers looked up by item id must be 3, 1 and 2. An item
// without a number makes at() throw, which fails the test.
TEST_F(Session, ATagSlideshowNumbersItsItemsInPathOrder)
{
    auto viewModel = makeViewModel();
    SlideshowViewModel::StartRequest request;
    request.images = {newItem("/t/c.jpg"), newItem("/t/a.jpg"), newItem("/t/b.jpg")};
    request.tag = engine::Tag{QUuid::createUuid(), "Garden", "#00ff00", false, {}, {}};
    viewModel->loadAndStart(request);
    for (const auto& item : viewModel->images()) {
        const auto expected = item.url.filename() == "a.jpg" ? 1 : item.url.filename() == "b.jpg" ? 2 : 3;
        EXPECT_EQ(viewModel->tagCollectionIndices().at(item.id), expected);
    }
    EXPECT_EQ(analytics->named("slideshow_started")[0].properties["tag_name"], "Garden");
}

// The transient run has to come first: it must leave the stored actualSize alone, and the saved
// run then replaces it with fitToScreen both in its own settings and in the store.
TEST_F(Session, TheStartResetsScalingUnlessTheSettingsAreTransient)
{
    storedSettings([](auto& settings) { settings.imageScaling = engine::ImageScalingMode::actualSize; });
    auto transient = makeViewModel();
    transient->setUseTransientSettings(true);
    transient->loadAndStart(requestFor(photos(2)));
    EXPECT_EQ(engine::SlideshowSettings::load(platform::KeyValueStore::standard()).imageScaling, engine::ImageScalingMode::actualSize);

    auto saved = makeViewModel();
    saved->loadAndStart(requestFor(photos(2)));
    EXPECT_EQ(saved->settings().imageScaling, engine::ImageScalingMode::fitToScreen);
    EXPECT_EQ(engine::SlideshowSettings::load(platform::KeyValueStore::standard()).imageScaling, engine::ImageScalingMode::fitToScreen);
}

TEST_F(Session, StartedEventProperties)
{
    auto viewModel = makeViewModel();
    SlideshowViewModel::StartRequest request;
    request.images = photos(4);
    request.sortMode = SortMode::modifiedDate;
    request.startPaused = true;
    viewModel->loadAndStart(request);
    const auto started = analytics->named("slideshow_started");
    ASSERT_EQ(started.size(), 1u);
    // Every inner pair begins with a string, so nlohmann builds an object from the list. Comparing
    // it whole also catches a property that is added or dropped.
    const nlohmann::json expected = {
        {"image_count", 4},
        {"folder_image_count", 0},
        {"sort_mode", "By Modified Date"},
        {"started_paused", true},
        {"is_tag_based", false},
        {"tag_name", nullptr},
        {"slide_duration", 5.0},
        {"image_source", "Entire Folder"},
        {"monitor_index", -1}, // the manager holds no record of this slideshow
        {"is_primary_monitor", false},
        {"total_monitors", QGuiApplication::screens().size()},
        {"active_slideshow_count", 0},
    };
    EXPECT_EQ(started[0].properties, expected);
    EXPECT_EQ(preferences->started, 1);
}

// The record is keyed by the view model's id, so it is entered after the view model is made and
// before the start sends the event. The unmanaged view model does not report the manager's count
// of 2: it gives no monitor and a count of 1.
TEST_F(Session, PositionPropertiesComeFromTheManagersRecord)
{
    auto viewModel = makeViewModel();
    // The manager's record of this slideshow, on the main screen, and of one more.
    manager.screens[viewModel->id()] = QGuiApplication::primaryScreen();
    manager.slideshowCount = 2;
    viewModel->loadAndStart(requestFor(photos(2)));
    const auto properties = analytics->named("slideshow_started")[0].properties;
    EXPECT_EQ(properties["monitor_index"], 0);
    EXPECT_EQ(properties["is_primary_monitor"], true);
    EXPECT_EQ(properties["active_slideshow_count"], 2);

    auto unmanaged = makeViewModel(false);
    unmanaged->loadAndStart(requestFor(photos(2)));
    const auto alone = analytics->named("slideshow_started")[1].properties;
    EXPECT_EQ(alone["monitor_index"], -1);
    EXPECT_EQ(alone["active_slideshow_count"], 1);
}

TEST_F(Session, EndedEventPropertiesAndReviewCounting)
{
    struct Case {
        double seconds;
        int advances;
        int expectedSessions;
    };
    // The rows lie on either side of a minute: 59.9 seconds with no advance adds no completed
    // session, 60 seconds with 5 advances adds one.
    const Case cases[] = {{59.9, 0, 0}, {60, 5, 1}};
    for (const auto& c : cases) {
        platform::KeyValueStore::setStandard(std::make_shared<platform::InMemoryKeyValueStore>());
        analytics->events.clear();
        auto viewModel = makeViewModel();
        viewModel->loadAndStart(requestFor(photos(20)));
        for (int step = 0; step < c.advances; ++step)
            viewModel->next(engine::Advance::manual);
        // Paused time still counts: the duration expected below is the full time passed here.
        viewModel->setPaused(true); // no automatic advances while time passes
        time.clock().advance(platform::Seconds(c.seconds));
        viewModel->endSession(SlideshowViewModel::Ending::completed);
        // The second end finds the session already over and must send no second event.
        viewModel->endSession(SlideshowViewModel::Ending::closed);
        const auto ended = analytics->named("slideshow_ended");
        ASSERT_EQ(ended.size(), 1u) << c.seconds;
        const auto& properties = ended[0].properties;
        EXPECT_DOUBLE_EQ(properties["duration_seconds"].get<double>(), c.seconds);
        EXPECT_EQ(properties["images_viewed"], c.advances);
        EXPECT_EQ(properties["total_images"], 20);
        // A fraction despite its name: 5 of 20 gives 0.25.
        EXPECT_DOUBLE_EQ(properties["completion_percentage"].get<double>(), c.advances / 20.0);
        EXPECT_EQ(properties["was_tag_based"], false);
        EXPECT_EQ(properties["tag_name"], nullptr);
        EXPECT_EQ(properties["final_sort_mode"], "Random Order");
        // Ending clears isFullScreen, so the event has to take the value earlier.
        EXPECT_EQ(properties["was_full_screen"], true);
        EXPECT_EQ(properties["active_slideshow_count"], 0);
        EXPECT_EQ(platform::KeyValueStore::standard().integerValue("reviewPrompt.completedSessions").value_or(0),
                  c.expectedSessions);
    }
}

// Revealing the controls and stepping first gives the end a control timer, a transition and a
// claim to undo. The empty scheduler shows that no other task was left waiting.
TEST_F(Session, TheEndGivesBackEverythingTheRunHeld)
{
    const auto items = photos(3);
    auto viewModel = startedViewModel(items);
    viewModel->revealControls();
    viewModel->next(engine::Advance::manual);
    ASSERT_TRUE(isClaimed(items[1]));
    viewModel->endSession(SlideshowViewModel::Ending::closed);
    EXPECT_FALSE(isClaimed(items[1]));
    EXPECT_FALSE(viewModel->powerManagement().isPreventingSleep());
    EXPECT_FALSE(viewModel->hasSlideTimer());
    EXPECT_FALSE(viewModel->hasControlHideTimer());
    EXPECT_FALSE(viewModel->hasTransitionTask());
    EXPECT_EQ(time.scheduler().pendingCount(), 0u);
    EXPECT_FALSE(viewModel->isActive());
    EXPECT_FALSE(viewModel->isFullScreen());
    EXPECT_FALSE(viewModel->primaryImage());
    EXPECT_FALSE(viewModel->secondaryImage());
    EXPECT_EQ(viewModel->transitionProgress(), 1.0);
    EXPECT_EQ(viewModel->activeTransitionStyle(), engine::TransitionStyle::none);
    EXPECT_FALSE(viewModel->slideshowStartTime());
    EXPECT_EQ(viewModel->imagesViewedInSession(), 0);
    // The list, position and order stay for a later start.
    EXPECT_EQ(viewModel->images().size(), 3u);
    EXPECT_EQ(viewModel->currentIndex(), 1);
    EXPECT_EQ(viewModel->sortMode(), SortMode::sequential);
}

// Removing the last of 5 photos moves the index from 4 back to 3. Removing in the middle makes the
// photo that followed the current one. Removing the one remaining photo ends the session.
TEST_F(Session, RemovingTheCurrentItem)
{
    auto viewModel = startedViewModel(photos(5), 4);
    viewModel->removeCurrentItem();
    EXPECT_EQ(viewModel->images().size(), 4u);
    EXPECT_EQ(viewModel->currentIndex(), 3);
    EXPECT_TRUE(viewModel->isActive());

    viewModel->jumpToIndex(1);
    const auto following = viewModel->images()[2];
    viewModel->removeCurrentItem();
    EXPECT_EQ(viewModel->currentItem()->id, following.id);

    auto single = startedViewModel(photos(1));
    single->removeCurrentItem();
    EXPECT_FALSE(single->isActive());
    // The first view model has not been ended, so this one event comes from the single-photo run.
    EXPECT_EQ(analytics->named("slideshow_ended").size(), 1u);
}

// All three endings stop the run and send slideshow_ended; the prompt needs the completed ending
// as well as enough counted sessions.
TEST_F(Session, OnlyAnEndFromTheScreenCountsAsCompletedForTheReviewPrompt)
{
    struct Case {
        const char* name;
        std::function<void(SlideshowViewModel&)> end;
        bool expectsPrompt;
    };
    const Case cases[] = {
        {"ended from the screen", [](SlideshowViewModel& viewModel) { viewModel.endSession(SlideshowViewModel::Ending::completed); }, true},
        {"closed by the manager", [](SlideshowViewModel& viewModel) { viewModel.endSession(SlideshowViewModel::Ending::closed); }, false},
        {"last item removed", [](SlideshowViewModel& viewModel) { viewModel.removeCurrentItem(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::KeyValueStore::setStandard(std::make_shared<platform::InMemoryKeyValueStore>());
        // No clock time passes in these runs, so the prompt rests on the 5 sessions stored here
        // rather than on one the run adds.
        platform::KeyValueStore::standard().setValue("reviewPrompt.completedSessions", 5);
        analytics->events.clear();
        auto viewModel = makeViewModel();
        viewModel->loadAndStart(requestFor(photos(1)));
        c.end(*viewModel);
        EXPECT_FALSE(viewModel->isActive());
        EXPECT_EQ(analytics->named("slideshow_ended").size(), 1u);
        EXPECT_EQ(analytics->named("review_prompt_shown").size(), c.expectsPrompt ? 1u : 0u);
    }
}

// Starting again without an end carries the 1 manual advance over to the new list, while the
// collage pool generation stands at 2 after two starts.
TEST_F(Session, ARestartKeepsTheAdvanceCountUntilTheEnd)
{
    auto viewModel = startedViewModel(photos(4));
    viewModel->next(engine::Advance::manual);
    viewModel->loadAndStart(requestFor(photos(3, "/other/")));
    EXPECT_EQ(viewModel->imagesViewedInSession(), 1);
    EXPECT_EQ(viewModel->collagePoolGeneration(), 2);
}

} // namespace
