/*
 * Runs the writer's per-item steps one at a time instead of a whole export. The fixture owns a
 * temporary folder with a staging tree inside it, and writeItem passes a source record through
 * BundleWriter::writeItemAssets with the fake encoder and video source. Reports and counts gather
 * in the fixture, so a test that writes two items sees the sum of both. The logo copy and the
 * readme text are tested by direct calls.
 */
#include "BundleWriterFakes.h"
#include "DisplayEngine/Bundle/BundleWriteError.h"
#include "DisplayEngine/Bundle/BundleWriterItems.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace bundle_writer_testing;
using testing_support::TempDir;
using testing_support::readFile;
using testing_support::writeFile;
namespace fs = std::filesystem;

namespace {

class BundleWriterItemsTest : public testing::Test {
protected:
    // folder is declared before staging and request, and members are built in that order. Moving
    // it below them would make this list read a folder that does not exist yet.
    BundleWriterItemsTest() : staging(folder / "Mum.partial"), request(folder.path(), "Mum")
    {
        for (const auto& tier : BundleFormat::tiers)
            fs::create_directories(staging / tier.directory);
    }

    SourceRecord record(const fs::path& file, const std::string& id = "0123456789abcdef")
    {
        // The file must already exist, because file_size throws otherwise. The hash is 64 times
        // the letter e and not the file's real one, so a test can see whether the writer passes on
        // the record's hash or works out its own.
        return SourceRecord{file, std::int64_t(fs::file_size(file)), {}, {}, std::string(64, 'e'), id};
    }

    std::optional<BundleItem> writeItem(const SourceRecord& source, bool originals = false)
    {
        // reports and result are passed on as they stand and are not reset between calls.
        return BundleWriter::writeItemAssets(source, request, staging, encoder, videoSource, reports, result, originals);
    }

    TempDir folder;
    fs::path staging;
    BundleWriteRequest request;
    FakeEncoder encoder;
    FakeVideoSource videoSource;
    std::vector<BundleWriteReport> reports;
    BundleWriteResult result;
};

TEST_F(BundleWriterItemsTest, CopiesAnimationsUpToTheCapAndKeepsLargerOnesAsStills)
{
    if (!media_fixtures::haveTool("convert"))
        GTEST_SKIP() << "ImageMagick convert is not installed";
    const fs::path small = folder / "small.gif";
    ASSERT_TRUE(media_fixtures::runTool("convert", {"-size", "8x8", "xc:red", "xc:blue", media_fixtures::qpath(small)}));
    // GIF readers stop at the trailer, so zeros after it only add bytes.
    fs::copy_file(small, folder / "exact.GIF");
    // Growing the file fills it with zeros up to exactly the cap, which is still accepted. The
    // second copy is one byte longer and is the smallest file that must be refused.
    fs::resize_file(folder / "exact.GIF", std::uintmax_t(BundleFormat::animatedByteCap));
    fs::copy_file(small, folder / "over.gif");
    fs::resize_file(folder / "over.gif", std::uintmax_t(BundleFormat::animatedByteCap) + 1);

    const auto exact = writeItem(record(folder / "exact.GIF", "00000000000000aa"));
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->animated, true);
    EXPECT_EQ(exact->assets->at("animated").path, "media/animated/00000000000000aa.gif");
    EXPECT_EQ(exact->assets->at("animated").bytes, BundleFormat::animatedByteCap);
    // The run of e's comes from the record, so the copied animation takes over the source's hash
    // without hashing the file again.
    EXPECT_EQ(exact->assets->at("animated").sha256, std::string(64, 'e'));

    const auto over = writeItem(record(folder / "over.gif", "00000000000000bb"));
    ASSERT_TRUE(over);
    EXPECT_FALSE(over->animated);
    EXPECT_FALSE(over->assets->count("animated"));
    EXPECT_EQ(result.animatedDowngradedCount, 1);
    ASSERT_EQ(reports.size(), 1u);
    // One byte over the cap is still shown as 25 MB, so the message names the same figure twice.
    EXPECT_EQ(reports[0], BundleWriteReport(BundleWriteReportCode::animatedAssetOmitted,
                                            "over.gif is 25 MB, over the 25 MB animation cap; exported as a still.",
                                            (folder / "over.gif").string()));
    // Two tiers and the animated copy for the first file, and two tiers alone for the second, make
    // five.
    EXPECT_EQ(result.assetFilesWritten, 2 + 1 + 2);
}

TEST_F(BundleWriterItemsTest, TellsAnimatedSourcesByTheirFrames)
{
    using media_fixtures::AnimationFrame;
    QImage frame(8, 8, QImage::Format_RGB32);
    frame.fill(Qt::red);
    media_fixtures::writeBytes(folder / "moving.webp", media_fixtures::animatedWebp({{frame, 100}, {frame, 200}}));
    media_fixtures::writeBytes(folder / "still.webp", media_fixtures::encoded(frame, "webp"));
    // Animated WebP data under a png name. It has two frames like moving.webp, so only the name
    // can make the answer differ.
    media_fixtures::writeBytes(folder / "moving.png", media_fixtures::animatedWebp({{frame, 100}, {frame, 200}}));
    EXPECT_TRUE(BundleWriter::isAnimatedSource(folder / "moving.webp"));
    EXPECT_FALSE(BundleWriter::isAnimatedSource(folder / "still.webp"));
    EXPECT_FALSE(BundleWriter::isAnimatedSource(folder / "moving.png"));  // the extension decides the kind
    if (media_fixtures::haveTool("convert")) {
        // A single frame: the gif extension alone does not make a source animated.
        ASSERT_TRUE(media_fixtures::runTool("convert", {"-size", "8x8", "xc:red", media_fixtures::qpath(folder / "one.gif")}));
        EXPECT_FALSE(BundleWriter::isAnimatedSource(folder / "one.gif"));
    }
}

// A poster tier that cannot be stored is the destination's failure: it ends the export
// instead of leaving the video out as if it had no picture.
TEST_F(BundleWriterItemsTest, APosterTierThatCannotBeStoredFailsTheExportNotTheVideo)
{
    // The full tier's file name is taken by a folder that is not empty, so only the tile can be written.
    writeFile(staging / "media" / "full" / "0123456789abcdef.jpg" / "x", "x");
    writeFile(folder / "clip.mp4", "video bytes");
    // With the fallback outcome the writer has something to report before it stores the poster.
    // The test can then check that this report survives the failure and is the only one.
    videoSource.outcome = BundlePosterOutcome::fallbackTimestamp;
    try {
        writeItem(record(folder / "clip.mp4"));
        // Reached only when writeItem returns normally. Without it the test would pass although no
        // error was thrown.
        ADD_FAILURE() << "the poster was stored";
    } catch (const BundleWriteError& error) {
        EXPECT_NE(std::string(error.what()).find("/media/full/0123456789abcdef.jpg"), std::string::npos) << error.what();
    }
    // The poster was found and only its storage failed, so it must not be counted as unavailable.
    EXPECT_EQ(result.videoPosterUnavailableCount, 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, BundleWriteReportCode::videoPosterFallbackUsed);
}

TEST_F(BundleWriterItemsTest, CopiesVideosAndOriginalsUnderTheIdWithALowerCaseExtension)
{
    writeFile(folder / "Clip.MOV", "video bytes");
    writeFile(folder / "clip", "no extension");
    // Switches the hashes off for each asset, which is why both the copied video and the tile made
    // from its poster have none below.
    request.emitSha256 = false;
    const auto video = writeItem(record(folder / "Clip.MOV"), true);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->mediaType, "video");
    EXPECT_EQ(video->assets->at("video").path, "media/video/0123456789abcdef.mov");
    EXPECT_EQ(video->assets->at("original").path, "originals/0123456789abcdef.mov");
    EXPECT_FALSE(video->assets->at("video").sha256);
    EXPECT_FALSE(video->assets->at("tile").sha256);
    EXPECT_EQ(video->assets->at("video").durationSeconds, 12.5);
    EXPECT_EQ(video->assets->at("video").videoCodec, "h264");
    EXPECT_EQ(video->assets->at("video").audioCodec, "none");
    EXPECT_EQ(video->assets->at("video").hasAudio, false);
    // The fake poster is 64 by 36, and a tile is not enlarged beyond its source.
    EXPECT_EQ(video->assets->at("tile").width, 64);
    EXPECT_EQ(result.originalsWritten, 1);
    // "video bytes" is 11 characters long.
    EXPECT_EQ(result.originalBytesWritten, 11);
    // The video, its tile and its full picture. The original is counted in originalsWritten
    // instead.
    EXPECT_EQ(result.assetFilesWritten, 3);

    // A name without an extension is treated as an image, and the fake encoder accepts its text
    // without decoding it. The original's path then ends at the id, with no dot after it.
    const auto photo = writeItem(record(folder / "clip", "fedcba9876543210"), true);
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->mediaType, "image");
    EXPECT_EQ(photo->assets->at("original").path, "originals/fedcba9876543210");
    EXPECT_EQ(readFile(staging / "originals" / "fedcba9876543210"), "no extension");
}

TEST_F(BundleWriterItemsTest, CopiesTheLogoAsItIs)
{
    writeFile(folder / "logo.jpeg", "jpeg bytes");
    BundleBrandingWriteInput branding;
    // Without a logo URL, or with one whose file is missing, copyLogo returns nothing and does not
    // throw.
    EXPECT_FALSE(BundleWriter::copyLogo(branding, staging));
    branding.setLogoSourceURL(folder / "missing.png");
    EXPECT_FALSE(BundleWriter::copyLogo(branding, staging));
    branding.setLogoSourceURL(folder / "logo.jpeg");
    // The stored name is fixed and does not follow the source's extension. The bytes are copied
    // without being converted, as the next check shows.
    EXPECT_EQ(BundleWriter::copyLogo(branding, staging), "assets/branding/logo.png");
    EXPECT_EQ(readFile(staging / "assets" / "branding" / "logo.png"), "jpeg bytes");
}

TEST(BundleWriterReadme, SaysWhatTheFolderIs)
{
    BundleManifest manifest;
    // The underline is as long as the title in characters, not bytes: this title has 10 characters
    // and gets 10 equals signs, though the è takes two bytes in UTF-8.
    manifest.title = "Grand-mère";
    manifest.createdUtc = "2026-12-13T10:00:00Z";
    manifest.items = std::vector<BundleItem>(3);
    EXPECT_EQ(BundleWriter::readmeText(manifest, false),
              "Grand-mère\n"
              "==========\n"
              "\n"
              "This folder is an Orvella slideshow bundle.\n"
              "\n"
              "Photos and videos: 3\n"
              "Created: 2026-12-13T10:00:00Z\n"
              "\n"
              "To play it: open this folder in Mistle or Orvella.\n"
              "\n"
              "You can copy this whole folder anywhere \u2014 a USB stick, another computer,\n"
              "or a cloud drive. Keep the folder together; the files inside refer to each other.\n");
    const std::string withPlayer = BundleWriter::readmeText(BundleManifest{}, true);
    // An empty title still gets its line, its empty underline and the blank line after them, hence
    // three newlines before the text. Searching with rfind from 0 ties the match to the very
    // start.
    EXPECT_EQ(withPlayer.rfind("\n\n\nThis folder", 0), 0u);
    EXPECT_NE(withPlayer.find("Photos and videos: 0\nCreated: \n\n"
                              "To play it: open \"bundle.json\"'s folder with the player in this folder.\n"
                              "Nothing is installed, and nothing is changed on your computer.\n\n"),
              std::string::npos);
    EXPECT_NE(withPlayer.find("While it plays:\n"
                              "  Space                 pause and play on\n"
                              "  Right arrow           next photo\n"
                              "  Left arrow            previous photo\n"
                              "  1, 2, 3               Photo Wall, Memory Table, Classic\n"
                              "  Escape or Ctrl+Q      leave the player\n\n"),
              std::string::npos);
    EXPECT_EQ(BundleWriter::readmeText(manifest, false).find("While it plays"), std::string::npos)
        << "without a player there are no keys to name";

    // The way that works on every stick first (sh reads the launcher, execute bits or none),
    // then the double-click and where it does not work.
    BundleManifest carried;
    BundlePlayerEntry player;
    player.entry = "Tavrel";
    // A manifest that names a player entry gets the terminal and double-click instructions. The
    // empty manifest above, also written with a player, gets none of them and goes straight on to
    // the keys.
    carried.players = std::vector<BundlePlayerEntry>{player};
    EXPECT_NE(BundleWriter::readmeText(carried, true)
                  .find("Nothing is installed, and nothing is changed on your computer.\n\n"
                        "To start the player, open a terminal in this folder and type: sh Tavrel/Tavrel\n"
                        "Where the file manager runs programs, a double-click on \"Tavrel\" in the\n"
                        "\"Tavrel\" folder starts it too. Where it opens that file as text instead\n"
                        "(a FAT32 stick keeps no execute bits), use the terminal.\n\n"
                        "While it plays:\n"),
              std::string::npos);
}

} // namespace
