/*
 * Exports real media through the default encoder and video source and checks what lands on disk.
 * Photos, animations and clips are made in a temporary folder, BundleWriter::write turns them into
 * a bundle, and the manifest, the files and the reader are compared with each other. Damaged
 * images are followed both ways: the writer must leave them out and the reader's probe must refuse
 * them. The last test exports the same sources with one and with six worker threads and expects
 * equal results.
 */
#include "BundleWriterFakes.h"
#include "DisplayEngine/Bundle/BundleReader.h"
#include "DisplayEngine/Bundle/BundleWriter.h"
#include "DisplayEngine/Bundle/ImageIOAssetProbe.h"
#include "support/MediaFixtures.h"

#include <QImageReader>

#include <map>
#include <tuple>

#include <gtest/gtest.h>

using namespace engine;
using namespace bundle_writer_testing;
using namespace media_fixtures;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

QSize sizeOf(const nlohmann::json& asset)
{
    // Both keys must be in the asset, since get throws on a missing or non-numeric value. The test
    // then fails at once and does not compare a made-up size.
    return QSize(asset["w"].get<int>(), asset["h"].get<int>());
}

// A real export with the default encoder and video source, read back by the reader.
TEST(BundleWriterMedia, ExportsRealPhotosAnimationsAndVideos)
{
    if (!haveTool("ffmpeg") || !haveTool("convert") || !haveTool("heif-enc"))
        GTEST_SKIP() << "ffmpeg, convert and heif-enc make the fixtures";
    TempDir folder;
    const fs::path photos = folder / "photos";
    fs::create_directories(photos);
    writeOrientedJpeg(photos / "IMG_0001.JPG", {4000, 3000}, 6);
    QImage translucent(800, 600, QImage::Format_ARGB32);
    translucent.fill(Qt::transparent);
    // Only the left half, x from 0 to 399, is painted. The right half stays transparent, so the
    // export has to keep an alpha channel.
    QPainter(&translucent).fillRect(0, 0, 400, 600, red);
    writeBytes(photos / "logo-like.png", encoded(translucent, "png"));
    ASSERT_TRUE(runTool("convert", {"-size", "40x30", "-delay", "20", "xc:red", "xc:blue", qpath(photos / "wave.gif")}));
    QImage frame(40, 30, QImage::Format_RGB32);
    frame.fill(Qt::green);
    // Both frames are the same flat green, so the animated flag expected below cannot come from a
    // difference between the pictures.
    writeBytes(photos / "spin.webp", animatedWebp({{frame, 100}, {frame.mirrored(), 100}}));
    writeBytes(photos / "quad.png", encoded(quadrantImage({128, 64}), "png"));
    ASSERT_TRUE(runTool("heif-enc", {"-q", "90", qpath(photos / "quad.png"), "-o", qpath(photos / "phone.heic")}));
    // The PNG was only the input for the HEIC file. Left in place it would be exported as a
    // seventh item.
    fs::remove(photos / "quad.png");
    fs::copy_file(videoFixture("rotated.mp4"), photos / "portrait.mp4");
    testing_support::writeFile(photos / "broken.jpg", "not a photo");

    // The destination lies beside the photo folder and not inside it, so exported files cannot
    // turn up among the sources.
    BundleWriteRequest request(folder / "stick", "Mum");
    fs::create_directories(request.destinationDirectory);
    request.sourceFolders = {photos};
    request.playback.sort = BundleSort::sequential;
    const auto result = BundleWriter::write(request, platform::Clock::current().now(), nullptr, [] { return false; });
    // The message is dereferenced only when the assertion fails, so an export without an error
    // never touches an empty optional here.
    ASSERT_TRUE(result.succeeded()) << *result.errorMessage();
    // Seven files are in the folder and broken.jpg is left out, which makes six.
    EXPECT_EQ(result.itemsWritten, 6);
    EXPECT_EQ(result.undecodableSourceCount, 1);
    ASSERT_EQ(result.reports.size(), 1u);
    EXPECT_EQ(result.reports[0].message, "broken.jpg could not be decoded and was left out.");
    expectFilesMatchManifest(result);

    std::map<std::string, nlohmann::json> items;
    const auto manifest = manifestOf(result);
    for (const auto& item : manifest["items"])
        items[item["source_name"]] = item;
    const fs::path bundle = *result.bundleURL();

    const auto& photo = items.at("IMG_0001.JPG")["assets"];
    // Orientation 6 turns the 4000 by 3000 picture into 3000 by 4000. The tile's long edge of 1200
    // scales that by 0.3 to 900 by 1200, and the full tier's 2160 scales it by 0.54 to 1620 by
    // 2160.
    EXPECT_EQ(sizeOf(photo["tile"]), QSize(900, 1200));
    EXPECT_EQ(sizeOf(photo["full"]), QSize(1620, 2160));
    // The size would be the same after a quarter turn in the wrong direction. The corner colours
    // tell the two apart.
    EXPECT_TRUE(cornersNear(QImage(qpath(bundle / photo["tile"]["path"].get<std::string>())),
                            {blue, red, white, green}));

    const auto& alpha = items.at("logo-like.png")["assets"];
    // The folder part takes 11 characters and the id 16, so position 27 is where the extension
    // starts.
    EXPECT_EQ(alpha["tile"]["path"].get<std::string>().substr(27), ".png");
    // Smaller than the full tier's 2160 limit, so the picture keeps its own size.
    EXPECT_EQ(sizeOf(alpha["full"]), QSize(800, 600));
    // x 600 lies in the half that was not painted, so alpha must still be 0 after the export.
    EXPECT_EQ(QImage(qpath(bundle / alpha["full"]["path"].get<std::string>())).pixelColor(600, 300).alpha(), 0);

    EXPECT_EQ(items.at("wave.gif")["animated"], true);
    EXPECT_EQ(items.at("spin.webp")["animated"], true);
    EXPECT_EQ(sizeOf(items.at("phone.heic")["assets"]["full"]), QSize(128, 64));

    const auto& video = items.at("portrait.mp4");
    EXPECT_EQ(video["media_type"], "video");
    EXPECT_EQ(sizeOf(video["assets"]["video"]), QSize(32, 64));
    EXPECT_EQ(video["assets"]["video"]["video_codec"], "h264");
    EXPECT_EQ(video["assets"]["video"]["audio_codec"], "aac");
    EXPECT_EQ(video["assets"]["video"]["has_audio"], true);
    EXPECT_EQ(sizeOf(video["assets"]["tile"]), QSize(32, 64));

    BundleOpenOptions options;
    options.verification = BundleVerification::full;
    options.assetProbe = std::make_shared<ImageIOAssetProbe>();
    options.supportsVideo = true;
    options.supportsAnimation = true;
    const auto opened = BundleReader::open(bundle, options);
    ASSERT_TRUE(opened.isSuccess());
    // Opening can succeed and still carry reports, so each one is turned into a failure with its
    // own text.
    for (const auto& report : opened.reports())
        ADD_FAILURE() << report.message;
    EXPECT_EQ(opened.bundle->items().size(), 6u);
}

// A copy that stopped part-way decodes as a photo half grey: it is left out and said so, like
// any file that does not decode, and every copy of the bundle shows only whole photos.
TEST(BundleWriterMedia, ACutShortPhotoIsReportedAndNotWritten)
{
    TempDir folder;
    const fs::path photos = folder / "photos";
    fs::create_directories(photos);
    const QByteArray jpeg = encoded(quadrantImage({600, 400}), "jpeg");
    const QByteArray png = encoded(quadrantImage({600, 400}), "png");
    writeBytes(photos / "whole.jpg", jpeg);
    writeBytes(photos / "whole.png", png);
    struct Cut {
        const char* name;
        QByteArray bytes;
    };
    // Each format is cut in half and also just before its end. The last 2 bytes of a JPEG are its
    // end marker, and the last 12 of a PNG are the empty IEND chunk: 4 for the length, 4 for the
    // type and 4 for the checksum. The picture data is then all there, but the file is still not
    // whole.
    const Cut cuts[] = {{"half.jpg", jpeg.left(jpeg.size() / 2)},
                        {"no-end.jpg", jpeg.left(jpeg.size() - 2)},
                        {"half.png", png.left(png.size() / 2)},
                        {"no-end.png", png.left(png.size() - 12)}};
    for (const auto& cut : cuts)
        writeBytes(photos / cut.name, cut.bytes);

    ImageIODerivativeEncoder encoder;
    for (const auto& cut : cuts) {
        // One output comes back for each requested tier, in the same order. Both must be empty,
        // since a single tier from a cut photo would already show a damaged picture.
        const auto outputs = encoder.encodeTiers(photos / cut.name, {{folder / "tile", 1200}, {folder / "full", 2160}});
        EXPECT_FALSE(outputs[0] || outputs[1]) << cut.name;
    }

    BundleWriteRequest request(folder / "stick", "Mum");
    fs::create_directories(request.destinationDirectory);
    request.sourceFolders = {photos};
    request.playback.sort = BundleSort::sequential;
    const auto result = BundleWriter::write(request, platform::Clock::current().now(), nullptr, [] { return false; });
    ASSERT_TRUE(result.succeeded()) << *result.errorMessage();
    EXPECT_EQ(result.itemsWritten, 2);
    EXPECT_EQ(result.undecodableSourceCount, 4);
    // A set, so the order of the reports does not matter. Repeated messages would merge here, but
    // the count of four above is checked on its own.
    std::set<std::string> reported;
    for (const auto& report : result.reports) {
        EXPECT_EQ(report.code, BundleWriteReportCode::sourceUndecodable);
        reported.insert(report.message);
    }
    EXPECT_EQ(reported, (std::set<std::string>{"half.jpg could not be decoded and was left out.",
                                               "no-end.jpg could not be decoded and was left out.",
                                               "half.png could not be decoded and was left out.",
                                               "no-end.png could not be decoded and was left out."}));
    expectFilesMatchManifest(result);
    // One full picture each for whole.jpg and whole.png, so none of the cut photos left a file
    // behind.
    EXPECT_EQ(filesUnder(*result.bundleURL() / "media" / "full").size(), 2u);
}

TEST(ImageIOAssetProbe, AcceptsOnlyCompleteImages)
{
    TempDir folder;
    const QByteArray jpeg = encoded(quadrantImage({200, 100}), "jpeg");
    writeBytes(folder / "whole.jpg", jpeg);
    writeBytes(folder / "cut.jpg", jpeg.left(jpeg.size() / 2));
    testing_support::writeFile(folder / "text.jpg", "hello");
    ImageIOAssetProbe probe;
    EXPECT_TRUE(probe.probe(folder / "whole.jpg"));
    EXPECT_FALSE(probe.probe(folder / "cut.jpg"));
    EXPECT_FALSE(probe.probe(folder / "text.jpg"));
    EXPECT_FALSE(probe.probe(folder / "missing.jpg"));
}

TEST(ImageIOAssetProbe, IsTheReadersProbeWhenNoneIsGiven)
{
    TempDir folder;
    const fs::path bundle = folder / "Mum";
    const QByteArray jpeg = encoded(quadrantImage({200, 100}), "jpeg");
    fs::create_directories(bundle / "media" / "full");
    // The manifest takes its byte count from the data it is given, cut or whole. The size
    // therefore always agrees with the file, and only decoding can reveal the damage.
    const auto writeBundle = [&](const QByteArray& full) {
        writeBytes(bundle / "media" / "full" / "aaaaaaaaaaaaaaaa.jpg", full);
        const nlohmann::json manifest{
            {"format", "orvella.bundle"},
            {"format_version", 2},
            {"min_reader_version", 1},
            {"items",
             {{{"id", "aaaaaaaaaaaaaaaa"},
               {"media_type", "image"},
               {"assets", {{"full", {{"path", "media/full/aaaaaaaaaaaaaaaa.jpg"}, {"bytes", full.size()}}}}}}}}};
        testing_support::writeFile(bundle / "bundle.json", manifest.dump(2));
    };
    // assetProbe is left unset on purpose of the test: the reader has to supply its own to notice
    // the cut file.
    BundleOpenOptions options;
    options.verification = BundleVerification::decode;

    writeBundle(jpeg);
    const auto whole = BundleReader::open(bundle, options);
    ASSERT_TRUE(whole.isSuccess());
    EXPECT_TRUE(whole.reports().empty());

    writeBundle(jpeg.left(jpeg.size() / 2));  // the right size in the manifest, but cut short
    const auto cut = BundleReader::open(bundle, options);
    // The cut photo is the bundle's only item, so nothing is left to show and opening fails as a
    // whole. The reason is kept in the integrity record.
    ASSERT_FALSE(cut.isSuccess());
    EXPECT_EQ(cut.integrity->missingItems().at(0).reason, BundleReportCode::itemAssetUndecodable);
}

// Sources are written on several threads at once; the bundle must not show it.
TEST(BundleWriterMedia, ABundleWrittenOnManyThreadsIsTheOneWrittenOnOne)
{
    if (!haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg makes the video fixture";
    TempDir folder;
    const fs::path photos = folder / "photos";
    fs::create_directories(photos);
    // The sizes run from 640 by 480 up to 2871 by 1193, so the photos differ in the work they
    // need. The orientations 1 to 8 each come up three times.
    for (int index = 0; index < 24; ++index)
        writeOrientedJpeg(photos / ("IMG_" + std::to_string(100 + index) + ".jpg"),
                          {640 + 97 * index, 480 + 31 * index}, 1 + index % 8);
    QImage translucent(300, 200, QImage::Format_ARGB32);
    translucent.fill(Qt::transparent);
    QPainter(&translucent).fillRect(0, 0, 150, 200, red);
    writeBytes(photos / "logo-like.png", encoded(translucent, "png"));
    // The same bytes under a second name. The export is expected to hold them once, which the item
    // count below relies on.
    fs::copy_file(photos / "IMG_103.jpg", photos / "IMG_103 copy.jpg");
    testing_support::writeFile(photos / "broken.jpg", "not a photo");
    fs::copy_file(videoFixture("rotated.mp4"), photos / "portrait.mp4");

    // The export's files, and its manifest and result but for the bundle's id and date.
    const auto exportOn = [&](unsigned threads) {
        // Each thread count gets its own destination, so the second export does not meet the first
        // one's files.
        BundleWriteRequest request(folder / ("stick-" + std::to_string(threads)), "Mum");
        fs::create_directories(request.destinationDirectory);
        request.sourceFolders = {photos};
        request.includeOriginals = true;
        request.playback.sort = BundleSort::sequential;
        request.workerThreads = threads;
        std::vector<BundleWriteProgress> events;
        const auto result =
            BundleWriter::write(request, platform::Clock::current().now(),
                                [&](const BundleWriteProgress& event) { events.push_back(event); }, [] { return false; });
        EXPECT_TRUE(result.succeeded()) << *result.errorMessage();
        std::map<std::string, std::string> files;
        for (const auto& file : filesUnder(*result.bundleURL()))
            files[file] = testing_support::readFile(*result.bundleURL() / file);
        auto manifest = nlohmann::json::parse(files.at("bundle.json"));
        // The id and the date differ between two exports, so they are taken out before comparing.
        // README.txt goes too because it prints the creation date, and bundle.json because it is
        // compared in parsed form.
        manifest.erase("bundle_id");
        manifest.erase("created_utc");
        files.erase("bundle.json");
        files.erase("README.txt");
        // The checks below read this by position: 0 files, 1 manifest, 2 reports, 3 progress
        // events, 4 asset bytes, 5 items. A new field belongs at the end, or the numbers there
        // must change with it.
        return std::tuple(files, manifest, result.reports, events, result.assetBytesWritten, result.itemsWritten);
    };
    const auto one = exportOn(1);
    const auto many = exportOn(6);
    // The 24 photos, the PNG and the video make 26. The copy of IMG_103 adds no item of its own,
    // and broken.jpg is left out.
    EXPECT_EQ(std::get<5>(one), 26);
    EXPECT_EQ(std::get<1>(many), std::get<1>(one));
    EXPECT_EQ(std::get<2>(many), std::get<2>(one));
    // Events are compared as a sequence, so progress must be told in the same order however the
    // work is shared out.
    EXPECT_EQ(std::get<3>(many), std::get<3>(one));
    EXPECT_EQ(std::get<4>(many), std::get<4>(one));
    // Equal sizes, together with each name being found in the loop, prove that both exports hold
    // the same set of files.
    ASSERT_EQ(std::get<0>(many).size(), std::get<0>(one).size());
    for (const auto& [name, bytes] : std::get<0>(one)) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(std::get<0>(many).count(name));
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print the binary contents of both
        // files on a mismatch.
        EXPECT_TRUE(std::get<0>(many).at(name) == bytes);
    }
}

} // namespace
