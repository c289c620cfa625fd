/*
 * Drives slideshow view models through steps, jumps, sort changes, pauses, mode switches and
 * endings, then checks which photo is shown, which claims remain and when the next automatic step
 * comes. A test usually starts one view model per simulated screen, linked to the fixture's
 * manager, so a claim taken by one screen changes where another's next() lands. Slide timers move
 * on when the test calls time.advance(), which lets intervals be checked to a fraction of a
 * second. Tests that need a fresh claim table for each row create their own routing object and
 * link it before loadAndStart.
 */
#include "PlaybackFixture.h"

#include "Platform/KeyValueStore.h"
#include "support/ProcessPlaybackServices.h"
#include "support/RecordingSlideshowRouting.h"

using engine::Advance;
using engine::SortMode;
using engine::TransitionDirection;
using playback_testing::PlaybackTest;

namespace {

class Navigation : public PlaybackTest {};

// Copies the current settings, changes the two loop flags and hands the whole set back, so the
// other settings survive. Leaving out the last argument switches reshuffling off; it does not keep
// the earlier value.
void setLoop(engine::SlideshowViewModel& viewModel, bool loop, bool reshuffle = false)
{
    auto settings = viewModel.settings();
    settings.loopSlideshow = loop;
    settings.reshuffleOnLoop = reshuffle;
    viewModel.setSettings(settings);
}

TEST_F(Navigation, StepIndexWrapsOnlyWhenLooping)
{
    struct Case {
        bool loop;
        int start;
        TransitionDirection direction;
        int expected;
    };
    // With five photos the last index is 4. A forward step from there gives 0 when looping and 4
    // when not; steps inside the list, such as 2 to 3, do not depend on the flag.
    const Case cases[] = {
        {true, 4, TransitionDirection::forward, 0},  {false, 4, TransitionDirection::forward, 4},
        {true, 0, TransitionDirection::backward, 4}, {false, 0, TransitionDirection::backward, 0},
        {true, 2, TransitionDirection::forward, 3},  {false, 2, TransitionDirection::backward, 1},
    };
    auto viewModel = startedViewModel(photos(5));
    for (const auto& c : cases) {
        setLoop(*viewModel, c.loop);
        EXPECT_EQ(viewModel->stepIndex(c.start, c.direction), c.expected) << c.loop << " " << c.start;
    }
}

TEST_F(Navigation, DuplicateAvoidingSearchWithLoopOnAndOff)
{
    struct Case {
        bool loop;
        int start;
        TransitionDirection direction;
        std::vector<int> claimedElsewhere;
        int expected;
        bool claimsResult;
    };
    // The search goes on in the step's direction past claimed photos. In the second row it leaves
    // 4, wraps to 0, passes 0 and 1 and settles on 2. When a looping search finds nothing free, as
    // in the last row, the direct neighbour 3 is shown without a claim.
    const Case cases[] = {
        {true, 0, TransitionDirection::forward, {1}, 2, true},
        {true, 4, TransitionDirection::forward, {0, 1}, 2, true},
        {true, 0, TransitionDirection::backward, {4}, 3, true},
        {false, 2, TransitionDirection::forward, {3, 4}, 2, false},   // stops at the end of the list
        {false, 1, TransitionDirection::backward, {0}, 1, false},
        {true, 2, TransitionDirection::forward, {0, 1, 3, 4}, 3, false}, // every other photo claimed
    };
    const auto items = photos(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "loop " << c.loop << " start " << c.start);
        // A separate claim table for each row keeps earlier rows from affecting the search. It is
        // declared before the view model and therefore destroyed after it, so the view model can
        // still give back its claims on destruction.
        testing_support::IndependentScreenRouting caseManager;
        auto viewModel = makeViewModel();
        viewModel->setManager(&caseManager);
        engine::SlideshowViewModel::StartRequest request;
        request.images = items;
        request.startItem = items[static_cast<std::size_t>(c.start)];
        request.sortMode = SortMode::sequential;
        viewModel->loadAndStart(request);
        setLoop(*viewModel, c.loop);
        const QUuid otherScreen = QUuid::createUuid();
        // These claims come after the start, so the view model already holds its start photo when
        // the others are taken.
        for (int index : c.claimedElsewhere)
            caseManager.imageClaimTracker().claim(items[static_cast<std::size_t>(index)].url, otherScreen);
        // Counts the view model's own claim along with the other screen's. In the first row that
        // is 2, and giving up photo 0 for photo 2 leaves 2. In the last row it is 5, and moving to
        // 3 without a claim leaves 4.
        const auto before = caseManager.imageClaimTracker().claimedCount();
        if (c.direction == TransitionDirection::forward)
            viewModel->next(Advance::manual);
        else
            viewModel->previous();
        EXPECT_EQ(viewModel->currentIndex(), c.expected);
        // A step gives up the photo it leaves and claims the one it finds, if it found one.
        const bool moved = c.expected != c.start;
        EXPECT_EQ(caseManager.imageClaimTracker().claimedCount(),
                  before + (c.claimsResult ? 1 : 0) - (moved ? 1 : 0));
    }
}

TEST_F(Navigation, TwoScreensSkipThePhotoTheOtherShows)
{
    const auto items = photos(3);
    auto screenA = startedViewModel(items, 0);
    auto screenB = startedViewModel(items, 1);
    EXPECT_TRUE(isClaimed(items[0]));
    EXPECT_TRUE(isClaimed(items[1]));
    screenA->next(Advance::manual);
    // Photo 1 is next in order but screen B holds it, so the step goes on to 2.
    EXPECT_EQ(screenA->currentIndex(), 2);
    EXPECT_FALSE(isClaimed(items[0]));
    EXPECT_TRUE(isClaimed(items[2]));
}

TEST_F(Navigation, WhenEveryOtherPhotoIsClaimedTheNeighbourIsShownUnclaimed)
{
    const auto items = photos(3);
    auto screenA = startedViewModel(items, 0);
    auto screenB = startedViewModel(items, 1);
    auto screenC = startedViewModel(items, 2);
    screenA->next(Advance::manual);
    EXPECT_EQ(screenA->currentIndex(), 1);
    EXPECT_FALSE(isClaimed(items[0])) << "the previous photo's claim is released";
    EXPECT_TRUE(isClaimed(items[1])) << "screen B still holds its photo";
    // Screen A shows photo 1 without holding it; leaving it must not free B's photo.
    screenA->next(Advance::manual);
    // From 1 the search passes photo 2, which screen C holds, and wraps to 0. That photo is free
    // again because screen A gave it up on its first step.
    EXPECT_EQ(screenA->currentIndex(), 0);
    EXPECT_TRUE(isClaimed(items[1]));
    EXPECT_TRUE(isClaimed(items[0]));
}

TEST_F(Navigation, AReleaseNeverFreesAnotherScreensPhoto)
{
    // Screen B opens on the photo A shows: its claim fails. When B moves on, A still holds the
    // photo, so a third screen does not land on it.
    const auto items = photos(4);
    auto screenA = startedViewModel(items, 1);
    auto screenB = startedViewModel(items, 1);
    screenB->next(Advance::manual);
    EXPECT_EQ(screenB->currentIndex(), 2);
    EXPECT_TRUE(isClaimed(items[1]));
    auto screenC = startedViewModel(items, 0);
    screenC->next(Advance::manual);
    // Going forward from 0, screen C passes photo 1, held by A, and photo 2, held by B. Had B's
    // departure freed photo 1, C would have stopped there.
    EXPECT_EQ(screenC->currentIndex(), 3);

    // The same after a jump, which takes no claim.
    screenC->jumpToIndex(2);
    screenC->next(Advance::manual);
    EXPECT_TRUE(isClaimed(items[2])) << "screen B still shows photo 2";
}

TEST_F(Navigation, WithDuplicateAvoidanceOffNothingIsClaimedButAReshuffleStillClaims)
{
    // Must be set before the view models start, because starting would otherwise claim their first
    // photos.
    manager.duplicateAvoidance = false;
    const auto items = photos(3);
    auto screenA = startedViewModel(items, 0);
    auto screenB = startedViewModel(items, 1);
    EXPECT_EQ(manager.imageClaimTracker().claimedCount(), 0u);
    screenA->next(Advance::manual);
    // Screen B shows photo 1 too; with avoidance off the step lands on it all the same.
    EXPECT_EQ(screenA->currentIndex(), 1);
    EXPECT_EQ(manager.imageClaimTracker().claimedCount(), 0u);

    // Sets up what a reshuffle needs: random order, looping, reshuffling on, and the last of three
    // photos on screen. The automatic step then begins a new order at index 0 and claims its first
    // photo, even though avoidance is off.
    screenA->setSortMode(SortMode::random);
    setLoop(*screenA, true, true);
    screenA->jumpToIndex(2);
    screenA->next(Advance::automatic);
    EXPECT_EQ(screenA->currentIndex(), 0);
    const auto first = screenA->images().front();
    EXPECT_TRUE(isClaimed(first));
    screenA->next(Advance::manual);
    // Leaving the photo must release its claim with avoidance off too, or the claim from the
    // reshuffle would stay behind.
    EXPECT_FALSE(isClaimed(first));
}

TEST_F(Navigation, AutomaticAdvanceAtTheEndOfARandomPassReshuffles)
{
    // Saved before the view model is made, so that it starts with these settings. Looping is not
    // set here, so the test relies on it being on by default.
    storedSettings([](auto& settings) { settings.reshuffleOnLoop = true; });
    auto viewModel = makeViewModel();
    engine::SlideshowViewModel::StartRequest request;
    request.images = photos(3);
    request.sortMode = SortMode::random;
    viewModel->loadAndStart(request);
    viewModel->next(Advance::manual);
    viewModel->next(Advance::manual);
    ASSERT_EQ(viewModel->currentIndex(), 2);
    // Taken as a copy, since the reshuffle changes what images() holds at index 2.
    const auto last = viewModel->images()[2];
    // The other two photos are on other screens now.
    const QUuid otherScreen = QUuid::createUuid();
    manager.imageClaimTracker().claim(viewModel->images()[0].url, otherScreen);
    manager.imageClaimTracker().claim(viewModel->images()[1].url, otherScreen);
    const int viewedBefore = viewModel->imagesViewedInSession();

    viewModel->next(Advance::automatic);
    const auto first = viewModel->images().front();
    EXPECT_EQ(viewModel->currentIndex(), 0);
    EXPECT_EQ(viewModel->imagesViewedInSession(), viewedBefore + 1);
    EXPECT_EQ(viewModel->transitionDirection(), TransitionDirection::forward);
    // The picture on screen can be in either of two layers, so the check reads whichever is
    // active.
    EXPECT_TRUE((viewModel->isPrimaryLayerActive() ? viewModel->primaryImage() : viewModel->secondaryImage()) == first);
    // This has to hold for any shuffle result. If one of the other two photos comes first, the
    // other screen's claim already covers it; if the old last photo comes first, this view model
    // must hold it.
    EXPECT_TRUE(isClaimed(first));
    // A shuffle can put the same photo first again, and then its claim rightly remains.
    if (first.url != last.url) {
        EXPECT_FALSE(isClaimed(last));
    }
}

TEST_F(Navigation, ReshuffleOnlyOnAutomaticTicksAtTheEndOfARandomPass)
{
    struct Case {
        Advance advance;
        SortMode mode;
        bool reshuffleOnLoop;
        bool loop;
        bool expectsReshuffle;
    };
    // The first row meets every condition for a reshuffle. Each later row changes exactly one of
    // them: a manual step, sequential order, reshuffling off or looping off. A failing row
    // therefore points to the condition that was ignored.
    const Case cases[] = {
        {Advance::automatic, SortMode::random, true, true, true},
        {Advance::manual, SortMode::random, true, true, false},
        {Advance::automatic, SortMode::sequential, true, true, false},
        {Advance::automatic, SortMode::random, false, true, false},
        {Advance::automatic, SortMode::random, true, false, false},
    };
    for (const auto& c : cases) {
        // Without claims, where a step lands depends only on the list and the loop flag.
        manager.duplicateAvoidance = false;
        auto viewModel = startedViewModel(photos(6));
        viewModel->setSortMode(c.mode);
        setLoop(*viewModel, c.loop, c.reshuffleOnLoop);
        viewModel->jumpToIndex(5);
        std::vector<QUuid> orderBefore;
        for (const auto& item : viewModel->images())
            orderBefore.push_back(item.id);
        int imagesChanges = 0;
        // Connected after the sort mode and settings are in place, so their own list changes are
        // not counted. The comparison adds 1 for an images change and 0 for other fields.
        QObject::connect(viewModel.get(), &engine::SlideshowViewModel::changed, [&](auto field) {
            imagesChanges += field == engine::SlideshowViewModel::Field::images;
        });
        viewModel->next(c.advance);
        EXPECT_EQ(imagesChanges, c.expectsReshuffle ? 1 : 0);
        if (!c.expectsReshuffle) {
            // Without a reshuffle the step from index 5 of six photos wraps to 0 when looping and
            // stays on 5 otherwise, with the order untouched.
            EXPECT_EQ(viewModel->currentIndex(), c.loop ? 0 : 5);
            EXPECT_EQ(viewModel->images().front().id, orderBefore.front());
        }
    }
}

TEST_F(Navigation, AdvancesCountOnlyWhenTheIndexChanges)
{
    auto single = startedViewModel(photos(1));
    // With one photo a step can only come back to index 0, so neither the manual nor the automatic
    // step counts as a view.
    single->next(Advance::manual);
    single->next(Advance::automatic);
    EXPECT_EQ(single->imagesViewedInSession(), 0);
    EXPECT_EQ(single->currentIndex(), 0);

    auto viewModel = startedViewModel(photos(3));
    setLoop(*viewModel, false);
    viewModel->next(Advance::manual);
    viewModel->next(Advance::manual);
    viewModel->next(Advance::manual); // stays on the last
    EXPECT_EQ(viewModel->currentIndex(), 2);
    // Three steps from index 0 reach 1, 2 and 2 again, so only two of them count.
    EXPECT_EQ(viewModel->imagesViewedInSession(), 2);
    viewModel->previous();
    EXPECT_EQ(viewModel->currentIndex(), 1);
    EXPECT_EQ(viewModel->imagesViewedInSession(), 2);
    // Going back leaves the session count at 2 but is still reported to the settings provider,
    // whose total is two steps forward plus one back.
    EXPECT_EQ(preferences->viewed, 3);
}

TEST_F(Navigation, WhenTheIndexStaysTheItemIsShownAgainUncountedAndTheTimerRestarts)
{
    struct Case {
        const char* name;
        int count;
        bool loop;
        int start;
        bool forward;
        std::vector<int> claimedElsewhere;
    };
    // Each row leaves the step nowhere to go, for a different reason. In the last row photos 3 and
    // 4 are taken and the list does not wrap, so the search ends where it began, at 2.
    const Case cases[] = {
        {"one item, looping", 1, true, 0, true, {}},
        {"last item, not looping", 3, false, 2, true, {}},
        {"first item going back, not looping", 3, false, 0, false, {}},
        {"the rest of the list on other screens, not looping", 5, false, 2, true, {3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::IndependentScreenRouting caseManager;
        const auto items = photos(c.count);
        auto viewModel = makeViewModel();
        viewModel->setManager(&caseManager);
        auto request = requestFor(items);
        request.sortMode = SortMode::sequential;
        request.startItem = items[static_cast<std::size_t>(c.start)];
        viewModel->loadAndStart(request);
        setLoop(*viewModel, c.loop);
        for (int index : c.claimedElsewhere)
            caseManager.imageClaimTracker().claim(items[static_cast<std::size_t>(index)].url, QUuid::createUuid());
        // The provider is shared by all rows, so the check compares with the value noted here
        // instead of zero.
        const int viewedNotes = preferences->viewed;
        time.advance(4); // one second before the first tick

        const int generation = viewModel->transitionGeneration();
        c.forward ? viewModel->next(Advance::manual) : viewModel->previous();
        EXPECT_EQ(viewModel->currentIndex(), c.start);
        EXPECT_GT(viewModel->transitionGeneration(), generation) << "shown again";
        EXPECT_TRUE(viewModel->isTransitioning()) << "with its transition";
        EXPECT_EQ(viewModel->imagesViewedInSession(), 0);
        EXPECT_EQ(preferences->viewed, viewedNotes);
        EXPECT_TRUE(caseManager.imageClaimTracker().isClaimed(items[static_cast<std::size_t>(c.start)].url));

        const int afterStep = viewModel->transitionGeneration();
        // The step came 4 s into a 5 s interval. A timer left running would fire 1 s later,
        // whereas a restarted one stays quiet for 4.9 s and fires at 5 s.
        time.advance(4.9);
        EXPECT_EQ(viewModel->transitionGeneration(), afterStep) << "the interval counts from the step";
        time.advance(0.1);
        EXPECT_GT(viewModel->transitionGeneration(), afterStep);
        viewModel->endSession(engine::SlideshowViewModel::Ending::closed);
    }
}

TEST_F(Navigation, EveryAdvanceRestartsTheFullSlideInterval)
{
    auto viewModel = startedViewModel(photos(5));
    ASSERT_TRUE(viewModel->hasSlideTimer());
    time.advance(4); // one second before the timer
    // The first tick was due at 5 s. Stepping at 4 s moves it to 9 s, so 4.5 s later index 1 is
    // still shown and the last half second brings index 2. The step back below postpones the tick
    // in the same way.
    viewModel->next(Advance::manual);
    EXPECT_EQ(viewModel->currentIndex(), 1);
    time.advance(4.5);
    EXPECT_EQ(viewModel->currentIndex(), 1);
    time.advance(0.5);
    EXPECT_EQ(viewModel->currentIndex(), 2);
    viewModel->previous();
    time.advance(4.5);
    EXPECT_EQ(viewModel->currentIndex(), 1);
    time.advance(0.5);
    EXPECT_EQ(viewModel->currentIndex(), 2);
}

TEST_F(Navigation, JumpShowsTheItemWithoutClaimsCountsOrTimerRestart)
{
    const auto items = photos(4);
    auto viewModel = startedViewModel(items);
    const QUuid trigger = viewModel->imageUpdateTrigger();
    time.advance(3);
    viewModel->setZoomLevel(2);
    viewModel->jumpToIndex(3);
    EXPECT_EQ(viewModel->currentIndex(), 3);
    EXPECT_NE(viewModel->imageUpdateTrigger(), trigger);
    EXPECT_EQ(viewModel->zoomLevel(), 1.0);
    EXPECT_EQ(viewModel->imagesViewedInSession(), 0);
    // After a jump the claim and the screen disagree: photo 3 is shown but not held, while photo 0
    // is still held though no longer shown.
    EXPECT_FALSE(isClaimed(items[3]));
    EXPECT_TRUE(isClaimed(items[0]));
    // Valid indices here are 0 to 3, so both calls are ignored and the shown photo stays.
    viewModel->jumpToIndex(4);
    viewModel->jumpToIndex(-1);
    EXPECT_EQ(viewModel->currentIndex(), 3);
    time.advance(1.5);
    EXPECT_EQ(viewModel->currentIndex(), 3);
    time.advance(0.5); // the timer started with the slideshow still fires at 5 s
    // Only the fact that the tick moves the slideshow on matters here; where it lands is left
    // open.
    EXPECT_NE(viewModel->currentIndex(), 3);
}

TEST_F(Navigation, PositionText)
{
    struct Case {
        SortMode mode;
        int index;
        std::optional<int> totalOverride;
        QString expected;
    };
    auto viewModel = startedViewModel(photos(10));
    // The position is the index plus one, so index 4 reads as 5. A total supplied by the host
    // replaces the list's own length, giving 500 instead of 10.
    const Case cases[] = {{SortMode::sequential, 4, std::nullopt, "5 of 10"}, {SortMode::sequential, 4, 500, "5 of 500"}};
    for (const auto& c : cases) {
        host->totalOverride = c.totalOverride;
        viewModel->setSortMode(c.mode);
        viewModel->jumpToIndex(c.index);
        EXPECT_EQ(viewModel->positionText(), c.expected);
    }
    // The host is shared by the whole test, so an override left in place would also change the
    // total in the random-order check.
    host->totalOverride.reset();

    viewModel->setSortMode(SortMode::random);
    const auto& images = viewModel->images();
    // In random order the number comes from the item's originalIndex, which counts from 1, and not
    // from its place in the shuffled list. The item with originalIndex 3 must read as 3 wherever
    // the shuffle put it.
    const auto third = std::find_if(images.begin(), images.end(), [](const auto& item) { return item.originalIndex == 3; });
    viewModel->jumpToIndex(static_cast<int>(third - images.begin()));
    EXPECT_EQ(viewModel->positionText(), "3 of 10");

    // A view model that was never started has no photos, and its text is empty rather than a zero
    // count.
    auto empty = makeViewModel();
    EXPECT_EQ(empty->positionText(), "");
}

TEST_F(Navigation, PositionTextOfATagSlideshowUsesTheTagNumbering)
{
    auto viewModel = makeViewModel();
    engine::SlideshowViewModel::StartRequest request;
    request.images = photos(3, "/tagged/b");
    request.sortMode = SortMode::creationDate;
    request.tag = engine::Tag{QUuid::createUuid(), "Family", "#ff0000", false, {}, {}};
    viewModel->loadAndStart(request);
    // The tag numbering maps item ids to positions that start at 1, so the first and last of three
    // photos have 1 and 3.
    EXPECT_EQ(viewModel->tagCollectionIndices().at(viewModel->images()[0].id), 1);
    EXPECT_EQ(viewModel->tagCollectionIndices().at(viewModel->images()[2].id), 3);
    for (int index = 0; index < 3; ++index) {
        viewModel->jumpToIndex(index);
        const auto& item = viewModel->images()[static_cast<std::size_t>(index)];
        EXPECT_EQ(viewModel->positionText(), QString("%1 of 3").arg(viewModel->tagCollectionIndices().at(item.id)));
    }
}

TEST_F(Navigation, CycleSortModeKeepsThePhotoOnScreen)
{
    auto viewModel = startedViewModel(photos(8));
    viewModel->setSortMode(SortMode::creationDate);
    viewModel->jumpToIndex(3);
    // Remembers the id, because the photo's index may change with each new order.
    const QUuid shown = viewModel->currentItem()->id;
    viewModel->cycleSortMode();
    EXPECT_EQ(viewModel->sortMode(), SortMode::random);
    EXPECT_EQ(viewModel->currentItem()->id, shown);
    viewModel->cycleSortMode();
    EXPECT_EQ(viewModel->sortMode(), SortMode::sequential);
    EXPECT_EQ(viewModel->currentItem()->id, shown);
    // Back in sequential order the photo is at index 3 again, the place it had by creation date,
    // so both orders agree for these photos.
    EXPECT_EQ(viewModel->currentIndex(), 3);
}

TEST_F(Navigation, ReshuffleKeepingCurrentOnlyInRandomOrder)
{
    // Thirty photos make it practically impossible for a shuffle to return the same order and fail
    // the comparison below by chance.
    auto viewModel = startedViewModel(photos(30));
    viewModel->jumpToIndex(7);
    const QUuid shown = viewModel->currentItem()->id;
    viewModel->reshuffleKeepingCurrent();
    EXPECT_EQ(viewModel->images()[7].id, shown) << "sequential order is left alone";

    viewModel->setSortMode(SortMode::random);
    std::vector<QUuid> before;
    for (const auto& item : viewModel->images())
        before.push_back(item.id);
    viewModel->reshuffleKeepingCurrent();
    EXPECT_EQ(viewModel->currentItem()->id, shown);
    std::vector<QUuid> after;
    for (const auto& item : viewModel->images())
        after.push_back(item.id);
    EXPECT_NE(after, before);
    // The new order must hold the same ids, with none lost or repeated.
    EXPECT_TRUE(std::is_permutation(after.begin(), after.end(), before.begin()));
}

TEST_F(Navigation, SettingTheSameSortModeOrAnyOnAnEmptyListSortsNothing)
{
    auto viewModel = startedViewModel(photos(4));
    int imagesChanges = 0;
    // Connected after the start, so the list change from loading is not counted.
    QObject::connect(viewModel.get(), &engine::SlideshowViewModel::changed,
                     [&](auto field) { imagesChanges += field == engine::SlideshowViewModel::Field::images; });
    viewModel->setSortMode(SortMode::sequential);
    EXPECT_EQ(imagesChanges, 0);
    auto empty = makeViewModel();
    QObject::connect(empty.get(), &engine::SlideshowViewModel::changed,
                     [&](auto field) { imagesChanges += field == engine::SlideshowViewModel::Field::images; });
    empty->setSortMode(SortMode::sequential);
    EXPECT_EQ(imagesChanges, 0);
}

TEST_F(Navigation, PauseResumeAndAutoAdvance)
{
    auto viewModel = startedViewModel(photos(4));
    EXPECT_TRUE(viewModel->powerManagement().isPreventingSleep());
    viewModel->setPaused(true);
    EXPECT_FALSE(viewModel->hasSlideTimer());
    EXPECT_FALSE(viewModel->powerManagement().isPreventingSleep());
    // Four full intervals pass without a step while paused.
    time.advance(20);
    EXPECT_EQ(viewModel->currentIndex(), 0);

    // Resuming alone is not enough for a running timer. With auto-advance off the slideshow is no
    // longer paused, yet it has no timer and lets the machine sleep.
    auto settings = viewModel->settings();
    settings.autoAdvance = false;
    viewModel->setSettings(settings);
    viewModel->togglePause();
    EXPECT_FALSE(viewModel->isPaused());
    EXPECT_FALSE(viewModel->hasSlideTimer());
    EXPECT_FALSE(viewModel->powerManagement().isPreventingSleep());

    settings.autoAdvance = true;
    viewModel->setSettings(settings);
    // Pauses and resumes again, so the checks below cover a resume with auto-advance on and not
    // the settings change by itself.
    viewModel->setPaused(true);
    viewModel->setPaused(false);
    EXPECT_TRUE(viewModel->hasSlideTimer());
    EXPECT_TRUE(viewModel->powerManagement().isPreventingSleep());
}

TEST_F(Navigation, TicksAndClaimsGoToTheManagerTheViewModelWasGiven)
{
    testing_support::RecordingSlideshowRouting own;
    // Uses the support helper directly, since the fixture's makeViewModel would link the fixture's
    // manager. One view model gets its own manager and the other gets none.
    auto routed = testing_support::makeViewModel();
    routed->setManager(&own);
    auto alone = testing_support::makeViewModel();
    auto request = requestFor(photos(3));
    request.sortMode = SortMode::sequential;
    routed->loadAndStart(request);
    alone->loadAndStart(request);
    EXPECT_EQ(own.claims.size(), 0u) << "this manager avoids no duplicates";
    EXPECT_EQ(manager.imageClaimTracker().claimedCount(), 0u);

    time.advance(routed->slideDuration());
    // The exact comparison also shows that starting the slideshow recorded no call of its own.
    EXPECT_EQ(own.calls, (std::vector<std::string>{"tick"}));
    EXPECT_EQ(routed->currentIndex(), 1);
    EXPECT_EQ(alone->currentIndex(), 1) << "without a manager a slideshow steps on its own";

    // Starting and stepping left no claims with this manager, so one is planted by hand to give
    // the ending something to clear.
    own.claimImage(routed->images()[2].url, QUuid::createUuid());
    routed->endSession(engine::SlideshowViewModel::Ending::closed);
    EXPECT_TRUE(own.claims.empty()) << "the end gives back every claim through the same handle";
}

TEST_F(Navigation, CollageModeStopsTheTimerAndComingBackRestartsIt)
{
    auto viewModel = startedViewModel(photos(4));
    // Paused first, to show that entering the collage clears the pause.
    viewModel->setPaused(true);
    viewModel->setDisplayMode(engine::SlideshowDisplayMode::collage);
    EXPECT_FALSE(viewModel->isPaused());
    EXPECT_FALSE(viewModel->hasSlideTimer());
    EXPECT_TRUE(viewModel->powerManagement().isPreventingSleep());
    // An explicit start is ignored too while the collage is shown.
    viewModel->startSlideTimer();
    EXPECT_FALSE(viewModel->hasSlideTimer());

    std::vector<engine::CollageWallStep> steps;
    QObject::connect(viewModel.get(), &engine::SlideshowViewModel::collageWallSteps,
                     [&](engine::CollageWallStep step) { steps.push_back(step); });
    viewModel->sendCollageWallStep(engine::CollageWallStep::back);

    const QUuid opened = viewModel->images()[2].id;
    // Opening a photo from the wall finds it by id, returns to the standard display at its index
    // and starts the timer again.
    viewModel->showItemFromCollage(opened);
    EXPECT_EQ(viewModel->displayMode(), engine::SlideshowDisplayMode::standard);
    EXPECT_EQ(viewModel->currentIndex(), 2);
    EXPECT_TRUE(viewModel->canReturnToCollage());
    EXPECT_TRUE(viewModel->hasSlideTimer());
    // Wall steps are passed on only in collage mode. This one is sent after leaving it, so the
    // list keeps just the earlier back step.
    viewModel->sendCollageWallStep(engine::CollageWallStep::forward);
    EXPECT_EQ(steps, std::vector<engine::CollageWallStep>{engine::CollageWallStep::back});
}

TEST_F(Navigation, IntervalStepsStayWithinOneToSixtySeconds)
{
    struct Case {
        double start;
        bool increase;
        double expected;
    };
    // Each change is one second and is cut off at the limits: 59.5 goes up to 60 and not 60.5, and
    // 1.5 goes down to 1 and not 0.5.
    const Case cases[] = {{5, true, 6}, {60, true, 60}, {59.5, true, 60}, {5, false, 4}, {1, false, 1}, {1.5, false, 1}};
    auto viewModel = startedViewModel(photos(3));
    for (const auto& c : cases) {
        auto settings = viewModel->settings();
        settings.defaultDuration = c.start;
        viewModel->setSettings(settings);
        c.increase ? viewModel->increaseInterval() : viewModel->decreaseInterval();
        EXPECT_EQ(viewModel->slideDuration(), c.expected) << c.start;
        // Reading the store again shows that each change is saved at once, including those that
        // stop at a limit.
        EXPECT_EQ(engine::SlideshowSettings::load(platform::KeyValueStore::standard()).defaultDuration, c.expected);
    }
    // The next slide comes a full new interval after the change.
    time.advance(0.5);
    viewModel->increaseInterval(); // 2 s
    // The half second already spent is not credited. If it were, the slide would change after this
    // 1.5 s instead of a full 2 s.
    time.advance(1.5);
    EXPECT_EQ(viewModel->currentIndex(), 0);
    time.advance(0.5);
    EXPECT_EQ(viewModel->currentIndex(), 1);
}

TEST_F(Navigation, TransientSettingsIntervalChangesWriteNothing)
{
    auto viewModel = startedViewModel(photos(3));
    viewModel->setUseTransientSettings(true);
    // Removes any saved settings first, so finding the key afterwards could only mean that the
    // interval change wrote it.
    platform::KeyValueStore::standard().removeValue("slideshowSettings");
    viewModel->increaseInterval();
    EXPECT_EQ(viewModel->slideDuration(), 6.0);
    EXPECT_EQ(viewModel->settings().defaultDuration, 6.0);
    EXPECT_FALSE(platform::KeyValueStore::standard().value("slideshowSettings"));
}

TEST_F(Navigation, TheStoredIntervalIsBoundedBeforeItDrivesTheTimer)
{
    struct Case {
        double stored;
        double expected;
    };
    // Values below 1 become 1 and values above 60 become 60. NaN needs separate handling because
    // ordered comparisons with it are false, so a plain range check would let it through; it
    // becomes the 5 s default.
    const Case cases[] = {{0, 1}, {-3, 1}, {0.2, 1}, {600, 60}, {7.5, 7.5}, {std::nan(""), 5}};
    auto viewModel = startedViewModel(photos(3));
    for (const auto& c : cases) {
        auto settings = viewModel->settings();
        settings.defaultDuration = c.stored;
        viewModel->setSettings(settings);
        EXPECT_EQ(viewModel->slideDuration(), c.expected) << c.stored;
    }
    // Covers the other way in: a zero read from the store at the start must also become 1 s, so
    // the first step comes after one second.
    storedSettings([](auto& settings) { settings.defaultDuration = 0; });
    auto fresh = startedViewModel(photos(3));
    EXPECT_EQ(fresh->slideDuration(), 1.0);
    time.advance(1);
    EXPECT_EQ(fresh->currentIndex(), 1);
}

TEST_F(Navigation, TimersDieWithTheViewModel)
{
    auto viewModel = startedViewModel(photos(3));
    viewModel->revealControls();
    viewModel->next(Advance::manual); // a transition is under way
    EXPECT_GT(time.scheduler().pendingCount(), 0u);
    // Drops the only reference while several timers may be waiting, so the destructor has to
    // cancel them.
    viewModel.reset();
    EXPECT_EQ(time.scheduler().pendingCount(), 0u);
    // Runs well past the slide interval, where a callback left behind would reach a destroyed
    // object.
    time.advance(30);
}


TEST_F(Navigation, EndingRestartingOrDestroyingASlideshowFreesEverythingItHeld)
{
    // A jump leaves the photo shown before it claimed; when that screen's run is over, no
    // other screen may go on skipping it.
    enum class Finish { end, restart, destroy };
    for (const Finish finish : {Finish::end, Finish::restart, Finish::destroy}) {
        SCOPED_TRACE(static_cast<int>(finish));
        // Each round uses the same paths and the same claim table. This works because both view
        // models are destroyed at the end of a round and give back what they hold.
        const auto items = photos(4);
        auto screenA = startedViewModel(items, 0);
        auto screenB = startedViewModel(items, 1);
        // Puts photo 2 on screen while the claim stays on photo 0, so releasing only the photo
        // shown would miss it.
        screenA->jumpToIndex(2);
        ASSERT_TRUE(isClaimed(items[0]));
        switch (finish) {
        case Finish::end:
            screenA->endSession(engine::SlideshowViewModel::Ending::closed);
            break;
        case Finish::restart: {
            engine::SlideshowViewModel::StartRequest request;
            // The new list does not contain photo 0, so the old claim has to be released on
            // restart and cannot wait for a later step.
            request.images = {items[3]};
            screenA->loadAndStart(request);
            EXPECT_TRUE(isClaimed(items[3])) << "the new run claims its first photo";
            break;
        }
        case Finish::destroy:
            screenA.reset();
            break;
        }
        EXPECT_FALSE(isClaimed(items[0]));
        EXPECT_TRUE(isClaimed(items[1])) << "screen B's photo stays claimed";
    }
}

} // namespace
