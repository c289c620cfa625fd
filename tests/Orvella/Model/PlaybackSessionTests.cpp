/*
 * Checks how a stored playback session decides what the next launch does, and how a running wall
 * keeps that session up to date. The first test puts the bare launch rule through a table of
 * sessions with a fixed time. The others drive a view model against an in-memory config store, a
 * recording engine and a clock that moves when the test advances it. They store a session first,
 * then launch or rescan, let the queued tasks finish, and only then look at the store. Heartbeats,
 * stop stamps and the noticing of a closed wall appear after the clock is advanced far enough for
 * the round concerned.
 */
#include "MainViewModelFixture.h"

#include "Orvella/Model/FolderBookmark.h"
#include "Orvella/Model/MainViewModel.h"
#include "Orvella/Model/Wall/PlaybackSessionResume.h"
#include "Platform/ShutdownMonitor.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace orvella;
using std::chrono::seconds;

namespace {

// Builds a session that is still open, since its stop time is empty. The start lies one hour
// before the heartbeat, so a test can tell a continued session from a new one, whose start equals
// the current time.
PlaybackSession openSession(platform::TimePoint heartbeat, std::vector<FolderReference> folders)
{
    return PlaybackSession{heartbeat - std::chrono::hours(1), heartbeat, std::nullopt, "classic", std::move(folders)};
}

TEST(PlaybackSessionResumeTest, TheLaunchRule)
{
    const platform::TimePoint now = platform::FakeClock().now();
    const FolderReference good{"/good", "g"};
    const FolderReference bad{"/bad", "b"};
    const FolderReference unmarked{"/plain", std::nullopt};
    struct Case {
        const char* name;
        std::optional<PlaybackSession> session;
        ResumeDecision expected;
    };
    // Has a fresh heartbeat and a folder that resolves, so the stop stamp alone accounts for the
    // decision of none.
    auto stopped = openSession(now, {good});
    stopped.stoppedUtc = now;
    // Both age limits are inclusive: 14,400 seconds is exactly four hours and still resumes,
    // 14,401 does not; a heartbeat 60 seconds ahead is accepted as clock drift, 61 is not. A
    // session that passes these checks gives hold rather than none when no folder resolves.
    const std::vector<Case> cases{
        {"no session", std::nullopt, ResumeDecision::none},
        {"stopped", stopped, ResumeDecision::none},
        {"no folders", openSession(now, {}), ResumeDecision::none},
        {"beat exactly four hours ago", openSession(now - seconds(14'400), {good}), ResumeDecision::resume},
        {"beat a second longer ago", openSession(now - seconds(14'401), {good}), ResumeDecision::none},
        {"beat a minute ahead", openSession(now + seconds(60), {good}), ResumeDecision::resume},
        {"beat a minute and a second ahead", openSession(now + seconds(61), {good}), ResumeDecision::none},
        {"first resolving folder after failures", openSession(now, {unmarked, bad, good}), ResumeDecision::resume},
        {"nothing resolves", openSession(now, {unmarked, bad}), ResumeDecision::hold},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<std::string> asked;
        // Takes the place of bookmark resolving: only /good resolves, and the paths asked about
        // are kept so the check below can prove that the folder without a bookmark was passed over
        // before the callback.
        const auto decision = PlaybackSessionResume::decide(test.session, now, [&](const FolderReference& folder) {
            asked.push_back(folder.path);
            return folder.path == "/good";
        });
        EXPECT_EQ(decision, test.expected);
        EXPECT_EQ(std::count(asked.begin(), asked.end(), "/plain"), 0) << "a folder without a bookmark is skipped";
    }
}

class PlaybackSessionTest : public model_testing::MainViewModelFixture {
protected:
    PlaybackSessionTest()
    {
        // The folder has to exist before the images are saved, because QImage::save does not
        // create directories.
        std::filesystem::create_directories(album());
        // Real image files, two of them, so that a scan has something to find; the resume test
        // counts on exactly two items.
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::gray);
        for (const char* name : {"a.jpg", "b.jpg"})
            image.save(QString::fromStdString((album() / name).string()));
        std::filesystem::create_directories(emptyAlbum());
    }

    std::filesystem::path album() const { return storage.root() / "album"; }
    std::filesystem::path emptyAlbum() const { return storage.root() / "empty"; }

    // A launch after `age` since the stored session's last heartbeat.
    void storeSession(std::vector<FolderReference> sessionFolders, seconds age, std::vector<FolderReference> chosen)
    {
        // The session's folders and the chosen folders are separate arguments because the launch
        // rule looks at the former, while the latter are the configured ones. A negative age puts
        // the heartbeat ahead of the clock.
        auto config = ShellConfig::defaults(BrandProfile{});
        config.folders = std::move(chosen);
        config.session = openSession(now() - age, std::move(sessionFolders));
        // Replaces the whole store, so call this before building the model that is to read it.
        store = std::make_shared<InMemoryConfigStore>(config);
    }
    void launch()
    {
        bool finished = false;
        model().restoreOnLaunch(now(), [&] { finished = true; });
        // Runs the queued scan to its end, after which the completion callback must have set the
        // flag. The failed assertion below would leave only this helper, not the calling test.
        tasks->finishAll();
        ASSERT_TRUE(finished);
    }
    // Dereferences the optional session, so it may be used only while the store holds one;
    // storeSession puts one there.
    const PlaybackSession& stored() const { return *store->config().session; }
};

TEST_F(PlaybackSessionTest, ARecentSessionResumesAfterTheScanWithANewSession)
{
    const auto folder = FolderReference::forFolder(album());
    // 3 h 59 min is 14,340 seconds, one minute inside the four-hour limit.
    storeSession({folder}, seconds(3 * 3600 + 59 * 60), {folder});
    const auto before = stored();
    launch();
    EXPECT_EQ(playback->state(), WallState::playing);
    EXPECT_EQ(engine->lastItemCount, 2u) << "started with the scanned items";
    EXPECT_EQ(stored().startedUtc, now());
    EXPECT_EQ(stored().heartbeatUtc, now());
    EXPECT_FALSE(stored().stoppedUtc);
    // The stored session carried "classic", so this shows that the new session records its own
    // preset instead of copying the old one.
    EXPECT_EQ(stored().presetId, "photo-wall");
    EXPECT_NE(stored(), before);

    time.advance(60);
    EXPECT_EQ(stored().heartbeatUtc, now()) << "the heartbeat beats every minute";
}

TEST_F(PlaybackSessionTest, AStaleOrFutureSessionDoesNothingAndIsStampedWithinTwoSeconds)
{
    const auto folder = FolderReference::forFolder(album());
    // 14,460 seconds is a minute past the limit, and -90 puts the heartbeat 90 seconds ahead,
    // beyond the 60 that are tolerated.
    for (const auto age : {seconds(4 * 3600 + 60), seconds(-90)}) {
        SCOPED_TRACE(age.count());
        storeSession({folder}, age, {folder});
        // A model of its own for each round, built after storeSession so that it works on that
        // round's store.
        MainViewModel launched(services());
        launched.restoreOnLaunch(now());
        tasks->finishAll();
        EXPECT_EQ(playback->state(), WallState::stopped);
        EXPECT_TRUE(engine->calls.empty());
        // The launch itself leaves the session open; the stamp comes with the two-second round
        // that the next line triggers.
        EXPECT_FALSE(stored().stoppedUtc);
        time.advance(2);
        ASSERT_TRUE(stored().stoppedUtc);
        EXPECT_EQ(*stored().stoppedUtc, now());
    }
}

TEST_F(PlaybackSessionTest, UnreachableFoldersHoldTheScreensAndKeepTheSessionBeating)
{
    // The bookmark is taken while the folder still exists; the rename then leaves it without a
    // target.
    auto gone = FolderReference::forFolder(album());
    std::filesystem::rename(album(), storage.root() / "moved-away");
    const FolderReference unmarked{"/somewhere", std::nullopt};
    storeSession({unmarked, gone}, seconds(600), {});
    const auto session = stored();
    launch();
    EXPECT_EQ(playback->state(), WallState::holding);
    EXPECT_EQ(factory->made, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(model().wallStatus(), "Nothing to show yet");
    // Exactly one message: the folder without a bookmark is skipped silently, and only the failed
    // bookmark is logged.
    EXPECT_EQ(storage.logMessages(),
              (std::vector<std::string>{"Bookmark for " + gone.path + " could not be resolved."}));
    EXPECT_EQ(stored(), session) << "the old session stays open";

    // The heartbeat moves on while the start stays put, so holding continues the old session
    // instead of opening another.
    time.advance(60);
    EXPECT_EQ(stored().heartbeatUtc, now());
    EXPECT_EQ(stored().startedUtc, session.startedUtc);
    EXPECT_FALSE(stored().stoppedUtc) << "holding is not a stopped wall";
}

// Here the folder resolves, so the rule says resume, but the scan finds nothing to show. Unlike
// the case of unreachable folders, a new session replaces the old one although the screens only
// hold.
TEST_F(PlaybackSessionTest, AResumableSessionWithoutPhotosHoldsAndRecordsANewOpenSession)
{
    const auto folder = FolderReference::forFolder(emptyAlbum());
    storeSession({folder}, seconds(60), {folder});
    launch();
    EXPECT_EQ(playback->state(), WallState::holding);
    EXPECT_EQ(stored().startedUtc, now());
    EXPECT_FALSE(stored().stoppedUtc);
}

TEST_F(PlaybackSessionTest, StopEscapeAndQuitStampTheSessionOnce)
{
    const auto folder = FolderReference::forFolder(album());
    storeSession({}, seconds(0), {folder});
    model().rescan();
    tasks->finishAll();
    model().startWall();
    time.advance(5);
    model().stopWall();
    EXPECT_EQ(playback->state(), WallState::stopped);
    ASSERT_TRUE(stored().stoppedUtc);
    EXPECT_EQ(*stored().stoppedUtc, now());
    // Counted after the first stop. The clock then moves five seconds, so a second stamp would
    // carry a different time and need another save.
    const int saves = store->saveCount();
    time.advance(5);
    model().stopWall();
    model().appWillTerminate();
    EXPECT_EQ(store->saveCount(), saves) << "a second stop saves nothing";
    time.advance(120);
    EXPECT_EQ(store->saveCount(), saves) << "no heartbeat after a stop";
}

TEST_F(PlaybackSessionTest, QuitClosesTheWallUnlessThePowerIsGoingOffOrTheSystemEndsTheProgram)
{
    const auto folder = FolderReference::forFolder(album());
    struct Case {
        const char* name;
        std::vector<bool> announcements;
        bool staysOpen;
        bool systemEndsProgram = false;
    };
    // The last announcement counts, so true, false, true leaves the session open. An end by the
    // system keeps it open even after a cancelled power-off.
    const std::vector<Case> cases{
        {"ordinary quit", {}, false},
        {"power-off announced", {true}, true},
        {"power-off cancelled", {true, false}, false},
        {"cancelled, then announced again", {true, false, true}, true},
        {"logout or termination by the system", {}, true, true},
        {"the system ends it after a cancelled power-off", {true, false}, true, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        storeSession({}, seconds(0), {folder});
        MainViewModel running(services());
        running.rescan();
        tasks->finishAll();
        running.startWall();
        ASSERT_EQ(playback->state(), WallState::playing);
        for (const bool starting : test.announcements)
            shutdown->announce(starting);
        if (test.systemEndsProgram)
            running.systemWillEndProgram();
        running.appWillTerminate();
        EXPECT_EQ(!stored().stoppedUtc, test.staysOpen);
        EXPECT_EQ(playback->state() != WallState::stopped, test.staysOpen);
        EXPECT_TRUE(running.folderAccess().active().empty()) << "folder access ends in every case";
        // The playback object is shared by all rounds, and the cases that stay open leave it
        // running; stopping it gives the next round a stopped wall to start from.
        playback->stop();
    }
}

TEST_F(PlaybackSessionTest, AnUpdateFoundWhileTheWallIsUpShowsOnceItIsDown)
{
    const auto folder = FolderReference::forFolder(album());
    storeSession({}, seconds(0), {folder});
    // The stored session has no folders, so nothing resumes; the launch still prepares the chosen
    // folder for the manual start.
    launch();
    model().startWall();
    updateRow->updateFound("9.0", "Faster export", false, {});
    EXPECT_EQ(updateRow->state(), UpdateRowState::hidden());
    model().stopWall();
    EXPECT_EQ(updateRow->state(), UpdateRowState::available("9.0", "Faster export"));
}

TEST_F(PlaybackSessionTest, AWallThatEndsInsideTheEngineIsNoticedWithinTwoSeconds)
{
    const auto folder = FolderReference::forFolder(album());
    storeSession({}, seconds(0), {folder});
    launch();
    model().startWall();
    ASSERT_EQ(model().wallStatus(), "Showing on 3 screens");
    // The slideshows are gone without stopWall being called, so the model can learn of it only by
    // asking the engine for its count in the next round.
    engine->open = 0;
    time.advance(2);
    EXPECT_EQ(playback->state(), WallState::stopped);
    ASSERT_TRUE(stored().stoppedUtc);
    EXPECT_EQ(model().wallStatus(), "");
    EXPECT_TRUE(model().canStart());
}

// The wall is followed every 2 seconds; only a round that finds something new tells the
// views, so a field being typed in is not set again every 2 seconds.
TEST_F(PlaybackSessionTest, TheTwoSecondRoundsPublishOnlyWhatChanged)
{
    const auto folder = FolderReference::forFolder(album());
    storeSession({}, seconds(0), {folder});
    launch();
    model().startWall();
    int published = 0;
    // Connected after the start, so the changes published by launching and starting are not
    // counted.
    QObject::connect(&model(), &MainViewModel::changed, [&published] { ++published; });
    time.advance(10);
    EXPECT_EQ(published, 0) << "five rounds with the wall up and nothing new";

    engine->open = 0;
    time.advance(2);
    EXPECT_EQ(model().wallStatus(), "");
    // At least one, because the round that notices the end may publish more than one change.
    EXPECT_GE(published, 1);
    const int atStop = published;
    time.advance(10);
    EXPECT_EQ(published, atStop) << "five rounds with the wall down";
}

} // namespace
