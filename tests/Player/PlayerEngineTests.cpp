/*
 * Checks the player engine in its classic style, along with its static helpers for hold length,
 * index wrapping, folder reach, read counting and overlay settings. Most tests describe a bundle
 * through `content`, make the engine, start it on three screens, and then drive it with steps, a
 * clock moved by hand, or answers from the fake decoder, video and task queues. The outcome is
 * read from what the surfaces show, which files were requested and what the resume record holds.
 * Task queues and the reach answer are set before makeEngine(), while failures may change in the
 * middle of a show.
 */
#include "PlayerFixture.h"

#include "Platform/DisplaySleepInhibitor.h"
#include "support/ProcessUndecodable.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

using namespace player;
using namespace player_testing;

TEST(PlayerHold, PhotoIntervalOrVideoDurationPlusTwoSecondsWithinOneToThreeHundred)
{
    // An absent duration stands for an item timed by the interval alone; `hold` is the expected
    // result in seconds.
    struct Case {
        std::optional<double> duration;
        double interval;
        double hold;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // A usable duration wins over the interval: 10 gives 10 + 2 = 12, and 400 + 2 is cut to 300. A
    // duration of zero, below zero or NaN counts as unknown, so the interval 7 is used without the
    // two extra seconds. Intervals are clamped as well, 0.2 up to 1 and 900 or infinity down to
    // 300, but a NaN interval cannot be clamped and becomes 5.
    const Case cases[] = {
        {10, 5, 12},          {std::nullopt, 5, 5}, {std::nullopt, 0.2, 1}, {std::nullopt, 900, 300},
        {0, 7, 7},            {-3, 7, 7},           {400, 5, 300},          {nan, 7, 7},
        {std::nullopt, nan, 5}, {std::nullopt, infinity, 300}, {0.1, 5, 2.1},
    };
    for (const auto& c : cases) {
        // An absent duration prints as -1, which no case uses as a real duration, so a failure
        // message stays unambiguous.
        SCOPED_TRACE(testing::Message() << "duration " << c.duration.value_or(-1) << " interval " << c.interval);
        EXPECT_DOUBLE_EQ(PlayerEngine::holdSeconds(c.duration, c.interval), c.hold);
    }
}

TEST(PlayerHold, WrappedIndexStepsAroundBothEnds)
{
    EXPECT_EQ(PlayerEngine::wrappedIndex(0, -1, 4), 3);
    EXPECT_EQ(PlayerEngine::wrappedIndex(3, 1, 4), 0);
    // 2 - 7 is -5, and C++ gives -5 % 4 as -1, so a bare remainder would be a negative index; the
    // wrapped result must be 3.
    EXPECT_EQ(PlayerEngine::wrappedIndex(2, -7, 4), 3);
    // An empty order has no valid index, and a remainder by zero is undefined, so a count of 0
    // must yield 0.
    EXPECT_EQ(PlayerEngine::wrappedIndex(5, 1, 0), 0);
}

using PlayerEngineClassic = EngineFixture;

TEST_F(PlayerEngineClassic, ShowsOneItemOnEveryScreenHoldsItAndLoops)
{
    content.photo("a").photo("b").photo("c");
    auto show = makeEngine();
    show->start(threeScreens(), 0);

    EXPECT_EQ(stage->screensMade, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(shownOnEveryScreen(), (std::vector<std::string>{"a.jpg", "a.jpg", "a.jpg"}));
    // Decoded once for all screens, at the largest screen's pixels.
    EXPECT_EQ(stills->requested, std::vector<std::string>{"a.jpg"});
    // One decode serves all three screens, so it has to be bounded by the largest; a smaller bound
    // would leave that screen with an upscaled picture.
    EXPECT_EQ(stills->lastBounds, QSize(3840, 2160));
    ASSERT_TRUE(record());
    EXPECT_EQ(record()->itemId, "a");
    EXPECT_TRUE(show->isKeepingDisplayAwake());

    // The photo's hold is 5 seconds here. Stopping at 4.9 proves that the change does not come
    // early, and the last 0.1 that it comes on time.
    time.advance(4.9);
    EXPECT_EQ(show->position(), 0);
    time.advance(0.1);
    EXPECT_EQ(shownOnEveryScreen().front(), "b.jpg");
    EXPECT_EQ(record()->itemIndex, 1);
    // Ten seconds are two more holds, so the position goes from 1 to 2 and then wraps to 0.
    time.advance(10);
    EXPECT_EQ(show->position(), 0) << "the show loops";
}

TEST_F(PlayerEngineClassic, AResumeRecordFindsItsItemEvenWhenTheOrderChanged)
{
    content.photo("a").photo("b").photo("c");
    auto show = makeEngine();
    // Only the index and the item id vary between these records, so each expectation below shows
    // which of the two decided the position.
    const auto recordFor = [](std::int64_t index, std::optional<std::string> id) {
        return ResumeRecord{"bundle-1", index, {}, std::nullopt, std::move(id)};
    };
    // The id outranks the index: the record says 0, but "c" now stands at 2. The index counts only
    // when the id is unknown or absent, and then only if it lies inside the order; 3 and -1 both
    // fall back to 0.
    EXPECT_EQ(show->resumePosition(recordFor(0, "c")), 2);
    EXPECT_EQ(show->resumePosition(recordFor(1, "gone")), 1);
    EXPECT_EQ(show->resumePosition(recordFor(1, std::nullopt)), 1);
    EXPECT_EQ(show->resumePosition(recordFor(3, std::nullopt)), 0);
    EXPECT_EQ(show->resumePosition(recordFor(-1, std::nullopt)), 0);
    EXPECT_EQ(show->resumePosition(std::nullopt), 0);

    show->start(threeScreens(), 3);
    EXPECT_EQ(show->position(), 0) << "an index past the order starts at the beginning";
}

TEST_F(PlayerEngineClassic, AStillThatDoesNotDecodeStepsDownItsLadderBeforeTheItemIsSkipped)
{
    // The flag gives a photo a smaller tile rendition besides its full one. "c" has no such
    // rendition and is not needed for the fallback.
    content.photo("a", true).photo("b", true).photo("c");
    stills->failing = {"a.jpg", "b.jpg"};
    auto show = makeEngine();
    show->start(threeScreens(), 0);

    EXPECT_EQ(shownOnEveryScreen().front(), "a-tile.jpg");
    EXPECT_EQ(stills->requested, (std::vector<std::string>{"a.jpg", "a-tile.jpg"}));
    // Just the full rendition is marked as undecodable, since the tile did decode; the item itself
    // stays in the order.
    EXPECT_EQ(bundle->items()[0]->undecodable().size(), 1u);
    EXPECT_EQ(bundle->reports().back().message, "Item a: " + (content.root() / "media/full/a.jpg").string()
                                                    + " decoded as garbage; fell down the resolution ladder.");

    // "b" fails in the same way, which shows that the fallback also works for an item reached by a
    // step, not just for the first one.
    show->step(1);
    EXPECT_EQ(shownOnEveryScreen().front(), "b-tile.jpg");
}

TEST_F(PlayerEngineClassic, AnItemWhoseLadderIsExhaustedLeavesTheOrderAndOnlyShownItemsAreRecorded)
{
    content.photo("a").photo("b").photo("c");
    stills->failing = {"b.jpg"};
    auto show = makeEngine();
    // The show starts on the broken item. Taking "b" out turns the order a, b, c into a, c, so
    // position 1 now names "c" without having moved.
    show->start(threeScreens(), 1);

    EXPECT_EQ(shownOnEveryScreen().front(), "c.jpg");
    EXPECT_EQ(show->playOrder().size(), 2u);
    EXPECT_EQ(show->position(), 1);
    EXPECT_EQ(record()->itemId, "c");
    EXPECT_EQ(bundle->integrity()->missingItems().size(), 1u);
    EXPECT_TRUE(show->isHoldTimerRunning());
}

TEST_F(PlayerEngineClassic, WhileTheBundleIsOutOfReachEveryScreenHoldsAndNoItemIsGivenUp)
{
    content.photo("a").photo("b").video("v", 10).photo("c");
    bool bundleReachable = true;
    // The lambda reads the local variable by reference, so each later assignment changes what the
    // engine is told at its next question.
    this->reachable = [&] { return bundleReachable; };
    auto show = makeEngine();
    show->start(threeScreens(), 0);
    ASSERT_EQ(shownOnEveryScreen().front(), "a.jpg");

    // The stick is pulled: the next look finds it gone, while the photo still shows.
    bundleReachable = false;
    // With every still failing, any read during the outage would mark an item as undecodable and
    // could cost it its place. The checks further down that nothing was marked or removed depend
    // on this.
    stills->failing = {"a.jpg", "b.jpg", "c.jpg", "v.jpg"};
    time.advance(PlayerEngine::stickLookSeconds);
    EXPECT_EQ(shownOnEveryScreen(), (std::vector<std::string>{"holding", "holding", "holding"}));
    EXPECT_TRUE(show->isWaitingForBundle());
    EXPECT_FALSE(show->isHoldTimerRunning());
    // Counted after the holding screen is up, so that the long wait below can be compared with it.
    const auto requestsWhileGone = stills->requested.size();
    time.advance(PlayerEngine::reachRetrySeconds * 10);
    EXPECT_EQ(stills->requested.size(), requestsWhileGone) << "nothing is read until the folder is back";
    EXPECT_EQ(shownOnEveryScreen().front(), "holding");

    // Back: the same item shows again, after the next try at the latest.
    bundleReachable = true;
    stills->failing.clear();
    time.advance(PlayerEngine::reachRetrySeconds);
    EXPECT_EQ(shownOnEveryScreen(), (std::vector<std::string>{"a.jpg", "a.jpg", "a.jpg"}));
    EXPECT_FALSE(show->isWaitingForBundle());
    EXPECT_EQ(record()->itemId, "a");

    // A file that fails as the stick goes holds the screens too, whatever the look has seen.
    time.advance(5);
    ASSERT_EQ(shownOnEveryScreen().front(), "b.jpg");
    bundleReachable = false;
    stills->failing = {"c.jpg"};
    // The order is a, b, v, c, so two steps from "b" pass over the video and land on "c", whose
    // decode fails while the folder is gone.
    show->step(2);
    EXPECT_EQ(shownOnEveryScreen().front(), "holding");
    bundleReachable = true;
    stills->failing.clear();
    time.advance(PlayerEngine::reachRetrySeconds);
    EXPECT_EQ(shownOnEveryScreen().front(), "c.jpg");
    EXPECT_EQ(show->playOrder().size(), 4u);

    show->step(-1);
    ASSERT_EQ(video->playing, "v.mp4");
    bundleReachable = false;
    // A failing video raises the same question as a failing photo: is the file broken or the
    // folder gone? The folder is gone, so the clip must not be marked.
    video->fail();
    EXPECT_EQ(shownOnEveryScreen().front(), "holding");
    bundleReachable = true;
    time.advance(PlayerEngine::reachRetrySeconds);
    EXPECT_EQ(video->playing, "v.mp4") << "a video that failed with its stick is played again";
    // One play before the failure and one after the folder's return.
    EXPECT_EQ(video->plays, 2);

    EXPECT_EQ(show->playOrder().size(), 4u);
    EXPECT_FALSE(bundle->integrity()->missingItems().size());
    for (const auto& item : bundle->items())
        EXPECT_TRUE(item->undecodable().empty()) << item->id();

    // While the bundle is there, an item's own broken file still takes it out of the order.
    stills->failing = {"c.jpg"};
    // The video's hold is 10 + 2 = 12 seconds. Then "c" is due at index 3, fails with the folder
    // present and is removed; index 3 no longer exists in an order of three, so the show wraps to
    // "a".
    time.advance(12);
    EXPECT_EQ(show->playOrder().size(), 3u);
    EXPECT_EQ(shownOnEveryScreen().front(), "a.jpg");
}

TEST_F(PlayerEngineClassic, WhetherTheStickIsThereIsAskedOffTheMainThreadOneQuestionAtATime)
{
    content.photo("a").photo("b").photo("c");
    bool bundleReachable = true;
    int asked = 0;
    this->reachable = [&] {
        // Counts the calls that really run, as opposed to questions that are merely queued.
        ++asked;
        return bundleReachable;
    };
    platform::FakeTaskQueue stick; // answers only when the test says so, as a stalled stick
    probes = &stick;
    auto show = makeEngine();
    show->start(threeScreens(), 0);
    ASSERT_EQ(shownOnEveryScreen().front(), "a.jpg");

    // The stick stops answering: the next photo fails, and the question waits with it.
    bundleReachable = false;
    stills->failing = {"b.jpg", "b-tile.jpg", "c.jpg"};
    // During these 5 seconds the regular look comes due as well as the failed photo. Both must
    // share a single queued question, or a stalled stick would pile them up.
    time.advance(5);
    EXPECT_EQ(asked, 0) << "never asked on the main thread";
    EXPECT_EQ(stick.pendingCount(), 1u);
    EXPECT_EQ(shownOnEveryScreen().front(), "a.jpg") << "the screens keep their picture meanwhile";
    EXPECT_FALSE(show->isWaitingForBundle());
    EXPECT_EQ(show->playOrder().size(), 3u) << "no item is given up before the answer";

    // The queued question runs now, and so reads `bundleReachable` as it stands at this moment,
    // which is false.
    ASSERT_TRUE(stick.finishNext());
    EXPECT_EQ(shownOnEveryScreen().front(), "holding");
    EXPECT_TRUE(show->isWaitingForBundle());
    time.advance(PlayerEngine::reachRetrySeconds * 5);
    EXPECT_EQ(stick.pendingCount(), 1u) << "a question that waits is not asked again";

    // Both values have to change before finishNext(), because the answer is computed inside that
    // call and "b" is then decoded again.
    bundleReachable = true;
    stills->failing.clear();
    ASSERT_TRUE(stick.finishNext());
    EXPECT_EQ(shownOnEveryScreen().front(), "b.jpg");
    EXPECT_FALSE(show->isWaitingForBundle());
    EXPECT_EQ(show->playOrder().size(), 3u);
}

TEST_F(PlayerEngineClassic, ABundleFolderThatGoesAwayAndComesBackIsFoundAgain)
{
    content.photo("a").photo("b");
    auto show = makeEngine();
    show->start(threeScreens(), 0);
    const auto away = content.outside() / "unmounted";
    // The folder is really moved on disk instead of a reach answer being scripted, so the actual
    // check of the folder is tested together with the engine's reaction.
    std::filesystem::rename(content.root(), away);
    stills->failing = {"b.jpg"};
    time.advance(5);
    EXPECT_TRUE(show->isWaitingForBundle());
    EXPECT_EQ(shownOnEveryScreen().front(), "holding");

    std::filesystem::rename(away, content.root());
    stills->failing.clear();
    time.advance(PlayerEngine::reachRetrySeconds);
    EXPECT_EQ(shownOnEveryScreen().front(), "a.jpg") << "the look saw it go before the next photo";
    EXPECT_EQ(show->playOrder().size(), 2u);
}

TEST(PlayerBundleReach, TheFolderCountsAsReachableOnlyWhenItsManifestCanBeRead)
{
    testing_support::TempDir folder;
    EXPECT_FALSE(PlayerEngine::isFolderReachable(folder / "absent"));
    EXPECT_FALSE(PlayerEngine::isFolderReachable(folder.path())) << "no manifest";
    // Existence of the name is not enough: a directory called bundle.json must not pass for a
    // manifest that can be read.
    std::filesystem::create_directory(folder / "bundle.json");
    EXPECT_FALSE(PlayerEngine::isFolderReachable(folder.path())) << "a folder named like the manifest";
    std::filesystem::remove(folder / "bundle.json");
    // An empty object suffices, since the check asks whether the manifest can be read and not
    // whether it describes a valid bundle.
    testing_support::writeFile(folder / "bundle.json", "{}");
    EXPECT_TRUE(PlayerEngine::isFolderReachable(folder.path()));
}

TEST(PlayerBundleReach, WhatTheProcesssOtherThreadsReadCountsAsTheStickGivingThem)
{
    testing_support::TempDir folder;
    testing_support::writeFile(folder / "photo.jpg", std::string(1 << 20, 'x'));
    // The count is a running total, so only the difference from this starting value says anything
    // about the reader thread.
    const auto before = PlayerEngine::readsSoFar(0);
    std::atomic<bool> read = false;
    std::atomic<bool> measured = false;
    std::thread reader([&] {
        testing_support::readFile(folder / "photo.jpg");
        read = true;
        // Alive until measured: a thread's reads leave the count with it.
        while (!measured)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!read)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // At least 1 << 20, or 1048576, bytes must have been added. The comparison is not for equality
    // because other reads in the process may add to the total.
    EXPECT_GE(PlayerEngine::readsSoFar(0), before + (1u << 20));
    // Must be set before join(): the reader loops until it sees this flag, and joining first would
    // wait forever.
    measured = true;
    reader.join();
}

TEST_F(PlayerEngineClassic, ThousandsOfBrokenItemsAreSkippedWithoutDeepeningTheStack)
{
    // Every item names the same file, so the bundle is cheap to write.
    content.photo("same");
    // This is a copy, taken before the array is replaced on the next line, and it serves as the
    // template for all the items.
    auto item = content.manifest()["items"][0];
    content.manifest()["items"] = nlohmann::json::array();
    for (int index = 0; index < 20000; ++index) {
        item["id"] = "i" + std::to_string(index);
        content.manifest()["items"].push_back(item);
    }
    // One failing name breaks all 20000 items, so start() has to skip through them in a row.
    // Skipping by nested calls would need a stack that deep.
    stills->failing = {"same.jpg"};
    auto show = makeEngine();
    show->start(threeScreens(), 0);

    EXPECT_TRUE(show->playOrder().empty());
    EXPECT_FALSE(show->isHoldTimerRunning());
    EXPECT_FALSE(show->isKeepingDisplayAwake());
    EXPECT_FALSE(record()) << "nothing was shown";
}

TEST_F(PlayerEngineClassic, DeferredDecodesApplyOnlyToTheItemStillShowing)
{
    content.photo("a").photo("b").photo("c");
    // Decodes now wait until answerAll(), which lets the show move on while an answer is still
    // outstanding.
    stills->deferred = true;
    auto show = makeEngine();
    show->start(threeScreens(), 0);
    EXPECT_EQ(shownOnEveryScreen().front(), "");
    EXPECT_FALSE(show->isHoldTimerRunning()) << "the hold starts when the photo shows";
    show->step(1);
    // The answers for "a" and "b" both arrive here, but "a" is no longer showing. Its late picture
    // must neither appear nor be recorded.
    stills->answerAll();
    EXPECT_EQ(shownOnEveryScreen().front(), "b.jpg");
    EXPECT_EQ(record()->itemId, "b");
}

TEST_F(PlayerEngineClassic, AVideoHoldsItsDurationPlusTwoAndItsEndAdvancesOnce)
{
    content.video("v", 10).photo("a").video("w", std::nullopt).photo("b");
    auto show = makeEngine();
    show->start(threeScreens(), 0);

    EXPECT_EQ(video->playing, "v.mp4");
    EXPECT_DOUBLE_EQ(show->lastScheduledHold(), 12);
    video->end();
    EXPECT_EQ(show->position(), 1);
    // The next item is already up. If this late end counted, the photo would be skipped at once.
    video->end();
    EXPECT_EQ(show->position(), 1) << "a second end of the same showing is ignored";

    show->advance();
    EXPECT_EQ(video->playing, "w.mp4");
    // Without a known duration the hold is the plain interval, with no two seconds added.
    EXPECT_DOUBLE_EQ(show->lastScheduledHold(), 5);
    time.advance(5);
    EXPECT_EQ(show->position(), 3) << "no end came: the hold advanced";
}

TEST_F(PlayerEngineClassic, AFailedVideoShowsItsStillAndIsNotPlayedAgain)
{
    content.video("v", 10).photo("a");
    auto show = makeEngine();
    show->start(threeScreens(), 0);
    video->fail();

    EXPECT_EQ(shownOnEveryScreen().front(), "v.jpg");
    // Once the still replaces the clip, the item is timed as a photo: 5 seconds instead of 10 + 2.
    EXPECT_DOUBLE_EQ(show->lastScheduledHold(), 5);
    EXPECT_EQ(bundle->items()[0]->undecodable().count("video"), 1u);

    // Two steps in an order of two lead back to the video item, whose mark from the first failure
    // now keeps the clip from being started.
    show->step(1);
    show->step(1);
    EXPECT_EQ(video->plays, 1);
    EXPECT_EQ(shownOnEveryScreen().front(), "v.jpg");
}

TEST_F(PlayerEngineClassic, PauseStopsTheHoldAndTheVideoAndLetsTheDisplaySleep)
{
    content.video("v", 10).photo("a").photo("b");
    auto show = makeEngine();
    show->start(threeScreens(), 0);
    // The cast is valid only while the current inhibitor is the fake one; with a real one
    // installed, reading `held` would be undefined behaviour.
    auto& inhibitor = static_cast<platform::FakeDisplaySleepInhibitor&>(platform::DisplaySleepInhibitor::current());
    EXPECT_EQ(inhibitor.held.size(), 1u);

    show->togglePause();
    EXPECT_TRUE(video->paused);
    EXPECT_FALSE(show->isHoldTimerRunning());
    EXPECT_TRUE(inhibitor.held.empty());
    // Far longer than the video's 12 second hold, so a timer left running would show up as a
    // changed position.
    time.advance(100);
    EXPECT_EQ(show->position(), 0);

    // Stepping while paused shows the next item and stays paused.
    show->step(1);
    EXPECT_EQ(shownOnEveryScreen().front(), "a.jpg");
    EXPECT_FALSE(show->isHoldTimerRunning());
    // Returning to the video loads it again, and it has to come up paused, since the pause belongs
    // to the show and not to one item.
    show->step(-1);
    EXPECT_EQ(video->playing, "v.mp4");
    EXPECT_TRUE(video->paused);

    show->togglePause();
    EXPECT_FALSE(video->paused);
    EXPECT_EQ(inhibitor.held.size(), 1u);
    time.advance(11.9);
    EXPECT_EQ(show->position(), 0);
    time.advance(0.1);
    EXPECT_EQ(show->position(), 1) << "the hold started again from its beginning";
}

TEST_F(PlayerEngineClassic, PreviousFromTheFirstItemShowsTheLast)
{
    content.photo("a").photo("b").photo("c");
    auto show = makeEngine();
    show->start(threeScreens(), 0);
    show->step(-1);
    EXPECT_EQ(shownOnEveryScreen().front(), "c.jpg");
}

TEST_F(PlayerEngineClassic, ARebuildKeepsThePositionAndThePause)
{
    content.photo("a").photo("b").photo("c");
    auto show = makeEngine();
    show->start(threeScreens(), 2);
    show->togglePause();
    // One screen replaces three, so the old surfaces must go and the item at position 2 must be
    // shown again on the new one.
    show->rebuild({{"A", QRect(0, 0, 800, 600), 1}});

    EXPECT_EQ(stage->surfaces->size(), 1u);
    EXPECT_EQ(shownOnEveryScreen(), std::vector<std::string>{"c.jpg"});
    EXPECT_TRUE(show->paused());
    EXPECT_FALSE(show->isHoldTimerRunning());
}

TEST_F(PlayerEngineClassic, ChoosingAStyleWritesItEvenWhenItIsTheOneShown)
{
    content.photo("a").photo("b");
    auto show = makeEngine();
    show->start(threeScreens(), 1);
    show->setStyle(PlayerStyle::classic);
    EXPECT_EQ(record()->style, "classic");
    EXPECT_EQ(show->chosenStyle(), PlayerStyle::classic);
    // The list grows with each window made, so a size still at three means that start() alone
    // built any.
    EXPECT_EQ(stage->screensMade.size(), 3u) << "the same style builds nothing new";
}

TEST_F(PlayerEngineClassic, TheResumeRecordIsWrittenOffTheMainThreadInTheOrderItWasMade)
{
    content.photo("a").photo("b").photo("c");
    platform::FakeTaskQueue lane;
    records = &lane;
    auto show = makeEngine();
    show->start(threeScreens(), 0);
    show->step(1);
    show->setStyle(PlayerStyle::classic);
    show->step(1);
    EXPECT_FALSE(record()) << "the main thread wrote nothing itself";
    // One record each for showing "a", showing "b", choosing the style and showing "c".
    EXPECT_EQ(lane.pendingCount(), 4u);
    // Running only the oldest task must leave "a" on disk. Written out of order, an old position
    // could overwrite a newer one.
    lane.finishNext();
    EXPECT_EQ(record()->itemId, "a");
    lane.finishAll();
    EXPECT_EQ(record()->itemId, "c");
    EXPECT_EQ(record()->style, "classic") << "a later record keeps the style chosen before it";
}

TEST_F(PlayerEngineClassic, RecordsWaitingWhenTheShowGoesAreWrittenWhole)
{
    content.photo("a").photo("b").photo("c");
    // No lane given: the show writes on a lane of its own.
    bundle = content.open();
    // The services are put together by hand because the point is to leave the record lane unset;
    // the engine then has to finish its own lane's work before it is gone.
    PlayerEngineServices services{stage, stills, video, collage, resumeFolder.path(), reachable, &immediate};
    services.scheduler = &time.scheduler();
    services.undecodable = &testing_support::processUndecodable();
    services.displaySleep = &platform::DisplaySleepInhibitor::current();
    auto show = std::make_unique<PlayerEngine>(bundle, PlayerStyle::classic, PlayerStyle::classic, std::move(services));
    show->start(threeScreens(), 0);
    for (int step = 0; step < 50; ++step)
        show->step(1);
    show->shutDown();
    // The file is read only after the engine is destroyed, so a record still waiting at that point
    // would be lost and the checks below would fail.
    show.reset();
    const auto last = ResumeRecord::load("bundle-1", {}, resumeFolder.path());
    ASSERT_TRUE(last);
    // Fifty steps from position 0 around three items end at 50 % 3 = 2, so the last record, and
    // not an earlier one, must be on disk.
    EXPECT_EQ(last->itemIndex, 50 % 3);
    EXPECT_EQ(last->style, "classic");
    for (const auto& entry : std::filesystem::directory_iterator(resumeFolder.path()))
        EXPECT_EQ(entry.path().extension(), ".json") << "no half-written file is left";
}

TEST_F(PlayerEngineClassic, ABundleWithoutPlayableItemsDoesNothing)
{
    content.photo("a");
    stills->failing = {"a.jpg"};
    auto show = makeEngine();
    // The only item fails at once, which leaves the order empty. The calls that follow must cope
    // with having no item to index.
    show->start(threeScreens(), 0);
    EXPECT_TRUE(show->playOrder().empty());
    show->step(1);
    show->togglePause();
    show->togglePause();
    show->rebuild(threeScreens());
    // Three windows come from start(); the rebuild must add none when there is nothing to show.
    EXPECT_EQ(stage->screensMade.size(), 3u);
    EXPECT_FALSE(show->isHoldTimerRunning());
}

TEST(PlayerOverlay, TheBundlesLogoFileReplacesTheOverlaysStoredPath)
{
    // Without branding there are no overlay settings at all, rather than a set of defaults.
    EXPECT_FALSE(PlayerEngine::bundleOverlaySettings(std::nullopt));
    engine::BrandOverlaySettings overlay;
    overlay.enabled = true;
    overlay.imagePath = "/home/someone/logo.png";
    overlay.corner = engine::OverlayCorner::topLeft;
    // Only the image path is taken from the bundle; the corner and the enabled flag pass through
    // from the stored overlay.
    const auto withLogo = PlayerEngine::bundleOverlaySettings(
        engine::OpenedBundleBranding("Rose", std::filesystem::path("/stick/Service/assets/branding/logo.png"), true, overlay));
    ASSERT_TRUE(withLogo);
    EXPECT_EQ(withLogo->imagePath, "/stick/Service/assets/branding/logo.png");
    EXPECT_EQ(withLogo->corner, engine::OverlayCorner::topLeft);
    EXPECT_TRUE(withLogo->enabled);
    // With no logo in the bundle the stored path is dropped too, because it names a file outside
    // the bundle that the playing machine need not have.
    const auto withoutLogo =
        PlayerEngine::bundleOverlaySettings(engine::OpenedBundleBranding("Rose", std::nullopt, true, overlay));
    ASSERT_TRUE(withoutLogo);
    EXPECT_FALSE(withoutLogo->imagePath);
}
