/*
 * Plays small generated videos through the worker and checks which frames it shows, when, and how
 * it ends, fails or stops. Decoding runs on the worker's own thread in real time, while the moment
 * a frame is shown comes from a fake clock and scheduler that the test moves. The tests therefore
 * wait until the worker is settled, move the time, and then look at what its signals have added to
 * the fixture's list and counters.
 */
#include "Platform/Video/PacedVideoWorker.h"

#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {
namespace {

using media_fixtures::near;
using testing_support::waitUntil;

// Videos of 25 frames a second, so frame n is due 0.04 n seconds after the first.
constexpr double frameGap = 0.04;

// The videos are made once for the whole suite, as encoding them is slow next to a test, while
// each test gets its own time, worker and counters. The worker takes a pointer to the scheduler
// inside the fake time, so the time is declared first and thus outlives it.
class PacedVideoWorkerTests : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new testing_support::TempDir;
        oneSecond = media_fixtures::makeVideo(folder->path(), "green.mp4", QSize(64, 36), 1, Qt::green);
        // 0-0.4 s red, 0.4-0.8 s green, 0.8-1.2 s blue.
        segmented = media_fixtures::makeSegmentedVideo(folder->path(), "segments.mp4", QSize(64, 36), 0.4,
                                                       {Qt::red, Qt::green, Qt::blue});
        blue = media_fixtures::makeVideo(folder->path(), "blue.mp4", QSize(64, 36), 0.4, Qt::blue);
    }
    static void TearDownTestSuite() { delete folder; }

    void SetUp() override
    {
        QObject::connect(&worker, &PacedVideoWorker::frameReady, [this](const VideoFrame& frame) {
            shown.push_back(frame);
        });
        QObject::connect(&worker, &PacedVideoWorker::ended, [this] { ++endedCount; });
        QObject::connect(&worker, &PacedVideoWorker::failed, [this] { ++failedCount; });
    }

    // Lets the decoder fill its frames ahead and the main thread take note of them, so what is
    // due shows on time; then moves time.
    void advance(double seconds)
    {
        ASSERT_TRUE(waitUntil([this] { return worker.isSettled(); }));
        time.advance(seconds);
    }
    bool waitForFirstFrame()
    {
        return waitUntil([this] { return !shown.empty() || failedCount > 0; });
    }
    // Frames due by `elapsed` seconds after the first, of a video with `count` frames.
    static std::size_t dueBy(double elapsed, std::size_t count = 25)
    {
        // Adds one for the frame at zero: after 0.05 s, 0.05 / 0.04 rounds down to 1, so 2 frames
        // are due. The count caps the result once the video is over.
        return std::min(count, static_cast<std::size_t>(std::floor(elapsed / frameGap)) + 1);
    }

    static inline testing_support::TempDir* folder = nullptr;
    static inline std::filesystem::path oneSecond;
    static inline std::filesystem::path segmented;
    static inline std::filesystem::path blue;

    testing_support::FakeTime time;
    PacedVideoWorker worker{&time.scheduler()};
    std::vector<VideoFrame> shown;
    int endedCount = 0;
    int failedCount = 0;
};

TEST_F(PacedVideoWorkerTests, ShowsEachFrameInOrderWhenItIsDueThenEnds)
{
    // The plan's 32 bounds the picture: 64 by 36 is halved to 32 by 18, keeping its shape.
    worker.play(oneSecond, [](const VideoInfo&) { return PacedVideoPlan{32}; });
    ASSERT_TRUE(waitForFirstFrame());
    ASSERT_EQ(shown.size(), 1u) << "the first frame shows at once; time counts from it";
    EXPECT_DOUBLE_EQ(shown[0].seconds, 0);
    EXPECT_EQ(shown[0].image.size(), QSize(32, 18));
    EXPECT_TRUE(near(shown[0].image.pixelColor(8, 8), Qt::green));

    // Checked halfway between frames, so rounding never decides.
    advance(frameGap / 4);
    // Checks fall at 0.01, 0.03, 0.05 s and so on, never on a multiple of 0.04. The last frame is
    // due at 0.96 s and is first seen at step 48; the remaining steps, up to 1.19 s, show that
    // nothing follows the end.
    for (int step = 0; step < 60; ++step) {
        const double elapsed = frameGap / 4 + step * frameGap / 2;
        SCOPED_TRACE(elapsed);
        ASSERT_EQ(shown.size(), dueBy(elapsed));
        EXPECT_EQ(endedCount, shown.size() == 25 ? 1 : 0) << "the end comes right after the last frame";
        advance(frameGap / 2);
    }
    for (std::size_t index = 0; index < shown.size(); ++index)
        EXPECT_NEAR(shown[index].seconds, index * frameGap, 1e-6);
    EXPECT_EQ(failedCount, 0);
    EXPECT_EQ(worker.droppedFrames(), 0u);
    EXPECT_TRUE(worker.isActive()) << "an ended video still counts as playing until stopped";
}

TEST_F(PacedVideoWorkerTests, DropsFramesTheClockOvertookInsteadOfShowingThemLate)
{
    worker.play(oneSecond, {});
    ASSERT_TRUE(waitForFirstFrame());
    ASSERT_TRUE(waitUntil([this] { return worker.isSettled(); }));

    // The main thread comes back 0.1 s later, when the frames at 0.04 and 0.08 are both due.
    time.monotonicClock().advance(Seconds(0.1));
    time.scheduler().runDue();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NEAR(shown[1].seconds, 0.08, 1e-6) << "the newest due frame shows; the one it overtook never does";
    EXPECT_EQ(worker.droppedFrames(), 1u);

    // Then it keeps the video's pace again, without a stall, to the end.
    for (int step = 0; step < 50 && endedCount == 0; ++step)
        advance(frameGap / 2);
    EXPECT_EQ(endedCount, 1);
    // One of the 25 frames was dropped, so 24 were shown.
    EXPECT_EQ(shown.size(), 24u);
    EXPECT_EQ(worker.droppedFrames(), 1u);
    for (std::size_t index = 1; index < shown.size(); ++index)
        EXPECT_GT(shown[index].seconds, shown[index - 1].seconds);
}

TEST_F(PacedVideoWorkerTests, LoopsItsStretchAtTheVideosPaceAcrossTheSeam)
{
    // Between frames, so frame 0.4 opens the stretch and frame 0.8 closes it.
    worker.play(segmented, [](const VideoInfo&) {
        // Frames at 0.40, 0.44 and so on up to 0.76 lie in this stretch, ten in all. They are
        // exactly the green segment, so a red or blue frame would betray a wrong edge.
        return PacedVideoPlan{0, 0.38, 0.78, VideoRepeat::loop};
    });
    ASSERT_TRUE(waitForFirstFrame());
    advance(frameGap / 4);
    for (int step = 0; step < 50; ++step)
        advance(frameGap / 2);
    const double elapsed = frameGap / 4 + 50 * frameGap / 2;
    // After 1.01 s, 26 frames are due, which takes the loop across its seam twice. The count of
    // 1000 only keeps dueBy() from capping the result.
    ASSERT_EQ(shown.size(), dueBy(elapsed, 1000)) << "the seam takes one frame's time like any other";
    for (std::size_t index = 0; index < shown.size(); ++index) {
        SCOPED_TRACE(index);
        // The position starts over after ten frames: index 9 is at 0.76 s, index 10 at 0.40 s
        // again, and the last, index 25, at 0.60 s.
        EXPECT_NEAR(shown[index].seconds, 0.4 + (index % 10) * frameGap, 1e-6);
        EXPECT_TRUE(near(shown[index].image.pixelColor(8, 8), Qt::green));
    }
    EXPECT_EQ(endedCount, 0);
    EXPECT_EQ(worker.droppedFrames(), 0u);
}

TEST_F(PacedVideoWorkerTests, APausedStartShowsTheFirstFrameAndTimeWaitsWhilePaused)
{
    // The third argument starts the video paused; its first frame must still appear.
    worker.play(oneSecond, {}, true);
    ASSERT_TRUE(waitForFirstFrame());
    advance(1);
    EXPECT_EQ(shown.size(), 1u);

    worker.setPaused(false);
    // 0.06 s of playing time: the frame at 0.04 s is due, the one at 0.08 s is not.
    advance(frameGap * 1.5);
    EXPECT_EQ(shown.size(), 2u) << "time counts on from where it stood";

    worker.setPaused(true);
    advance(1);
    EXPECT_EQ(shown.size(), 2u);
    worker.setPaused(false);
    // Playing time goes on from 0.06 to 0.07 s, still short of 0.08. The next advance takes it to
    // 0.09, and the third frame shows. Had the paused second counted, frames would have been shown
    // or dropped here.
    advance(frameGap * 0.25);
    EXPECT_EQ(shown.size(), 2u);
    advance(frameGap * 0.5);
    EXPECT_EQ(shown.size(), 3u);
    EXPECT_EQ(worker.droppedFrames(), 0u);
}

TEST_F(PacedVideoWorkerTests, StopEndsTheThreadWhereverItIsAndNothingMoreArrives)
{
    // Right away (opening or decoding), and once the decoder waits for room with frames made.
    for (const bool afterFirstFrame : {false, true}) {
        SCOPED_TRACE(afterFirstFrame);
        shown.clear();
        worker.play(oneSecond, {});
        if (afterFirstFrame) {
            ASSERT_TRUE(waitForFirstFrame());
            ASSERT_TRUE(waitUntil([this] { return worker.isSettled(); }));
        }
        // In the first pass no frame need have come yet, so the count is compared with what it was
        // before the stop, not with a fixed number.
        const std::size_t before = shown.size();
        worker.stop();
        EXPECT_FALSE(worker.isActive());
        EXPECT_TRUE(worker.isSettled());
        // Time and the event loop both move on, so that a timer or a queued notice left behind by
        // the stopped thread would show itself.
        time.advance(2);
        QCoreApplication::processEvents();
        EXPECT_EQ(shown.size(), before);
        EXPECT_EQ(endedCount + failedCount, 0);
    }
}

TEST_F(PacedVideoWorkerTests, StopAndDestructionNeverWaitForAThreadHeldByItsFile)
{
    // The decoding thread is held where a stalled stick would hold it, until the test lets go.
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        std::atomic<bool> reached{false};
        std::atomic<bool> passed{false};
    };
    // Shared ownership, because the planner keeps its own reference: a held thread can still use
    // the gate however the test ends.
    auto gate = std::make_shared<Gate>();
    const auto heldPlanner = [gate](const VideoInfo&) {
        // Set before waiting, and by whichever of the two threads comes first, so it tells that at
        // least one is held.
        gate->reached = true;
        std::unique_lock lock(gate->mutex);
        gate->opened.wait(lock, [&] { return gate->open; });
        gate->passed = true;
        return PacedVideoPlan{};
    };
    auto doomed = std::make_unique<PacedVideoWorker>(&time.scheduler());
    int reports = 0;
    QObject::connect(doomed.get(), &PacedVideoWorker::frameReady, [&] { ++reports; });
    QObject::connect(doomed.get(), &PacedVideoWorker::failed, [&] { ++reports; });
    worker.play(oneSecond, heldPlanner);
    doomed->play(oneSecond, heldPlanner);
    ASSERT_TRUE(waitUntil([&] { return gate->reached.load(); }));

    worker.stop();
    EXPECT_FALSE(worker.isActive());
    // If stop() or the destructor joined its thread, the test would hang here, since the gate is
    // opened only further down.
    doomed.reset();
    EXPECT_FALSE(gate->passed) << "both returned while their threads were still held";

    {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    // Both threads may be waiting on the gate, so waking just one could leave the other held.
    gate->opened.notify_all();
    ASSERT_TRUE(waitUntil([&] { return gate->passed.load(); }));
    time.advance(2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(endedCount + failedCount + reports, 0) << "nothing arrives from a stopped thread";
}

TEST_F(PacedVideoWorkerTests, PlayingAnotherFileShowsOnlyTheNewOne)
{
    worker.play(oneSecond, {});
    ASSERT_TRUE(waitForFirstFrame());
    ASSERT_TRUE(waitUntil([this] { return worker.isSettled(); }));
    worker.play(blue, {});
    // Cleared after the new play(), with no event loop run in between, so a late frame of the
    // green video would land in the emptied list and fail the colour check.
    shown.clear();
    ASSERT_TRUE(waitForFirstFrame());
    for (int step = 0; step < 30 && endedCount == 0; ++step)
        advance(frameGap / 2);
    EXPECT_EQ(endedCount, 1) << "only the file playing now ends";
    // 0.4 s at 25 frames a second is 10 frames.
    EXPECT_EQ(shown.size(), 10u);
    for (const auto& frame : shown)
        EXPECT_TRUE(near(frame.image.pixelColor(8, 8), Qt::blue));
}

TEST_F(PacedVideoWorkerTests, DestroyedWithFramesDecodedAndTheirNoticeQueued)
{
    auto doomed = std::make_unique<PacedVideoWorker>(&time.scheduler());
    int delivered = 0;
    QObject::connect(doomed.get(), &PacedVideoWorker::frameReady, [&] { ++delivered; });
    doomed->play(oneSecond, {});
    // Without running the event loop, so the notice of the first frame stays queued.
    const QDeadlineTimer deadline(std::chrono::seconds(60));
    // Yields instead of processing events, until the decoder has filled its room for frames ahead.
    // The deadline is in real time and keeps a stuck decoder from hanging the test.
    while (doomed->framesWaiting() < PacedVideoWorker::framesAhead && !deadline.hasExpired())
        std::this_thread::yield();
    ASSERT_EQ(doomed->framesWaiting(), PacedVideoWorker::framesAhead);
    doomed.reset();
    // Gives the queued notice its chance to be delivered after the worker is gone; the count below
    // shows that it was not.
    QCoreApplication::processEvents();
    time.advance(1);
    EXPECT_EQ(delivered, 0);
}

TEST_F(PacedVideoWorkerTests, AFileThatCannotPlayFailsOnceAndShowsNothing)
{
    testing_support::writeFile(folder->path() / "notes.mp4", "not a video at all");
    testing_support::writeFile(folder->path() / "empty.mp4", "");
    const auto audioOnly = media_fixtures::videoFixture("audio-only.mp4");
    ASSERT_TRUE(std::filesystem::exists(audioOnly));
    // No file, text, no bytes, and a sound file without pictures: each must end in the same single
    // failure. The one worker is reused without a stop, so a failure must also leave it ready for
    // the next file.
    for (const auto& file : {folder->path() / "missing.mp4", folder->path() / "notes.mp4",
                             folder->path() / "empty.mp4", audioOnly}) {
        SCOPED_TRACE(file.filename().string());
        failedCount = 0;
        worker.play(file, {});
        ASSERT_TRUE(waitUntil([this] { return failedCount > 0; }));
        // Goes on after the first failure, so that a second report or a late end would be counted.
        time.advance(1);
        QCoreApplication::processEvents();
        EXPECT_EQ(failedCount, 1);
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(endedCount, 0);
    }
}

TEST_F(PacedVideoWorkerTests, DamageAfterFramesHaveShownEndsTheVideo)
{
    // The first quarter of a ten-second video, its index intact.
    const auto truncated = media_fixtures::videoFixture("truncated.mp4");
    ASSERT_TRUE(std::filesystem::exists(truncated));
    worker.play(truncated, {});
    ASSERT_TRUE(waitForFirstFrame());
    // 200 steps of 0.05 s cover the ten seconds of the undamaged video, so the loop is bounded
    // even if neither signal comes.
    for (int step = 0; step < 200 && endedCount + failedCount == 0; ++step)
        advance(0.05);
    // Once a frame has been shown, damage counts as the end of the video and not as a failure,
    // unlike the files above that never gave a frame.
    EXPECT_EQ(endedCount, 1);
    EXPECT_EQ(failedCount, 0);
    EXPECT_GT(shown.size(), 1u);
}

} // namespace
} // namespace platform
