#include "Player/PlayerVideo.h"

#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QImage>
#include <gtest/gtest.h>

using namespace player;
using testing_support::TempDir;
using testing_support::waitUntil;

namespace {

// The player's own video on the worker it ships with, its time stepped by the test.
class ThreadedPlayerVideoTest : public testing::Test {
protected:
    void SetUp() override
    {
        video.onFrame = [this](const QImage& frame) { frames.push_back(frame); };
        video.onEnded = [this] { ++ended; };
        // As the show does: a failed video is stopped from within its report.
        video.onFailed = [this] {
            ++failed;
            video.stop();
        };
    }
    // Steps time until the video reports its end or a failure.
    bool playToItsEnd()
    {
        return waitUntil([this] {
            time.advance(0.05);
            return ended + failed > 0;
        });
    }

    testing_support::FakeTime time;
    TempDir folder;
    ThreadedPlayerVideo video;
    std::vector<QImage> frames;
    int ended = 0;
    int failed = 0;
};

TEST_F(ThreadedPlayerVideoTest, PlaysTheFileOnceWithFramesFittedIntoTheBounds)
{
    const auto file = media_fixtures::makeVideo(folder.path(), "wide.mp4", QSize(200, 100), 0.5, Qt::red);
    video.play(file, QSize(100, 100), false);
    ASSERT_TRUE(playToItsEnd());
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(failed, 0);
    ASSERT_FALSE(frames.empty());
    for (const auto& frame : frames)
        EXPECT_EQ(frame.size(), QSize(100, 50));
    EXPECT_TRUE(media_fixtures::near(frames.back().pixelColor(50, 25), Qt::red));
}

TEST_F(ThreadedPlayerVideoTest, AFileThatCannotBeOpenedFailsAndCanBeStoppedFromTheReport)
{
    testing_support::writeFile(folder / "broken.mp4", "not a video");
    video.play(folder / "broken.mp4", QSize(100, 100), false);
    ASSERT_TRUE(playToItsEnd());
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(frames.empty());
}

} // namespace
