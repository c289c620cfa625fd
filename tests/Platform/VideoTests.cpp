/*
 * Checks the video inspector and decoder against small files made with ffmpeg, whose pictures have
 * known colours in known places. Opening, inspecting and decoding return a value or an error text,
 * so the tests assert a result before they dereference it. A decoder keeps its position:
 * nextFrame() goes on until it yields an empty frame, and seek() starts it over. Two tests work on
 * several threads at once and read what those collected only after joining them. The codec tag
 * test needs no file and so runs without ffmpeg.
 */
#include "support/MediaFixtures.h"
#include "Platform/Log.h"
#include "Platform/Video/VideoCodecTags.h"
#include "Platform/Video/VideoDecoder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace platform;
using namespace media_fixtures;
using testing_support::TempDir;

namespace {

// Each test makes the videos it asks for, once per process (tests run one per process).
class VideoTest : public testing::Test {
protected:
    // GTEST_SKIP() in SetUp() keeps the test body from running at all, so without the tool these
    // tests are skipped and do not fail.
    void SetUp() override
    {
        if (!haveTool("ffmpeg"))
            GTEST_SKIP() << "ffmpeg is not installed";
    }

    // Uses EXPECT because ASSERT returns without a value and cannot stand in a function that
    // returns a path. A missing fixture is reported here, and the caller still gets the path.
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
    // Tags have four characters, so aac is filled up with a space; the codec name is not.
    EXPECT_EQ(fourCharCodeText(info->audioCodecTag), "aac ");
    EXPECT_EQ(info->audioCodecName, "aac");
}

TEST_F(VideoTest, NamesCodecsOfContainersWithoutIsoSampleEntries)
{
    struct Case {
        const char* name;
        const char* videoTag;
    };
    // H.264 in Matroska must be reported as avc1, just as it is in an MP4, while the two HEVC
    // files must keep hvc1 and hev1 apart.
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
    // Corners run top left, top right, bottom left, bottom right. Unturned they are red, green,
    // blue, white; a quarter turn clockwise brings blue to the top left, red to the top right,
    // white to the bottom left and green to the bottom right.
    const Corners clockwise{blue, red, white, green};
    // Compares two booleans, so both directions are tested: at 90 the picture must match the
    // clockwise corners, at 270 it must not.
    EXPECT_EQ(cornersNear(frame->image, clockwise), info->rotation == 90);

    // 16 limits the longer edge after the turn: 32x64 shrinks by 4 to 8x16.
    const auto small = videoFrameNear(file("rotated.mp4"), 1.0, 16);
    ASSERT_TRUE(small) << small.error();
    EXPECT_EQ(small->image.size(), QSize(8, 16));
}

TEST_F(VideoTest, FrameNearHonoursTheTolerance)
{
    // One decoder serves all the calls, so the loose request that follows the exact one at 1.5 s
    // also makes it go back to 0.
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
    // No frame is near NaN, so the answer must be an error and not some picture.
    EXPECT_FALSE((*decoder)->frameNear(std::nan(""), 0));
}

TEST_F(VideoTest, PlaysFramesInOrderAndLoopsBySeekingToTheStart)
{
    auto decoder = VideoDecoder::open(file("silent.mkv"));
    ASSERT_TRUE(decoder) << decoder.error();
    std::vector<double> times;
    for (;;) {
        // Two layers: a false result is a decoding error, a true one holding nothing is the end of
        // the video.
        auto frame = (*decoder)->nextFrame();
        ASSERT_TRUE(frame) << frame.error();
        if (!*frame)
            break;
        times.push_back((*frame)->seconds);
    }
    // Twenty frames 0.1 s apart, from 0 to 19 x 0.1 = 1.9.
    ASSERT_EQ(times.size(), 20u);
    EXPECT_NEAR(times.front(), 0.0, 0.01);
    EXPECT_NEAR(times.back(), 1.9, 0.01);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));

    // The loop ran the decoder to its end; seeking back has to make it give frames again, starting
    // with the first.
    ASSERT_TRUE((*decoder)->seek(0));
    auto again = (*decoder)->nextFrame();
    ASSERT_TRUE(again && *again);
    EXPECT_NEAR((*again)->seconds, 0.0, 0.01);
    EXPECT_TRUE(cornersNear((*again)->image, {red, green, blue, white}));
}

// Videos as cameras and phones make them, landscape, portrait and of odd sizes, converted on
// several threads at once as an export does: every frame must come out whole and unsheared, and
// the conversion must write nothing outside its picture (valgrind and the sanitizers watch that).
TEST_F(VideoTest, ConvertsFramesOfEverySizeOnSeveralThreadsAtOnce)
{
    struct Case {
        QSize size;
        const char* pixelFormat;
        int longEdge;
    };
    // 333x197 is made as yuv444p because yuv420p halves the colour planes and libx264 takes only
    // even sizes for it. A long edge of 0 keeps the video's own size; 701 and 333 ask for odd
    // ones.
    const std::vector<Case> cases{
        {{1920, 1080}, "yuv420p", 0}, {{1280, 720}, "yuv420p", 0}, {{1080, 1920}, "yuv420p", 0},
        {{1080, 1920}, "yuv420p", 701}, {{1920, 1080}, "yuv420p", 333}, {{333, 197}, "yuv444p", 0},
        {{202, 362}, "yuv420p", 0},
    };
    TempDir folder;
    std::vector<std::filesystem::path> files;
    for (const Case& testCase : cases) {
        const QString size = QStringLiteral("%1x%2").arg(testCase.size.width()).arg(testCase.size.height());
        // 1920x1080 and 1080x1920 both occur twice, so the running number keeps the second file
        // from replacing the first.
        const auto output = folder / (size.toStdString() + "-" + std::to_string(files.size()) + ".mp4");
        // Red on the left, blue on the right half.
        ASSERT_TRUE(makeVideo(output, {"-f", "lavfi", "-i", "color=c=red:s=" + size + ":r=10:d=0.5", "-vf",
                                       "drawbox=x=iw/2:y=0:w=iw/2:h=ih:color=blue:t=fill", "-c:v", "libx264",
                                       "-preset", "ultrafast", "-pix_fmt", testCase.pixelFormat}))
            << size.toStdString();
        files.push_back(output);
    }

    constexpr int threads = 4;
    // One string per worker, so no lock is needed; the vector keeps its size while the threads
    // run.
    std::vector<std::string> failures(threads);
    std::vector<std::thread> workers;
    for (int worker = 0; worker < threads; ++worker) {
        workers.emplace_back([&, worker] {
            std::string& failed = failures[worker];
            for (std::size_t round = 0; round < cases.size(); ++round) {
                // Shifts the starting file by the worker's number, so the threads begin on
                // different sizes and still cover all seven: worker 3 takes 3, 4, 5, 6, 0, 1, 2.
                const std::size_t index = (round + std::size_t(worker)) % cases.size();
                const Case& testCase = cases[index];
                auto decoder = VideoDecoder::open(files[index]);
                if (!decoder) {
                    failed += decoder.error() + "\n";
                    continue;
                }
                (*decoder)->setOutputLongEdge(testCase.longEdge);
                // 1080x1920 at edge 701 gives 394x701, since 701 x 1080 / 1920 = 394.3. The check
                // below allows one pixel for rounding.
                const QSize expected = testCase.longEdge == 0
                                           ? testCase.size
                                           : testCase.size.scaled(testCase.longEdge, testCase.longEdge,
                                                                  Qt::KeepAspectRatio);
                int frames = 0;
                for (;;) {
                    auto frame = (*decoder)->nextFrame();
                    if (!frame) {
                        failed += frame.error() + "\n";
                        break;
                    }
                    if (!*frame)
                        break;
                    ++frames;
                    const QImage& image = (*frame)->image;
                    const int right = image.width() - 1;
                    const int bottom = image.height() - 1;
                    // Samples near the four corners and at a quarter and three quarters of the
                    // width. At 1920 wide those are 480 and 1440, on either side of the border at
                    // 960, so sheared rows would bring the wrong colour under them. Rows must also
                    // lie without padding, at 4 bytes a pixel.
                    const bool whole =
                        std::abs(image.width() - expected.width()) <= 1 &&
                        std::abs(image.height() - expected.height()) <= 1 &&
                        image.format() == QImage::Format_RGB32 && image.bytesPerLine() == qsizetype(image.width()) * 4 &&
                        near(image.pixelColor(1, 1), red) && near(image.pixelColor(right, 1), blue) &&
                        near(image.pixelColor(1, bottom), red) && near(image.pixelColor(right, bottom), blue) &&
                        near(image.pixelColor(image.width() / 4, image.height() / 2), red) &&
                        near(image.pixelColor(image.width() * 3 / 4, image.height() / 2), blue);
                    if (!whole) {
                        failed += files[index].filename().string() + " at edge " + std::to_string(testCase.longEdge) +
                                  ": a " + std::to_string(image.width()) + "x" + std::to_string(image.height()) +
                                  " frame is not the picture\n";
                    }
                }
                // 0.5 s at 10 frames a second makes 5, so a video that stops early is caught too.
                if (frames != 5)
                    failed += files[index].filename().string() + ": " + std::to_string(frames) + " frames\n";
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    for (const std::string& failed : failures)
        EXPECT_EQ(failed, "");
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
    // No video stream means an invalid size; 0x0 would count as valid for QSize.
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
    // missing.mp4 is not written above, so the same error text must cover an absent file as well
    // as the refused ones.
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

// FFmpeg's complaints about files it cannot read reach the program's log whole, one line each and
// at error level, from several threads at once; the terminal sees none of them.
TEST_F(VideoTest, TheVideoLibrariesSpeakThroughTheProgramsLogOnly)
{
    TempDir local;
    testing_support::writeFile(local / "notes.mp4", "not a video at all");
    testing_support::writeFile(local / "list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nnotes.mp4\n");
    struct Entry {
        LogLevel level;
        std::string category;
        std::string message;
    };
    std::mutex lock;
    std::vector<Entry> entries;
    // Holds references to lock and entries, so it has to be taken out again before they go out of
    // scope.
    Logger::setSink([&](LogLevel level, const std::string& category, const std::string& message) {
        std::lock_guard guard(lock);
        entries.push_back({level, category, message});
    });
    // Flushed first, so that text buffered earlier does not land in the capture and count against
    // the libraries.
    std::fflush(stderr);
    // Keeps a second descriptor for the real stderr, without which it could not be put back after
    // the redirect.
    const int terminal = ::dup(STDERR_FILENO);
    const auto captured = local / "stderr.txt";
    const int capture = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(capture, 0);
    ::dup2(capture, STDERR_FILENO);
    constexpr int threads = 4;
    std::vector<std::thread> workers;
    for (int worker = 0; worker < threads; ++worker) {
        workers.emplace_back([&] {
            EXPECT_FALSE(inspectVideo(local / "notes.mp4"));
            EXPECT_FALSE(inspectVideo(local / "list.m3u8"));
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    // Buffered text has to reach the capture before stderr is restored, or it would slip past the
    // size check.
    std::fflush(stderr);
    ::dup2(terminal, STDERR_FILENO);
    ::close(terminal);
    ::close(capture);
    Logger::setSink({});

    EXPECT_EQ(std::filesystem::file_size(captured), 0u);
    int unreadable = 0;
    int refused = 0;
    // Other messages are allowed if they carry the category and hold no line break; only the two
    // known complaints are counted.
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.message);
        EXPECT_EQ(entry.category, "ffmpeg");
        EXPECT_EQ(entry.message.find('\n'), std::string::npos);
        const bool moov = entry.message.starts_with("[mov,mp4") && entry.message.ends_with("] moov atom not found");
        const bool playlist = entry.message.starts_with("[hls @ ") &&
                              entry.message.find("] Format not on whitelist 'mov,") != std::string::npos;
        // A bool adds 0 or 1. Four threads open each file once, so both counts must reach 4; a
        // message cut in pieces would not match its pattern.
        unreadable += moov && entry.level == LogLevel::error;
        refused += playlist && entry.level == LogLevel::error;
    }
    EXPECT_EQ(unreadable, threads);
    EXPECT_EQ(refused, threads);
}

TEST(VideoCodecTags, FourCharacterCodesPutTheFirstCharacterHighest)
{
    // a is 0x61, v 0x76, c 0x63 and 1 is 0x31, read from the highest byte down.
    EXPECT_EQ(fourCharCode("avc1"), 0x61766331u);
    EXPECT_EQ(fourCharCode("aac"), fourCharCode("aac "));
    EXPECT_EQ(fourCharCodeText(fourCharCode(".mp3")), ".mp3");
}

} // namespace
