/*
 * Runs whole exports through BundleWriter::write and checks the result, the manifest and the files
 * left in the destination. The fixture makes small fake media files and stands in for the encoder
 * and the video source, so a test can make chosen steps fail. An export scans, hashes, writes
 * derivatives, copies a player if asked, writes the manifest and then moves the staging folder to
 * its final name. Failures must leave no staging behind. Several tests also hold the reader and
 * the size estimator to what the writer really produced.
 */
#include "BundleWriterFakes.h"
#include "DisplayEngine/Bundle/BundlePlayerPayload.h"
#include "DisplayEngine/Bundle/BundleReader.h"
#include "DisplayEngine/Bundle/BundleSizeEstimator.h"
#include "DisplayEngine/Bundle/BundleWriter.h"
#include "DisplayEngine/Bundle/ImageIOAssetProbe.h"
#include "support/MediaFixtures.h"
#include "support/SyncRecorder.h"

#include <nlohmann/json.hpp>

#include <QProcess>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>

using namespace engine;
using namespace bundle_writer_testing;
using testing_support::TempDir;
using testing_support::readFile;
using testing_support::writeFile;
namespace fs = std::filesystem;

namespace {

// Sources go to "photos" and bundles to "stick", side by side in one temporary folder. Tests can
// therefore demand an empty destination without their own source files getting in the way.
class BundleWriterTest : public testing::Test {
protected:
    BundleWriterTest() : destination(sourcesFolder.path() / "stick") { fs::create_directories(destination); }

    // A request over fake media files with the fake encoder and video source.
    BundleWriteRequest request(const std::vector<std::string>& files)
    {
        // Each file's content comes from its name, so different names hash differently and no
        // duplicates arise by accident. A file that already exists is left as it is, and a second
        // request for the same name exports the same bytes.
        BundleWriteRequest made(destination, "Mum");
        for (const auto& name : files) {
            const fs::path file = sourcesFolder / "photos" / name;
            if (!fs::exists(file))
                writeFile(file, "content of " + name);
            made.sourceFiles.push_back(file);
        }
        // The fakes are shared with the fixture, so a test can change how they behave after the
        // request is made, or between two exports.
        made.derivativeEncoder = encoder;
        made.videoSource = videoSource;
        // A sequential bundle gets no shuffle seed; the test that needs one switches to random.
        made.playback.sort = BundleSort::sequential;
        return made;
    }

    // Runs the export at a fixed time. Without an event list the progress is dropped, and the
    // default cancel check never stops the run.
    static BundleWriteResult write(const BundleWriteRequest& request, std::vector<BundleWriteProgress>* events = nullptr,
                                   std::function<bool()> cancel = [] { return false; })
    {
        return BundleWriter::write(
            request, writtenAt, [events](const BundleWriteProgress& event) { if (events) events->push_back(event); }, cancel);
    }

    // When the writer is told the bundle is written: 2024-05-01T09:30:00Z.
    static constexpr platform::TimePoint writtenAt = platform::TimePoint{} + std::chrono::seconds(1'714'555'800);

    // Must stay above destination: members are initialized in declaration order, and destination
    // is built from this folder's path.
    TempDir sourcesFolder;
    fs::path destination;
    std::shared_ptr<FakeEncoder> encoder = std::make_shared<FakeEncoder>();
    std::shared_ptr<FakeVideoSource> videoSource = std::make_shared<FakeVideoSource>();
};

TEST_F(BundleWriterTest, WritesAMediaOnlyBundleTheReaderOpensWithoutReports)
{
    auto made = request({"a.jpg", "b.PNG", "clip.MOV", "noext"});
    made.sourceFiles.pop_back();  // "noext" is no media file: it is never a source
    const auto result = write(made);
    ASSERT_TRUE(result.succeeded()) << *result.errorMessage();
    EXPECT_EQ(result.bundleURL(), destination / "Mum");
    EXPECT_EQ(result.bundleName(), "Mum");
    EXPECT_FALSE(result.replacedExistingBundle());
    EXPECT_EQ(result.itemsWritten, 3);
    EXPECT_EQ(result.originalsWritten, 0);
    EXPECT_TRUE(result.reports.empty());
    EXPECT_FALSE(result.shuffleSeed);
    expectFilesMatchManifest(result);

    const auto manifest = manifestOf(result);
    EXPECT_EQ(manifest["format"], "orvella.bundle");
    EXPECT_EQ(manifest["title"], "Mum");
    EXPECT_EQ(manifest["flavor"], "media-only");
    EXPECT_EQ(manifest["created_by"]["platform"], "linux");
    EXPECT_EQ(manifest["created_utc"], "2024-05-01T09:30:00Z") << "dated as its caller says";
    // With originals off, the field and its count are missing altogether, not written as false or
    // zero.
    EXPECT_FALSE(manifest.contains("include_originals"));
    EXPECT_FALSE(manifest["counts"].contains("original_files"));
    EXPECT_FALSE(manifest.contains("players"));
    const auto& video = manifest["items"][2];
    EXPECT_EQ(video["media_type"], "video");
    EXPECT_EQ(video["source_name"], "clip.MOV");
    const std::string id = video["id"];
    // Files in the bundle are named by id and get a lowercase extension: clip.MOV becomes the id
    // plus ".mov". The user's name survives only as source_name.
    EXPECT_EQ(video["assets"]["video"]["path"], "media/video/" + id + ".mov");
    EXPECT_EQ(video["assets"]["video"]["container"], "mov");
    EXPECT_EQ(video["assets"]["video"]["audio_codec"], "none");
    EXPECT_EQ(video["assets"]["tile"]["path"], "media/tile/" + id + ".jpg");
    // The staging folder became the bundle, so its name is free again, and the marker must not
    // travel along: with it the finished bundle would look like a leftover.
    EXPECT_FALSE(fs::exists(destination / "Mum.partial"));
    EXPECT_FALSE(fs::exists(destination / "Mum" / ".bundle-staging"));

    BundleOpenOptions options;
    // The reader compares sizes and counts with the manifest, so an empty report list shows that
    // both sides agree on every figure it checks.
    options.verification = BundleVerification::sizeAndCount;
    options.supportsVideo = true;
    options.supportsAnimation = true;
    const auto opened = BundleReader::open(destination / "Mum", options);
    ASSERT_TRUE(opened.isSuccess());
    EXPECT_TRUE(opened.reports().empty());
    EXPECT_EQ(opened.bundle->items().size(), 3u);
}

TEST_F(BundleWriterTest, SendsProgressInOrderAndMergesDuplicates)
{
    auto made = request({"0.jpg", "1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg", "7.jpg"});
    for (const char* copy : {"copy-of-2.jpg", "copy-of-5.jpg"}) {
        const fs::path file = sourcesFolder / "photos" / copy;
        // The character at index 8, just after "copy-of-", is the number of the file to imitate.
        // The copy gets that file's exact content and so the same hash.
        writeFile(file, std::string("content of ") + (copy[8] == '2' ? "2.jpg" : "5.jpg"));
        made.sourceFiles.push_back(file);
    }
    std::vector<BundleWriteProgress> events;
    const auto result = write(made, &events);
    ASSERT_TRUE(result.succeeded());

    std::vector<BundleWriteProgress> expected{{BundleWritePhase::scanning, 0, 0, std::nullopt}};
    // Hashing counts all 10 sources, because duplicates show only once their content is known. The
    // later phases count the 8 that remain, and the index is the number of items already done.
    for (int index = 0; index < 10; ++index)
        expected.push_back({BundleWritePhase::hashing, index, 10, made.sourceFiles[std::size_t(index)].filename().string()});
    for (int index = 0; index < 8; ++index)
        expected.push_back({BundleWritePhase::writingDerivatives, index, 8, std::to_string(index) + ".jpg"});
    expected.push_back({BundleWritePhase::writingManifest, 8, 8, std::nullopt});
    expected.push_back({BundleWritePhase::finalizing, 8, 8, std::nullopt});
    EXPECT_EQ(events, expected);

    EXPECT_EQ(result.duplicateSourceCount, 2);
    ASSERT_EQ(result.reports.size(), 2u);
    // The report names the later copy and gives its path. The first file in source order is the
    // one that is exported.
    EXPECT_EQ(result.reports[0],
              BundleWriteReport(BundleWriteReportCode::duplicateSourceMerged,
                                "copy-of-2.jpg has the same content as 2.jpg; exported once.",
                                made.sourceFiles[8].string()));
    EXPECT_EQ(manifestOf(result)["items"].size(), 8u);
}

TEST_F(BundleWriterTest, CancellingBeforeHashingWritesNothing)
{
    const auto result = write(request({"a.jpg", "b.jpg"}), nullptr, [] { return true; });
    EXPECT_EQ(result.errorCode(), BundleWriteErrorCode::cancelled);
    EXPECT_EQ(result.errorMessage(), "Cancelled.");
    // Nothing at all may be left here, not even an empty staging folder.
    EXPECT_TRUE(fs::is_empty(destination));
}

TEST_F(BundleWriterTest, CancellingDuringTheItemsLeavesNoStagingAndKeepsReports)
{
    auto made = request({"a.jpg", "b.jpg"});
    writeFile(sourcesFolder / "photos" / "again.jpg", "content of a.jpg");
    made.sourceFiles.push_back(sourcesFolder / "photos" / "again.jpg");
    int asked = 0;
    // Checks 1 to 3 cover hashing and check 4 the first item. Check 5 answers true, so the run
    // stops between the two items with some derivatives already written.
    const auto result = write(made, nullptr, [&] { return ++asked > 4; });  // 3 hashing checks, 1 item
    EXPECT_EQ(result.errorCode(), BundleWriteErrorCode::cancelled);
    EXPECT_TRUE(fs::is_empty(destination));
    EXPECT_FALSE(result.bundleURL());
    // The counters of a failed run are zero, even though the first item's files had been written,
    // because the staging folder holding them is gone. Reports are kept, since they speak about
    // the sources.
    EXPECT_EQ(result.assetFilesWritten, 0);
    EXPECT_EQ(result.duplicateSourceCount, 0);
    ASSERT_EQ(result.reports.size(), 1u);
    EXPECT_EQ(result.reports[0].code, BundleWriteReportCode::duplicateSourceMerged);
}

// "x.jpg." and "clip.MOV " are a photo and a video as the library lists them; their copies
// get the plain extension.
TEST_F(BundleWriterTest, NamesEndingInDotsOrSpacesKeepTheirType)
{
    auto made = request({"x.jpg.", "clip.MOV ", "notes.txt."});
    // The photo's own file extension shows only in the copied original, so originals are switched
    // on to check it.
    made.includeOriginals = true;
    const auto result = write(made);
    ASSERT_TRUE(result.succeeded()) << *result.errorMessage();
    // Dropping the trailing dot from "notes.txt." still leaves a text file, so only two of the
    // three sources count. It is passed over without a report.
    EXPECT_EQ(result.itemsWritten, 2);
    EXPECT_TRUE(result.reports.empty());
    expectFilesMatchManifest(result);
    const auto manifest = manifestOf(result);
    std::map<std::string, nlohmann::json> items;
    for (const auto& item : manifest["items"])
        items[item["source_name"]] = item;
    ASSERT_EQ(items.size(), 2u);
    const auto& photo = items.at("x.jpg.");
    EXPECT_EQ(photo["media_type"], "image");
    EXPECT_EQ(photo["assets"]["original"]["path"], "originals/" + photo["id"].get<std::string>() + ".jpg");
    const auto& clip = items.at("clip.MOV ");
    EXPECT_EQ(clip["media_type"], "video");
    EXPECT_EQ(clip["assets"]["video"]["path"], "media/video/" + clip["id"].get<std::string>() + ".mov");
    EXPECT_EQ(clip["assets"]["video"]["container"], "mov");

    // The estimator has to sort such names into photos and videos as the writer does, or its
    // figures would not fit the export.
    const auto estimate = BundleSizeEstimator::estimate(made);
    EXPECT_EQ(estimate.imageCount, 1);
    EXPECT_EQ(estimate.videoCount, 1);
}

TEST_F(BundleWriterTest, UnreadableAndUndecodableSourcesAreReported)
{
    auto made = request({"good.jpg", "words.jpg"});
    encoder->failingSources = {"words.jpg"};
    // Opening a pipe for reading normally waits until someone writes to it. The writer has to
    // notice that it is no regular file, or the export would hang here.
    ASSERT_EQ(mkfifo((sourcesFolder / "photos" / "pipe.jpg").c_str(), 0600), 0);
    made.sourceFiles.push_back(sourcesFolder / "photos" / "pipe.jpg");
    const auto result = write(made);
    ASSERT_TRUE(result.succeeded());
    EXPECT_EQ(result.itemsWritten, 1);
    // Only words.jpg counts as undecodable. The pipe gets a report under the same code but is not
    // in this number.
    EXPECT_EQ(result.undecodableSourceCount, 1);
    ASSERT_EQ(result.reports.size(), 2u);
    // The pipe comes first although it is the last source: it fails while the sources are read,
    // before any item reaches the encoder.
    EXPECT_EQ(result.reports[0].code, BundleWriteReportCode::sourceUndecodable);
    EXPECT_EQ(result.reports[0].message, "pipe.jpg could not be read: It is not a regular file.");
    EXPECT_EQ(result.reports[1], BundleWriteReport(BundleWriteReportCode::sourceUndecodable,
                                                   "words.jpg could not be decoded and was left out.",
                                                   made.sourceFiles[1].string()));
    expectFilesMatchManifest(result);

    // Only undecodable sources: nothing to export, and no staging folder left.
    encoder->failingSources = {"good.jpg", "words.jpg"};
    // Both sources can be read and hashed, so the run gets as far as the encoder before it turns
    // out that there is nothing to export.
    const auto nothing = write(request({"good.jpg", "words.jpg"}));
    EXPECT_EQ(nothing.errorCode(), BundleWriteErrorCode::noSourceMedia);
    EXPECT_EQ(nothing.errorMessage(), "Nothing could be exported: no source file produced a usable derivative.");
    EXPECT_EQ(nothing.reports.size(), 2u);
    EXPECT_EQ(nothing.undecodableSourceCount, 0);
    EXPECT_FALSE(fs::exists(destination / "Mum.partial"));

    // With no sources at all the code is the same, but the message differs, as nothing was even
    // tried.
    const auto none = write(request({}));
    EXPECT_EQ(none.errorCode(), BundleWriteErrorCode::noSourceMedia);
    EXPECT_EQ(none.errorMessage(), "No supported media found in the sources.");
}

TEST_F(BundleWriterTest, VideoPostersThatFailLeaveTheItemOutWithNothingBehind)
{
    videoSource->outcome = BundlePosterOutcome::unavailable;
    auto result = write(request({"a.jpg", "clip.mp4"}));
    ASSERT_TRUE(result.succeeded());
    EXPECT_EQ(result.videoPosterUnavailableCount, 1);
    EXPECT_EQ(result.reports.at(0).message, "clip.mp4 could not produce a poster frame and was left out.");
    // No file of the dropped video may stay in the bundle, since the manifest does not list it.
    expectFilesMatchManifest(result);

    // A poster from the fallback time is good enough: the video is exported, with a report. This
    // second run replaces the "Mum" written by the first.
    videoSource->outcome = BundlePosterOutcome::fallbackTimestamp;
    result = write(request({"a.jpg", "clip.mp4"}));
    ASSERT_TRUE(result.succeeded());
    EXPECT_EQ(result.videoPosterFallbackCount, 1);
    EXPECT_EQ(result.reports.at(0).message, "clip.mp4: poster came from the fallback timestamp.");
    EXPECT_EQ(result.itemsWritten, 2);
    expectFilesMatchManifest(result);
}

TEST_F(BundleWriterTest, AskedTiersThatFailAreLeftOutAndNotCounted)
{
    // Only the tile size fails. The item stays in the bundle with its full image, unlike a source
    // that cannot be decoded at all.
    encoder->failingEdges = {BundleFormat::tileLongEdge};
    const auto result = write(request({"a.jpg"}));
    ASSERT_TRUE(result.succeeded());
    const auto assets = manifestOf(result)["items"][0]["assets"];
    EXPECT_FALSE(assets.contains("tile"));
    EXPECT_TRUE(assets.contains("full"));
    expectFilesMatchManifest(result);
}

TEST_F(BundleWriterTest, NamesAndReplacesBundlesInTheDestination)
{
    // A leftover staging folder is reused; a folder that is not a bundle is left alone.
    writeFile(destination / "Mum.partial" / ".bundle-staging", "");
    writeFile(destination / "Mum.partial" / "junk.jpg", "x");
    writeFile(destination / "Mum" / "letter.txt", "keep me");
    auto result = write(request({"a.jpg"}));
    ASSERT_TRUE(result.succeeded());
    // "Mum" holds a letter and no manifest, so it is not a bundle to replace and the export moves
    // on to the next name.
    EXPECT_EQ(result.bundleName(), "Mum 2");
    EXPECT_FALSE(fs::exists(destination / "Mum.partial"));
    EXPECT_EQ(readFile(destination / "Mum" / "letter.txt"), "keep me");

    // Exporting again replaces the earlier bundle of that name.
    result = write(request({"b.jpg"}));
    ASSERT_TRUE(result.succeeded());
    // The search finds "Mum 2" to be a bundle and takes the same name again instead of going on to
    // "Mum 3".
    EXPECT_EQ(result.bundleName(), "Mum 2");
    EXPECT_TRUE(result.replacedExistingBundle());
    EXPECT_EQ(manifestOf(result)["items"][0]["source_name"], "b.jpg");
    // The earlier bundle is set aside under this name during the swap and must be gone once the
    // new one is in place.
    EXPECT_EQ(filesUnder(destination).count("Mum 2.replaced/bundle.json"), 0u);

    for (const std::string bad : {"", "..", "a/b"}) {
        auto refused = request({"a.jpg"});
        refused.bundleFolderName = bad;
        const auto outcome = write(refused);
        EXPECT_EQ(outcome.errorCode(), BundleWriteErrorCode::destinationUnwritable) << bad;
        // Only the start of the message is compared, because the rest depends on what is wrong
        // with the name.
        EXPECT_EQ(outcome.errorMessage()->rfind("Could not prepare the destination: ", 0), 0u);
    }
    // The two folders account for every file in the destination, so neither the refused names nor
    // the staging left a stray one.
    EXPECT_EQ(filesUnder(destination).size(), filesUnder(destination / "Mum").size() +
                                                  filesUnder(destination / "Mum 2").size());
}

// A stick pulled or a power cut just after the export ends finds the whole bundle under its
// final name: its files reach the stick before the move, and the move itself is flushed.
TEST_F(BundleWriterTest, TheBundleIsOnTheStickBeforeItTakesItsNameAndTheNameIsFlushed)
{
    // The order matters: the first round creates "Mum" and the second finds it there and replaces
    // it.
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "replacing an earlier bundle" : "a new bundle");
        std::vector<std::string> seen;
        // The recorder's callback looks at the disk at the moment of each flush, so every entry
        // tells what already existed by then. Flushes of other single files or folders are not
        // noted.
        testing_support::SyncRecorder recorder([&](const testing_support::SyncRecorder::Sync& sync) {
            if (sync.kind == testing_support::SyncRecorder::Kind::syncfs)
                seen.push_back("syncfs " + sync.path.filename().string() + " with " +
                               (fs::exists(sync.path / "bundle.json") ? "its manifest" : "no manifest"));
            else if (sync.path == destination)
                seen.push_back(std::string("destination with ") + (fs::exists(destination / "Mum" / "media") ? "Mum" : "no Mum") +
                               (fs::exists(destination / "Mum.partial") ? " and the staging" : ""));
        });
        const auto result = write(request({"a.jpg"}));
        ASSERT_TRUE(result.succeeded());
        EXPECT_EQ(result.replacedExistingBundle(), replacing);
        ASSERT_FALSE(seen.empty());
        // Only the last two entries are compared, so earlier flushes are allowed. First the
        // complete staging folder is flushed, manifest included, then the destination once "Mum"
        // is there and the staging name is gone. The other way round, the name could reach the
        // stick before its contents.
        EXPECT_EQ(std::vector<std::string>(seen.end() - 2, seen.end()),
                  (std::vector<std::string>{"syncfs Mum.partial with its manifest", "destination with Mum"}));
    }
}

TEST_F(BundleWriterTest, RunningOutOfFinalNamesFailsAndCleansUp)
{
    // Plain files block "Mum" and "Mum 2" to "Mum 999", since a file is never replaced by a
    // bundle. Staging uses other names, so it is not blocked and has to be cleaned up.
    writeFile(destination / "Mum", "");
    for (int k = 2; k <= 999; ++k)
        writeFile(destination / ("Mum " + std::to_string(k)), "");
    const auto result = write(request({"a.jpg"}));
    EXPECT_EQ(result.errorCode(), BundleWriteErrorCode::writeFailed);
    EXPECT_EQ(result.errorMessage(), "Every folder name from 'Mum' to 'Mum 999' is already taken.");
    EXPECT_FALSE(fs::exists(destination / "Mum.partial"));
}

TEST_F(BundleWriterTest, CopiesThePlayerOnceAndItsPlatformFolderStartsThatCopy)
{
    // A launcher that tells where it was started from, as the real one finds the bundle.
    writeFile(sourcesFolder / "payload" / "Tavrel" / "Tavrel",
              "#!/bin/sh\ncd \"$(dirname \"$0\")\" && pwd -P > \"$1\"\n");
    writeFile(sourcesFolder / "payload" / "Tavrel" / "lib" / "libengine.so", std::string(400, 'l'));
    writeFile(sourcesFolder / "payload" / "notes.txt", std::string(100, 'n'));
    auto made = request({"a.jpg", "clip.mkv"});
    // includeOriginals stays unset, so this flavor also switches originals on; the manifest checks
    // below count two of them.
    made.flavor = BundleFlavor::withPlayer;
    made.playerPayloadDirectory = sourcesFolder / "payload";
    made.playerVersion = "1.2.3";
    std::vector<BundleWriteProgress> events;
    const auto result = write(made, &events);
    ASSERT_TRUE(result.succeeded()) << *result.errorMessage();
    const fs::path bundle = *result.bundleURL();
    const fs::path platformFolder = bundle / "player" / "linux-x86_64";
    // The launcher's folder is copied in full to the top of the bundle. The platform folder gets
    // the rest of the payload and a small forwarding script in place of the launcher.
    EXPECT_EQ(readFile(bundle / "Tavrel" / "lib" / "libengine.so"), std::string(400, 'l'));
    EXPECT_FALSE(fs::exists(platformFolder / "Tavrel" / "lib")) << "the player's bytes are not written twice";
    EXPECT_EQ(readFile(platformFolder / "notes.txt"), std::string(100, 'n'));
    const auto forwarder = readFile(platformFolder / "Tavrel" / "Tavrel");
    EXPECT_EQ(forwarder, BundlePlayerPayload::forwardingLauncher("Tavrel", true));
    // Counts what was really written: the launcher, 400 bytes of library, 100 bytes of notes and
    // the forwarder. The library enters once because it is stored once.
    EXPECT_EQ(result.playerBytesWritten,
              std::int64_t(fs::file_size(bundle / "Tavrel" / "Tavrel")) + 400 + 100 + std::int64_t(forwarder.size()));
    EXPECT_EQ(result.totalBytesWritten(),
              result.assetBytesWritten + result.originalBytesWritten + result.playerBytesWritten);
    expectFilesMatchManifest(result);

    // Started from its platform folder, with sh as from a stick without execute bits, it is the
    // copy beside "bundle.json" that runs.
    const fs::path startedIn = bundle.parent_path() / "started-in.txt";
    QProcess sh;
    sh.start(QStringLiteral("sh"), {QString::fromStdString((platformFolder / "Tavrel" / "Tavrel").string()),
                                    QString::fromStdString(startedIn.string())});
    ASSERT_TRUE(sh.waitForFinished(10000));
    EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
    // The launcher reports its folder with links resolved, so the expected path has to be
    // canonical too. The newline comes from pwd.
    EXPECT_EQ(readFile(startedIn), fs::canonical(bundle / "Tavrel").string() + "\n");

    const auto manifest = manifestOf(result);
    EXPECT_EQ(manifest["flavor"], "with-player");
    EXPECT_EQ(manifest["include_originals"], true);
    EXPECT_EQ(manifest["counts"]["original_files"], 2);
    EXPECT_EQ(manifest["players"][0]["payload_dir"], "player/linux-x86_64");
    EXPECT_EQ(manifest["players"][0]["entry"], "Tavrel");
    // The manifest carries the same figure as the result, with the forwarder included.
    EXPECT_EQ(manifest["players"][0]["bytes"], result.playerBytesWritten);
    const std::string videoId = manifest["items"][1]["id"];
    EXPECT_EQ(manifest["items"][1]["assets"]["original"]["path"], "originals/" + videoId + ".mkv");
    EXPECT_NE(readFile(bundle / "README.txt").find("with the player in this folder."), std::string::npos);
    // Writing the manifest and finalizing are the last two events, so the player copy is third
    // from the end. By then both items are done, hence 2 of 2.
    EXPECT_EQ(events.at(events.size() - 3), (BundleWriteProgress{BundleWritePhase::copyingPlayer, 2, 2, std::nullopt}));

    // The estimate counts the player as the writer copied it.
    const auto estimate = BundleSizeEstimator::estimate(made);
    EXPECT_EQ(estimate.playerBytes, result.playerBytesWritten);
}

TEST_F(BundleWriterTest, RefusesAWithPlayerBundleWithoutAFitPlayer)
{
    // No payload folder is set, which is what the first refusal is about.
    auto made = request({"a.jpg"});
    made.flavor = BundleFlavor::withPlayer;
    auto result = write(made);
    EXPECT_EQ(result.errorCode(), BundleWriteErrorCode::playerPayloadMissing);
    EXPECT_EQ(result.errorMessage(), "A with-player export needs the portable player, but it could not be found.");

    // An empty folder is enough to get past the missing-player check, so the next refusal can only
    // come from the version.
    fs::create_directories(sourcesFolder / "payload");
    made.playerPayloadDirectory = sourcesFolder / "payload";
    made.playerReaderCapabilityVersion = 0;
    result = write(made);
    EXPECT_EQ(result.errorCode(), BundleWriteErrorCode::playerTooOldForBundle);
    EXPECT_EQ(result.errorMessage(), "The bundled player reads format version 0, but this bundle requires 1. "
                                     "Refusing to write a stick whose own player would reject it.");
    // A media-only bundle carries no player, so the same request with version 0 now goes through.
    made.flavor = BundleFlavor::mediaOnly;
    EXPECT_TRUE(write(made).succeeded());
}

TEST_F(BundleWriterTest, TheManifestIsTheSameAcrossRunsButForIdDatesAndSeed)
{
    // Exports once and returns the manifest without its changing lines. The bundle is removed
    // afterwards, so the next run starts from the same empty destination and gets the same name.
    const auto once = [&] {
        auto made = request({"a.jpg", "b.jpg", "clip.mp4"});
        // An empty title falls back to the folder name, which the last check of this test looks
        // for.
        made.title = "";
        made.playback.sort = BundleSort::random;
        const auto result = write(made);
        EXPECT_TRUE(result.succeeded());
        EXPECT_TRUE(result.shuffleSeed);
        // Below 2^53 every whole number is exact in a double, so JSON readers that keep numbers as
        // doubles get the same seed.
        EXPECT_LT(*result.shuffleSeed, std::int64_t(1) << 53);
        std::istringstream text(readFile(*result.bundleURL() / "bundle.json"));
        std::string kept;
        // Whole lines are dropped, which relies on the manifest being spread over lines. Any other
        // field on one of these lines would escape the comparison.
        for (std::string line; std::getline(text, line);)
            if (line.find("\"bundle_id\"") == std::string::npos && line.find("\"created_utc\"") == std::string::npos &&
                line.find("\"shuffle_seed\"") == std::string::npos)
                kept += line + "\n";
        fs::remove_all(*result.bundleURL());
        return kept;
    };
    const std::string first = once();
    EXPECT_EQ(once(), first);
    EXPECT_NE(first.find("\"title\": \"Mum\""), std::string::npos);
}

TEST_F(BundleWriterTest, NeverWritesAManifestItsReaderRefuses)
{
    // The title pads the manifest to the reader's limit exactly, then one byte past it.
    const auto withTitle = [&](std::size_t length) {
        auto made = request({"a.jpg", "clip.mp4"});
        // The letter needs no escaping and takes one byte, so each further letter makes the
        // manifest exactly one byte longer.
        made.title = std::string(length, 't');
        made.writeReadme = false;
        return write(made);
    };
    const auto small = withTitle(1);
    ASSERT_TRUE(small.succeeded());
    // The room left by the small manifest, plus the one letter its title already used. If that
    // manifest had 2000 bytes, the limit minus 2000 more letters would fit, so the full title is
    // the limit minus 1999.
    const std::size_t fitting = 1 + BundleFormat::maxManifestBytes - fs::file_size(*small.bundleURL() / "bundle.json");
    fs::remove_all(*small.bundleURL());

    const auto atLimit = withTitle(fitting);
    ASSERT_TRUE(atLimit.succeeded()) << *atLimit.errorMessage();
    // The title was fitted to the writer's limit and is compared with the reader's, so this also
    // fails if the two constants ever drift apart.
    EXPECT_EQ(fs::file_size(*atLimit.bundleURL() / "bundle.json"), BundleReader::maxManifestBytes);
    const auto opened = BundleReader::open(*atLimit.bundleURL(), BundleOpenOptions{});
    EXPECT_TRUE(opened.isSuccess()) << (opened.error ? opened.error->message : "");
    // Each bundle is removed before the next export, or the empty-destination check in the refused
    // cases below would find it.
    fs::remove_all(*atLimit.bundleURL());

    struct Case {
        const char* name;
        std::size_t titleLength;
        const char* detail;
    };
    // The first case gives a manifest of 67108865 bytes, one past the limit of 67108864. In the
    // second the title alone is as long as the limit, so the writer can stop at the first item
    // without encoding the rest.
    for (const Case& refused : {Case{"one byte over, known once the manifest is built", fitting + 1, "67108865 bytes"},
                                Case{"over before the items are done", BundleFormat::maxManifestBytes,
                                     "reached at item 1 of 2"}}) {
        SCOPED_TRACE(refused.name);
        const auto result = withTitle(refused.titleLength);
        EXPECT_EQ(result.errorCode(), BundleWriteErrorCode::writeFailed);
        ASSERT_TRUE(result.errorMessage());
        // The opening words are shared by both refusals; the detail after them tells at which
        // stage the limit was noticed.
        EXPECT_EQ(result.errorMessage()->rfind("Too many items for one bundle", 0), 0u) << *result.errorMessage();
        EXPECT_NE(result.errorMessage()->find(refused.detail), std::string::npos) << *result.errorMessage();
        EXPECT_TRUE(fs::is_empty(destination));
    }
}

TEST_F(BundleWriterTest, TheEstimateForeseesTheManifestsSize)
{
    // The export sheet refuses by this figure before the writer would refuse at the end.
    for (const bool originals : {false, true}) {
        SCOPED_TRACE(originals ? "with originals" : "without originals");
        std::vector<std::string> names;
        // Every eighth name is a video: 5 videos and 35 photos. The long name added below makes 41
        // items and shows whether name length enters the estimate.
        for (int index = 0; index < 40; ++index)
            names.push_back("IMG_" + std::to_string(1000 + index) + (index % 8 == 0 ? ".mp4" : ".jpg"));
        names.push_back("A long name of a scanned photo from the family album, page 12 (Grandma and Grandpa).tiff");
        auto made = request(names);
        made.includeOriginals = originals;
        const auto estimate = BundleSizeEstimator::estimate(made);
        const auto result = write(made);
        ASSERT_TRUE(result.succeeded());
        const auto written = double(fs::file_size(*result.bundleURL() / "bundle.json"));
        // The estimate may be up to 5 percent low or 25 percent high. For a manifest of 20000
        // bytes it has to lie between 19000 and 25000.
        EXPECT_GT(double(estimate.manifestBytes), written * 0.95);
        EXPECT_LT(double(estimate.manifestBytes), written * 1.25);
        fs::remove_all(*result.bundleURL());
    }
}

// The draws are random, so only their range can be checked: the bound itself must never come up,
// and a bound of 1 leaves zero as the only answer. The shuffle seed has to stay non-negative and
// below 2^53, the same limit that the manifest test holds it to.
TEST(BundleWriterRandom, DrawsBelowTheBound)
{
    for (int draw = 0; draw < 1000; ++draw) {
        EXPECT_LT(BundleWriter::randomBelow(3), 3u);
        const auto seed = BundleWriter::makeShuffleSeed();
        EXPECT_GE(seed, 0);
        EXPECT_LT(seed, std::int64_t(1) << 53);
    }
    EXPECT_EQ(BundleWriter::randomBelow(1), 0u);
}

} // namespace
