/*
 * Checks the facts read out of a video file, from real clips down to bare codec codes. The fixture
 * tests ask media_fixtures for a named clip, run AVFoundationVideoSource on it and compare the
 * poster outcome, size, duration and codecs. The plain tests below need no clip: they feed fixed
 * tables to the codec and container name lookups. Each test stands alone and no state passes
 * between them.
 */
#include "DisplayEngine/Bundle/BundleVideoSourcing.h"
#include "support/MediaFixtures.h"
#include "Platform/Video/VideoCodecTags.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace engine;
using media_fixtures::videoFixture;
using platform::fourCharCode;

namespace {

class VideoSourceTest : public testing::Test {
protected:
    // Skipping in SetUp keeps the test body from running, so no clip is asked for on a machine
    // without ffmpeg. The plain TEST cases further down do not use this fixture and still run
    // there.
    void SetUp() override
    {
        if (!media_fixtures::haveTool("ffmpeg"))
            GTEST_SKIP() << "ffmpeg is not installed";
    }
    static BundleVideoInspection inspect(const std::string& name)
    {
        const auto file = videoFixture(name);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. Inspection therefore goes on after a missing clip, and the message
        // names the clip that caused the later failures.
        EXPECT_TRUE(std::filesystem::exists(file)) << "ffmpeg could not make " << name;
        return AVFoundationVideoSource().inspect(file);
    }
};

TEST_F(VideoSourceTest, TakesThePosterAtHalfTheDurationWithTheVideoFacts)
{
    const auto inspection = inspect("ten-seconds.mp4");
    EXPECT_EQ(inspection.outcome, BundlePosterOutcome::primaryTimestamp);
    ASSERT_TRUE(inspection.poster);
    EXPECT_EQ(inspection.poster->size(), QSize(320, 240));
    ASSERT_TRUE(inspection.durationSeconds);
    EXPECT_NEAR(*inspection.durationSeconds, 10.0, 0.1);
    EXPECT_EQ(inspection.width, 320);
    EXPECT_EQ(inspection.height, 240);
    EXPECT_EQ(inspection.videoCodec, "h264");
    EXPECT_FALSE(inspection.hasAudio);
    EXPECT_FALSE(inspection.audioCodec);
}

TEST_F(VideoSourceTest, FallsBackToHalfASecondWhenTheMiddleIsMissing)
{
    // The index still promises ten seconds, but the data stops early.
    const auto inspection = inspect("truncated.mp4");
    EXPECT_EQ(inspection.outcome, BundlePosterOutcome::fallbackTimestamp);
    ASSERT_TRUE(inspection.poster);
    EXPECT_FALSE(inspection.poster->isNull());
}

TEST_F(VideoSourceTest, ReportsTheDisplayedSizeOfARotatedVideoAndItsAudio)
{
    const auto inspection = inspect("rotated.mp4");
    EXPECT_EQ(inspection.outcome, BundlePosterOutcome::primaryTimestamp);
    EXPECT_EQ(inspection.width, 32);
    EXPECT_EQ(inspection.height, 64);
    ASSERT_TRUE(inspection.poster);
    EXPECT_EQ(inspection.poster->size(), QSize(32, 64));
    EXPECT_TRUE(inspection.hasAudio);
    EXPECT_EQ(inspection.audioCodec, "aac");
}

TEST_F(VideoSourceTest, AnAudioOnlyOrUnreadableFileHasNoPoster)
{
    const auto audioOnly = inspect("audio-only.mp4");
    EXPECT_EQ(audioOnly.outcome, BundlePosterOutcome::unavailable);
    EXPECT_FALSE(audioOnly.poster);
    EXPECT_FALSE(audioOnly.width);
    EXPECT_FALSE(audioOnly.height);
    // An absent codec is an empty optional, which differs from "unknown": that name stands for a
    // track whose code is not in the list, as hev1 shows below.
    EXPECT_FALSE(audioOnly.videoCodec);
    EXPECT_TRUE(audioOnly.hasAudio);
    EXPECT_EQ(audioOnly.audioCodec, "aac");

    testing_support::TempDir folder;
    testing_support::writeFile(folder / "clip.mov", "not a video");
    const auto unreadable = AVFoundationVideoSource().inspect(folder / "clip.mov");
    EXPECT_EQ(unreadable.outcome, BundlePosterOutcome::unavailable);
    EXPECT_FALSE(unreadable.poster);
    EXPECT_FALSE(unreadable.durationSeconds);
    EXPECT_FALSE(unreadable.hasAudio);
}

TEST_F(VideoSourceTest, NamesOnlyTheListedSampleEntries)
{
    EXPECT_EQ(inspect("hvc1.mp4").videoCodec, "hevc");
    // hvc1 and hev1 both carry HEVC, but the lookup goes by the sample entry code and lists only
    // hvc1.
    EXPECT_EQ(inspect("hev1.mp4").videoCodec, "unknown");
    EXPECT_EQ(inspect("silent.mkv").videoCodec, "h264");
    EXPECT_EQ(inspect("mpeg4.avi").videoCodec, "mpeg4");
}

TEST(BundleVideoCodecs, MapsFourCharacterCodesToManifestNames)
{
    const std::pair<const char*, const char*> video[] = {
        {"avc1", "h264"}, {"hvc1", "hevc"}, {"mp4v", "mpeg4"}, {"apcn", "prores"}, {"apch", "prores"},
        {"apcs", "prores"}, {"apco", "prores"}, {"ap4h", "prores"}, {"av01", "av1"}, {"vp09", "vp9"},
        {"hev1", "unknown"}, {"avc3", "unknown"}};
    for (const auto& [code, name] : video)
        EXPECT_EQ(BundleVideoCodecs::videoCodecName(fourCharCode(code)), name) << code;
    // The code is compared with all four characters, so "aac " needs its trailing space.
    const std::pair<const char*, const char*> audio[] = {
        {"aac ", "aac"}, {".mp3", "mp3"}, {"ac-3", "ac3"}, {"lpcm", "pcm"}, {"opus", "opus"}, {"mp4a", "unknown"}};
    for (const auto& [code, name] : audio)
        EXPECT_EQ(BundleVideoCodecs::audioCodecName(fourCharCode(code)), name) << code;
    EXPECT_EQ(BundleVideoCodecs::videoCodecName(0), "unknown");
}

TEST(BundleContainers, NamesTheContainerByTheLowerCasedExtension)
{
    // The extension is lower-cased before the lookup, so a.3GPP is looked up as 3gpp and gives
    // 3gp. A name without an extension gives "unknown".
    const std::pair<const char*, const char*> cases[] = {
        {"a.MOV", "mov"}, {"a.mov", "mov"}, {"a.QT", "mov"}, {"a.3GPP", "3gp"}, {"clip", "unknown"},
        {"a.m2ts", "m2ts"}, {"a.Mkv", "mkv"}, {"a.rmvb", "rmvb"}};
    for (const auto& [file, container] : cases)
        EXPECT_EQ(BundleContainers::container(file), container) << file;
}

} // namespace
