#include "support/MediaFixtures.h"
#include "Platform/Video/VideoCodecTags.h"
#include "Platform/Video/VideoDecoder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform;
using namespace media_fixtures;
using testing_support::TempDir;

namespace {

// Each test makes the videos it asks for, once per process (tests run one per process).
class VideoTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!haveTool("ffmpeg"))
            GTEST_SKIP() << "ffmpeg is not installed";
    }

    static std::filesystem::path file(const std::string& name)
    {
        const auto path = videoFixture(name);
        EXPECT_TRUE(std::filesystem::exists(path)) << "ffmpeg could not make " << name;
        return path;
    }
};

TEST_F(VideoTest, InspectsDurationSizeCodecsAndAudio)
{
    const auto info = inspectVideo(file("plain.mp4"));
    ASSERT_TRUE(info) << info.error();
    ASSERT_TRUE(info->durationSeconds);
    EXPECT_NEAR(*info->durationSeconds, 2.0, 0.1);
    EXPECT_TRUE(info->hasVideo);
    EXPECT_EQ(info->naturalSize, QSize(64, 32));
    EXPECT_EQ(info->displayedSize, QSize(64, 32));
    EXPECT_EQ(info->rotation, 0);
    EXPECT_EQ(fourCharCodeText(info->videoCodecTag), "avc1");
    EXPECT_EQ(info->videoCodecName, "h264");
    EXPECT_TRUE(info->hasAudio);
    EXPECT_EQ(fourCharCodeText(info->audioCodecTag), "aac ");
    EXPECT_EQ(info->audioCodecName, "aac");
}

TEST_F(VideoTest, NamesCodecsOfContainersWithoutIsoSampleEntries)
{
    struct Case {
        const char* name;
        const char* videoTag;
    };
    for (const Case& testCase : {Case{"silent.mkv", "avc1"}, Case{"mpeg4.avi", "mp4v"}, Case{"hvc1.mp4", "hvc1"},
                                 Case{"hev1.mp4", "hev1"}}) {
        SCOPED_TRACE(testCase.name);
        const auto info = inspectVideo(file(testCase.name));
        ASSERT_TRUE(info) << info.error();
        EXPECT_EQ(fourCharCodeText(info->videoCodecTag), testCase.videoTag);
        EXPECT_FALSE(info->hasAudio);
        EXPECT_EQ(info->audioCodecTag, 0u);
    }
}

TEST_F(VideoTest, AppliesTheDisplayMatrixToSizeAndPixels)
{
    const auto info = inspectVideo(file("rotated.mp4"));
    ASSERT_TRUE(info) << info.error();
    EXPECT_TRUE(info->rotation == 90 || info->rotation == 270) << info->rotation;
    EXPECT_EQ(info->naturalSize, QSize(64, 32));
    EXPECT_EQ(info->displayedSize, QSize(32, 64));

    const auto frame = videoFrameNear(file("rotated.mp4"), 1.0);
    ASSERT_TRUE(frame) << frame.error();
    EXPECT_EQ(frame->image.size(), QSize(32, 64));
    // ffmpeg's own auto-rotation is the reference for which way the matrix turns.
    const QImage reference(qpath(file("reference.png")));
    ASSERT_EQ(reference.size(), QSize(32, 64));
    const Corners expected = cornersOf(reference);
    EXPECT_TRUE(cornersNear(frame->image, expected));
    const Corners clockwise{blue, red, white, green};
    EXPECT_EQ(cornersNear(frame->image, clockwise), info->rotation == 90);

    const auto small = videoFrameNear(file("rotated.mp4"), 1.0, 16);
    ASSERT_TRUE(small) << small.error();
    EXPECT_EQ(small->image.size(), QSize(8, 16));
}

TEST_F(VideoTest, FrameNearHonoursTheTolerance)
{
    auto decoder = VideoDecoder::open(file("twotone.mp4"));
    ASSERT_TRUE(decoder) << decoder.error();
    // Exact: the frame at 1.5 s is blue, though the only key frame (red) is at 0.
    const auto exact = (*decoder)->frameNear(1.5, 0);
    ASSERT_TRUE(exact) << exact.error();
    EXPECT_TRUE(near(exact->image.pixelColor(32, 16), blue));
    EXPECT_NEAR(exact->seconds, 1.5, 0.11);
    // Any distance: the key frame itself.
    const auto loose = (*decoder)->frameNear(1.5);
    ASSERT_TRUE(loose) << loose.error();
    EXPECT_TRUE(near(loose->image.pixelColor(32, 16), red));
    EXPECT_NEAR(loose->seconds, 0.0, 0.01);
    // Past the end: the last frame.
    const auto past = (*decoder)->frameNear(60, 0);
    ASSERT_TRUE(past) << past.error();
    EXPECT_TRUE(near(past->image.pixelColor(32, 16), blue));
    EXPECT_FALSE((*decoder)->frameNear(std::nan(""), 0));
}

TEST_F(VideoTest, PlaysFramesInOrderAndLoopsBySeekingToTheStart)
{
    auto decoder = VideoDecoder::open(file("silent.mkv"));
    ASSERT_TRUE(decoder) << decoder.error();
    std::vector<double> times;
    for (;;) {
        auto frame = (*decoder)->nextFrame();
        ASSERT_TRUE(frame) << frame.error();
        if (!*frame)
            break;
        times.push_back((*frame)->seconds);
    }
    ASSERT_EQ(times.size(), 20u);
    EXPECT_NEAR(times.front(), 0.0, 0.01);
    EXPECT_NEAR(times.back(), 1.9, 0.01);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));

    ASSERT_TRUE((*decoder)->seek(0));
    auto again = (*decoder)->nextFrame();
    ASSERT_TRUE(again && *again);
    EXPECT_NEAR((*again)->seconds, 0.0, 0.01);
    EXPECT_TRUE(cornersNear((*again)->image, {red, green, blue, white}));
}

TEST_F(VideoTest, FirstDecodableFrameAndAudioOnlyFiles)
{
    const auto first = firstDecodableVideoFrame(file("rotated.mp4"), 32);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->image.size(), QSize(16, 32));

    const auto audioOnly = inspectVideo(file("audio-only.mp4"));
    ASSERT_TRUE(audioOnly) << audioOnly.error();
    EXPECT_FALSE(audioOnly->hasVideo);
    EXPECT_TRUE(audioOnly->hasAudio);
    EXPECT_EQ(audioOnly->videoCodecTag, 0u);
    EXPECT_FALSE(audioOnly->displayedSize.isValid());
    const auto noFrame = videoFrameNear(file("audio-only.mp4"), 0.5);
    ASSERT_FALSE(noFrame);
    EXPECT_NE(noFrame.error().find("no video stream"), std::string::npos) << noFrame.error();
    EXPECT_FALSE(firstDecodableVideoFrame(file("audio-only.mp4")));
}

TEST_F(VideoTest, OpensLocalMediaFilesOnlyAndSaysWhatFailed)
{
    TempDir local;
    // A playlist and a concat list would make the demuxer open other files.
    testing_support::writeFile(local / "list.m3u8",
                               "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n" + file("plain.mp4").string() +
                                   "\n#EXT-X-ENDLIST\n");
    testing_support::writeFile(local / "list.txt",
                               "ffconcat version 1.0\nfile '" + file("plain.mp4").string() + "'\n");
    testing_support::writeFile(local / "notes.mp4", "not a video at all");
    for (const char* name : {"list.m3u8", "list.txt", "notes.mp4", "missing.mp4"}) {
        SCOPED_TRACE(name);
        const auto info = inspectVideo(local / name);
        ASSERT_FALSE(info);
        EXPECT_NE(info.error().find("Cannot open video " + (local / name).string()), std::string::npos)
            << info.error();
        EXPECT_FALSE(videoFrameNear(local / name, 0.5));
    }
    // A name that looks like a protocol is still a plain file.
    std::filesystem::copy_file(file("plain.mp4"), local / "concat:plain.mp4");
    EXPECT_TRUE(inspectVideo(local / "concat:plain.mp4"));
}

TEST(VideoCodecTags, FourCharacterCodesPutTheFirstCharacterHighest)
{
    EXPECT_EQ(fourCharCode("avc1"), 0x61766331u);
    EXPECT_EQ(fourCharCode("aac"), fourCharCode("aac "));
    EXPECT_EQ(fourCharCodeText(fourCharCode(".mp3")), ".mp3");
}

} // namespace
