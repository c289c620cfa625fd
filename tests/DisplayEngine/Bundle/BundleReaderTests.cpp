/*
 * Drives the bundle reader from a folder on disk to its result, then checks the opened items or
 * the error, the reports in their order and the integrity counts. Tests that open a bundle write
 * assets and a bundle.json through a fixture first, because the reader judges what is on disk at
 * the moment of the open. A fake probe answers whether a picture decodes and records the names it
 * was asked about, which shows how far a file got. The parser and scanner tests work on text alone
 * and take the decoding of a complete nlohmann JSON tree as the right answer. The last two tests
 * join both sides: a bundle large enough for several threads, and one item list read along
 * different parsing paths.
 */
#include "BundleFixture.h"

#include "DisplayEngine/Bundle/BundleHash.h"
#include "DisplayEngine/Bundle/BundleManifestParser.h"
#include "DisplayEngine/Bundle/BundleManifestScanner.h"
#include "DisplayEngine/Bundle/BundleReader.h"
#include "support/MediaFixtures.h"

#include <QImage>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <cstdio>
#include <functional>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace engine;
using bundle_testing::BundleFixture;
using bundle_testing::FakeProbe;
using nlohmann::json;

namespace {

// One open that must fail: setUp puts the bundle into its broken state, and the other fields
// describe the error and the number of reports that come with it.
struct ErrorCase {
    const char* name;
    std::function<void(BundleFixture&)> setUp;
    BundleErrorCode code;
    std::string message; // a trailing "*" matches any ending (the parser's own wording)
    // True where the manifest file itself could not be read or parsed, so the error names
    // bundle.json. False where its content or the bundle is at fault, so the error names the root;
    // a manifest that does not exist belongs here too.
    bool pathIsManifest;
    // Place inside the manifest, counted from zero: $.items[1].id is the id of the second item. An
    // empty optional is an expectation as well, that the error carries no such place.
    std::optional<std::string> jsonPath;
    // Reports gathered before the open failed. They must outlive the failure, so a case that
    // expects some sets this explicitly.
    std::size_t reportCount = 0;
};

// Walks the failures roughly in the order an open can meet them: finding and reading the file,
// parsing it, checking format and versions, checking items, and lastly finding nothing to play.
// The messages are compared word for word, so rewording one in the reader means changing it here.
TEST(BundleReaderTest, EveryErrorWithItsMessageAndPaths)
{
    // The returned closure keeps its own copy of the text, since it runs later, from the loop,
    // when the parameter is long gone.
    const auto text = [](std::string manifest) { return [manifest](BundleFixture& f) { f.writeManifestText(manifest); }; };
    // Starts from a manifest with one good item and applies a single change, so the change alone
    // explains the failure. The item is built when the case runs, because imageItem belongs to
    // that case's own fixture.
    const auto withManifest = [](std::function<void(json&)> change) {
        return [change](BundleFixture& f) {
            auto manifest = BundleFixture::manifest(json::array({f.imageItem("aaaaaaaaaaaaaaaa")}));
            change(manifest);
            f.writeManifest(manifest);
        };
    };
    // Cases worth noting: a FIFO must be refused by its type, as opening one for reading can block
    // until a writer comes. A format of the wrong type reads as absent, and a min_reader_version
    // of "1" counts as missing because it is a string. In "no items" the braces build a JSON
    // object, not an array. "Nothing playable" declares 5 bytes for a 4-byte file, which leaves
    // one size report and no asset.
    const ErrorCase cases[] = {
        {"no manifest", [](BundleFixture&) {}, BundleErrorCode::notABundle, "No bundle.json at this path.", false,
         std::nullopt},
        {"manifest is a folder", [](BundleFixture& f) { std::filesystem::create_directory(f.root() / "bundle.json"); },
         BundleErrorCode::manifestUnreadable, "Could not read the manifest: it is not a regular file", true,
         std::nullopt},
        {"manifest too large",
         [](BundleFixture& f) {
             // Two real bytes are then stretched to one byte past the limit. The size alone must
             // cause the refusal, before the zero padding could be reported as malformed JSON.
             f.writeManifestText("{}");
             std::filesystem::resize_file(f.root() / "bundle.json", BundleReader::maxManifestBytes + 1);
         },
         BundleErrorCode::manifestUnreadable, "Could not read the manifest: the file is larger than 67108864 bytes",
         true, std::nullopt},
        {"manifest is a FIFO", [](BundleFixture& f) { ::mkfifo((f.root() / "bundle.json").c_str(), 0600); },
         BundleErrorCode::manifestUnreadable, "Could not read the manifest: it is not a regular file", true,
         std::nullopt},
        {"not JSON", text("{\"format\": "), BundleErrorCode::manifestMalformed, "Manifest is not valid JSON: *", true,
         "$"},
        {"too deep", text(std::string(600, '[') + std::string(600, ']')), BundleErrorCode::manifestMalformed,
         "Manifest is not valid JSON: nesting deeper than 512 levels", true, "$"},
        {"not an object", text("[1, 2]"), BundleErrorCode::manifestMalformed, "Manifest is not a JSON object.", true,
         "$"},
        {"absent format", text("{}"), BundleErrorCode::notABundle, "format is '<absent>', expected 'orvella.bundle'.",
         false, "$.format"},
        {"format with a space", withManifest([](json& m) { m["format"] = "orvella.bundle "; }),
         BundleErrorCode::notABundle, "format is 'orvella.bundle ', expected 'orvella.bundle'.", false, "$.format"},
        {"format of the wrong type", withManifest([](json& m) { m["format"] = 7; }), BundleErrorCode::notABundle,
         "format is '<absent>', expected 'orvella.bundle'.", false, "$.format"},
        {"no format version", withManifest([](json& m) { m.erase("format_version"); }),
         BundleErrorCode::manifestMalformed, "format_version is required.", false, "$.format_version"},
        {"no reader version", withManifest([](json& m) { m["min_reader_version"] = "1"; }),
         BundleErrorCode::manifestMalformed, "min_reader_version is required.", false, "$.min_reader_version"},
        {"newer reader needed", withManifest([](json& m) { m["min_reader_version"] = 2; }),
         BundleErrorCode::unsupportedFutureVersion, "Bundle requires reader version 2; this reader is version 1.",
         false, std::nullopt},
        {"no items", withManifest([](json& m) { m["items"] = {{"id", "x"}}; }), BundleErrorCode::manifestMalformed,
         "items is required.", false, "$.items"},
        {"empty items", withManifest([](json& m) { m["items"] = json::array(); }), BundleErrorCode::noPlayableMedia,
         "Manifest declared 0 items; none of them resolved to a usable asset.", false, std::nullopt},
        {"blank id",
         withManifest([](json& m) {
             // The unknown member earns the one report this case expects, proving that reports
             // made before the bad id was found are still handed back.
             m["extra"] = true;
             // An id of spaces counts as missing. The good item sits at index 0, so the error has
             // to point at index 1.
             m["items"].push_back({{"id", "   "}});
         }),
         BundleErrorCode::manifestMalformed, "an item is missing its id.", false, "$.items[1].id", 1},
        {"item without id", withManifest([](json& m) { m["items"].push_back({{"media_type", "image"}}); }),
         BundleErrorCode::manifestMalformed, "an item is missing its id.", false, "$.items[1].id"},
        {"escaping asset path",
         withManifest([](json& m) { m["items"][0]["assets"]["full"]["path"] = "../outside.jpg"; }),
         BundleErrorCode::manifestMalformed, "asset path '../outside.jpg' escapes the bundle root.", false,
         "$.items[0].assets.full.path"},
        {"nothing playable", withManifest([](json& m) { m["items"][0]["assets"]["full"]["bytes"] = 5; }),
         BundleErrorCode::noPlayableMedia, "Manifest declared 1 items; none of them resolved to a usable asset.",
         false, std::nullopt, 1},
    };
    // Each case gets a fresh fixture, so no manifest or asset leaks into the next one. A failed
    // ASSERT leaves the whole test, and the trace names the case it stopped at.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BundleFixture fixture;
        c.setUp(fixture);
        const auto result = fixture.open();
        ASSERT_FALSE(result.isSuccess());
        ASSERT_TRUE(result.error);
        const auto& error = *result.error;
        EXPECT_EQ(error.code, c.code);
        // The part before the star must match as a prefix; the rest is the JSON library's own
        // wording, which may change with its version. Such an error must also carry that
        // underlying cause.
        if (c.message.ends_with('*')) {
            EXPECT_TRUE(error.message.starts_with(c.message.substr(0, c.message.size() - 1))) << error.message;
            EXPECT_TRUE(error.cause);
        } else {
            EXPECT_EQ(error.message, c.message);
        }
        // Compared as a string, so the error has to hold the path in the form the fixture gives,
        // without resolving links in it.
        EXPECT_EQ(error.path, (c.pathIsManifest ? fixture.root() / "bundle.json" : fixture.root()).string());
        EXPECT_EQ(error.jsonPath, c.jsonPath);
        EXPECT_EQ(result.standaloneReports.size(), c.reportCount);
        // Without a bundle there is nothing else to hold reports, so the combined list has to
        // equal the standalone one.
        EXPECT_EQ(result.reports(), result.standaloneReports);
        // Integrity is present after a failure too. This is an ASSERT because the lines below
        // dereference it.
        ASSERT_TRUE(result.integrity);
        // The two version numbers travel as separate values besides the message, so a caller need
        // not parse the text. Other errors must leave the required version unset.
        if (c.code == BundleErrorCode::unsupportedFutureVersion) {
            EXPECT_EQ(error.requiredReaderVersion, 2);
            EXPECT_EQ(error.supportedReaderVersion, 1);
        } else {
            EXPECT_FALSE(error.requiredReaderVersion);
        }
        // Failures before the items are examined must report a count of 0. A noPlayableMedia error
        // comes after counting, so its number depends on the case: 0 for the empty list, 1 for the
        // single unusable item.
        if (c.code != BundleErrorCode::noPlayableMedia) {
            EXPECT_EQ(result.integrity->manifestItemCount(), 0);
        }
    }
}

// The near misses of the error table: inputs that look odd but must open.
TEST(BundleReaderTest, VersionsAndRootsThatOpen)
{
    BundleFixture fixture;
    auto manifest = BundleFixture::manifest(json::array({fixture.imageItem("aaaaaaaaaaaaaaaa")}));
    // A format_version of 99 is no obstacle. What decides is min_reader_version, which may be at
    // most 1 for this reader, so 0 passes while 2 fails in the error table.
    manifest["format_version"] = 99;
    manifest["min_reader_version"] = 0;
    // A line break is not white space to an id: that item opens (and plays nothing).
    manifest["items"].push_back({{"id", "\n"}});
    fixture.writeManifest(manifest);
    const auto opened = fixture.open();
    ASSERT_TRUE(opened.isSuccess());
    EXPECT_EQ(opened.integrity->missingItems().at(0).itemId, "\n");
    // The manifest itself names its folder.
    const auto viaFile = BundleReader::open(fixture.root() / "bundle.json", BundleFixture::defaultOptions());
    ASSERT_TRUE(viaFile.isSuccess());
    EXPECT_EQ(viaFile.bundle->rootURL(), fixture.root());
    // A root reached through a symbolic link still holds its own files.
    std::filesystem::create_directory_symlink(fixture.root(), fixture.outside() / "link");
    // Files are reached here through a path that differs from their real location. A containment
    // check that resolves the files but not the root would judge them to lie outside.
    EXPECT_TRUE(BundleReader::open(fixture.outside() / "link", BundleFixture::defaultOptions()).isSuccess());

    // A folder named bundle.json is a root of its own.
    BundleFixture nested;
    // Passing a path that ends in bundle.json normally means the manifest, and its parent becomes
    // the root. Here the same name is a directory, so the reader has to look at the file type and
    // not at the name alone.
    const auto folder = nested.root() / "bundle.json";
    std::filesystem::create_directories(folder);
    testing_support::writeFile(folder / "media/full/bbbbbbbbbbbbbbbb.jpg", "abcd");
    testing_support::writeFile(folder / "bundle.json",
                               BundleFixture::manifest(json::array({{{"id", "bbbbbbbbbbbbbbbb"},
                                                                     {"assets",
                                                                      {{"full",
                                                                        {{"path", "media/full/bbbbbbbbbbbbbbbb.jpg"}}}}}}}))
                                   .dump());
    const auto result = BundleReader::open(folder, BundleFixture::defaultOptions());
    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(result.bundle->rootURL(), folder);
}

// One open that triggers nine reports, pinning their order as well as their text: manifest-wide
// reports first, then items in manifest order with their assets in key order, and the originals
// summary at the end.
TEST(BundleReaderTest, EveryReportWithItsExactMessage)
{
    BundleFixture fixture;
    const std::string id = "aaaaaaaaaaaaaaaa";
    // The picture is 10 bytes and matches its declaration, so this item stays playable while its
    // other assets fail in different ways.
    auto item = fixture.imageItem(id, 10);
    item["unexpected"] = 1;
    // Declared as 10 bytes but written with 5, which must end in a size mismatch before the probe
    // is asked.
    item["assets"]["tile"] = {{"path", "media/tile/a.jpg"}, {"bytes", 10}};
    fixture.writeAsset("media/tile/a.jpg", "short");
    item["assets"]["original"] = {{"path", "originals/a.heic"}};
    // The declared 3 bytes match the file, so the size check passes and the refusal has to come
    // from the probe, which is told to reject a.gif.
    item["assets"]["animated"] = {{"path", "media/animated/a.gif"}, {"bytes", 3}};
    fixture.writeAsset("media/animated/a.gif", "gif");
    // No size is declared and the content is not a video. The asset still resolves, since videos
    // are not probed, and its actual 18 bytes count as resolved.
    item["assets"]["video"] = {{"path", "media/video/a.mp4"}};
    fixture.writeAsset("media/video/a.mp4", "not really a video");
    auto hashed = fixture.imageItem("bbbbbbbbbbbbbbbb");
    // A digest of the right length that does not belong to the content. Size and probe both pass,
    // so this item is lost through the digest comparison, which the full level performs.
    hashed["assets"]["full"]["sha256"] = std::string(64, '0');
    auto manifest = BundleFixture::manifest(
        json::array({item, {{"id", "cccccccccccccccc"}, {"media_type", "panorama"}}, hashed}));
    manifest["top_extra"] = "x";
    manifest["include_originals"] = true;
    manifest["playback"] = {{"mode", "Collage"}};
    manifest["branding"] = {{"logo_asset", "assets/branding/logo.png"}};
    fixture.writeManifest(manifest);

    // The names in the set are the ones the probe refuses; others count as decodable.
    const auto probe = std::make_shared<FakeProbe>(std::set<std::string>{"a.gif"});
    const auto result = fixture.open({BundleVerification::full, probe, true, true});
    ASSERT_TRUE(result.isSuccess());
    const auto reports = result.reports();
    // An em dash between spaces, spelled as its UTF-8 bytes.
    const std::string dash = " \xE2\x80\x94 ";
    // The unknown members counted as 2 are "unexpected" in the item and "top_extra" at the top
    // level. Within the first item the order is animated, original, tile, although the test added
    // tile first, because nlohmann's default object sorts its keys.
    const std::vector<std::pair<BundleReportCode, std::string>> expected{
        {BundleReportCode::unknownFieldsIgnored,
         "2 unrecognized manifest member(s) were ignored (forward compatibility)."},
        {BundleReportCode::unknownEnumValueDefaulted, "playback.mode held unrecognized value 'Collage'; used 'standard'."},
        {BundleReportCode::brandingLogoAssetMissing,
         "branding.logo_asset 'assets/branding/logo.png' is absent; branding shows without a logo."},
        {BundleReportCode::itemAssetUndecodable,
         "Item " + id + ": media/animated/a.gif" + dash + "file is present and exactly the right size but does not decode."},
        {BundleReportCode::itemAssetMissing, "Item " + id + ": originals/a.heic" + dash + "original is absent."},
        {BundleReportCode::itemAssetSizeMismatch, "Item " + id + ": media/tile/a.jpg" + dash + "expected 10 bytes, found 5."},
        {BundleReportCode::unsupportedMediaSkipped,
         "Item cccccccccccccccc: media_type 'panorama' is unknown to this reader; skipped."},
        {BundleReportCode::itemAssetUndecodable,
         "Item bbbbbbbbbbbbbbbb: media/full/bbbbbbbbbbbbbbbb.jpg" + dash + "sha256 does not match the manifest."},
        {BundleReportCode::originalsMissing, "1 of 1 originals are absent or short. Playback is unaffected."},
    };
    // Has to be an ASSERT: the loop and the checks after it index into the reports up to position
    // 8.
    ASSERT_EQ(reports.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(reports[i].code, expected[i].first) << i;
        EXPECT_EQ(reports[i].message, expected[i].second) << i;
    }
    EXPECT_EQ(reports[3].itemId, id);
    EXPECT_EQ(reports[3].assetPath, "media/animated/a.gif");
    EXPECT_EQ(reports[2].assetPath, "assets/branding/logo.png");
    EXPECT_FALSE(reports[0].itemId);
    EXPECT_EQ(reports[6].itemId, "cccccccccccccccc");
    // The video is never probed; everything else that got that far is, in key order.
    EXPECT_EQ(probe->asked, (std::vector<std::string>{"a.gif", id + ".jpg", "bbbbbbbbbbbbbbbb.jpg"}));

    const auto& integrity = *result.integrity;
    // The result and the bundle must give the same integrity, so callers may use either one.
    EXPECT_EQ(result.integrity, result.bundle->integrity());
    EXPECT_EQ(integrity.manifestItemCount(), 3);
    EXPECT_EQ(integrity.playableItemCount(), 1);
    EXPECT_EQ(integrity.unsupportedMediaCount(), 1);
    // The manifest gives no count of its own, so the expectation comes from the single original
    // that an item declares.
    EXPECT_EQ(integrity.expectedOriginalCount(), 1);
    EXPECT_EQ(integrity.resolvedOriginalCount(), 0);
    // Sums the declared sizes: full 10, tile 10, animated 3, and 4 for the hashed picture. The
    // original and the video declare none and add nothing.
    EXPECT_EQ(integrity.expectedAssetBytes(), 10 + 10 + 3 + 4);
    // Sums what survived: the 10-byte picture and the 18-byte video. The hashed picture has the
    // right size but failed its digest, so its 4 bytes are left out.
    EXPECT_EQ(integrity.resolvedAssetBytes(), 10 + 18);
    ASSERT_EQ(integrity.missingItems().size(), 2u);
    EXPECT_EQ(integrity.missingItems()[0],
              (BundleMissingItem{"cccccccccccccccc", BundleReportCode::unsupportedMediaSkipped,
                                 "media_type 'panorama' is not supported by this reader."}));
    // A digest failure is filed under the same reason as a decode failure, so that code alone does
    // not tell the two apart.
    EXPECT_EQ(integrity.missingItems()[1],
              (BundleMissingItem{"bbbbbbbbbbbbbbbb", BundleReportCode::itemAssetUndecodable,
                                 "no usable asset survived the resolution ladder"}));
    const auto& opened = *result.bundle->items().at(0);
    EXPECT_EQ(opened.resolved().size(), 2u); // full and video
    EXPECT_TRUE(opened.resolved().contains("video"));
}

// Opens one bundle at rising levels: size alone, then decoding, then digests. The files stay the
// same throughout, so differing results come from the level, the probe and the spelling of the
// digest.
TEST(BundleReaderTest, CheckLevelsDecideWhatAFileMustPass)
{
    BundleFixture fixture;
    auto item = fixture.imageItem("aaaaaaaaaaaaaaaa");
    item["assets"]["full"]["sha256"] = BundleHash::sha256("xxxx");
    item["assets"]["original"] = {{"path", "originals/a.heic"}, {"bytes", 3}};
    fixture.writeAsset("originals/a.heic", "raw");
    // Both pictures have matching sizes and the full one a matching digest, which leaves the
    // probe's answer as the sole ground for refusing anything below.
    fixture.writeManifest(BundleFixture::manifest(json::array({item})));
    // The original is a still too: the last rung of the ladder.
    const auto probe = std::make_shared<FakeProbe>(std::set<std::string>{"aaaaaaaaaaaaaaaa.jpg", "a.heic"});

    // Size and count: a truncated picture of the right size passes, and nothing is probed.
    const auto light = fixture.open({BundleVerification::sizeAndCount, probe, true, true});
    ASSERT_TRUE(light.isSuccess());
    // The same probe is used for the next open, so this also makes sure that the list checked
    // there starts out empty.
    EXPECT_TRUE(probe->asked.empty());

    // Decode: every still is refused, so the item is missing as undecodable.
    const auto decoded = fixture.open({BundleVerification::decode, probe, true, true});
    ASSERT_FALSE(decoded.isSuccess());
    EXPECT_EQ(decoded.error->code, BundleErrorCode::noPlayableMedia);
    // The files exist, so the reason must say undecodable, not missing. The asked list below shows
    // that the original was tried as well before the item was given up.
    EXPECT_EQ(decoded.integrity->missingItems().at(0).reason, BundleReportCode::itemAssetUndecodable);
    EXPECT_EQ(probe->asked, (std::vector<std::string>{"aaaaaaaaaaaaaaaa.jpg", "a.heic"}));

    // Full: digests are compared ignoring case.
    auto upper = BundleHash::sha256("xxxx");
    // The cast to unsigned char is required because std::toupper is undefined for negative values,
    // which a plain char may hold. Digits pass through unchanged; the letters a to f become upper
    // case.
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    item["assets"]["full"]["sha256"] = upper;
    fixture.writeManifest(BundleFixture::manifest(json::array({item})));
    const auto full = fixture.open({BundleVerification::full, std::make_shared<FakeProbe>(), true, true});
    ASSERT_TRUE(full.isSuccess());
    EXPECT_TRUE(full.reports().empty());
    EXPECT_EQ(full.integrity->resolvedOriginalCount(), 1);
}

// Shows which items survive and what reason the others get. Of four items, the second lives on its
// video and the fourth on its picture, while a wrong size and an absent path lose the other two.
TEST(BundleReaderTest, SurvivalAndMissingReasons)
{
    BundleFixture fixture;
    auto mismatched = fixture.imageItem("aaaaaaaaaaaaaaaa");
    mismatched["assets"]["full"]["bytes"] = 99;
    fixture.writeAsset("media/video/b.mp4", "video");
    const json videoOnly{{"id", "bbbbbbbbbbbbbbbb"},
                         {"media_type", "video"},
                         {"assets", {{"video", {{"path", "media/video/b.mp4"}}}}}};
    // Has a size but no path, so there is no file to look for. Unlike a path that escapes the
    // root, this costs the item alone and not the whole open.
    const json noPath{{"id", "cccccccccccccccc"}, {"assets", {{"full", {{"bytes", 4}}}}}};
    fixture.writeAsset("media/full/d.jpg", "dddd");
    // "poster" is not among the asset names used elsewhere here, yet it must resolve like them.
    // Both keys may point at the same file.
    const json oddKey{{"id", "dddddddddddddddd"},
                      {"assets", {{"poster", {{"path", "media/full/d.jpg"}}}, {"full", {{"path", "media/full/d.jpg"}}}}}};
    auto manifest = BundleFixture::manifest(json::array({mismatched, videoOnly, noPath, oddKey}));
    manifest["include_originals"] = true;
    // Stated counts win over sums: the manifest's 1234 is expected although the items declare 99
    // and 4 bytes, and 3 originals although no item lists one.
    manifest["counts"] = {{"original_files", 3}, {"asset_bytes", 1234}};
    fixture.writeManifest(manifest);

    const auto withVideo = fixture.open();
    ASSERT_TRUE(withVideo.isSuccess());
    const auto& items = withVideo.bundle->items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->id(), "bbbbbbbbbbbbbbbb");
    // The index is the place in the manifest, not in the opened list: item 0 was dropped, so the
    // first opened item still has index 1.
    EXPECT_EQ(items[0]->manifestIndex(), 1u);
    EXPECT_TRUE(items[1]->resolved().contains("poster"));
    const auto& integrity = *withVideo.integrity;
    // The file is there with 4 bytes instead of 99. As a reason for losing the item, a wrong size
    // counts as missing; undecodable is kept for failed decoding or digests.
    EXPECT_EQ(integrity.missingItems().at(0).reason, BundleReportCode::itemAssetMissing);
    EXPECT_EQ(integrity.missingItems().at(1).itemId, "cccccccccccccccc");
    EXPECT_EQ(integrity.expectedAssetBytes(), 1234);
    EXPECT_EQ(integrity.expectedOriginalCount(), 3);
    EXPECT_EQ(withVideo.reports().back().message, "3 of 3 originals are absent or short. Playback is unaffected.");

    auto options = BundleFixture::defaultOptions();
    // Turning video off removes the one asset of the second item. The missing list grows from two
    // to three and the picture item remains.
    options.supportsVideo = false;
    const auto withoutVideo = fixture.open(options);
    ASSERT_TRUE(withoutVideo.isSuccess());
    EXPECT_EQ(withoutVideo.bundle->items().size(), 1u);
    EXPECT_EQ(withoutVideo.integrity->missingItems().size(), 3u);
}

// Checks the path rule on strings alone, with no files involved.
TEST(BundleReaderTest, SafeRelativePaths)
{
    struct Case {
        const char* path;
        bool safe;
    };
    // Dots matter only as a complete ".." component, so "x..y/z" and "..." pass. "a/.." is refused
    // even though it would land on the root itself. A backslash counts as a separator and a drive
    // prefix is refused on every platform. Spaces and tabs alone make a path blank, but a line
    // break does not, which matches the rule for ids.
    const Case cases[] = {
        {"media/full/x.jpg", true}, {"./media/full/x.jpg", true}, {"media//full/x.jpg", true},
        {"x..y/z", true},           {"...", true},                {"\n", true},
        {"../x.jpg", false},        {"/x.jpg", false},            {"\\x.jpg", false},
        {"C:x.jpg", false},         {"a\\..\\b", false},          {"a/..", false},
        {"", false},                {" \t ", false},             {"media/../../x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BundleReader::isSafeRelativePath(c.path), c.safe) << c.path;
}

TEST(BundleReaderTest, UnsafePathsFailTheWholeOpen)
{
    // The item also has a good full picture, yet one bad tile path must stop the open. A merely
    // absent file would cost no more than that asset.
    for (const char* path : {"../x.jpg", "/etc/passwd", "C:x.jpg", "a\\..\\b"}) {
        BundleFixture fixture;
        auto item = fixture.imageItem("aaaaaaaaaaaaaaaa");
        item["assets"]["tile"] = {{"path", path}};
        fixture.writeManifest(BundleFixture::manifest(json::array({item})));
        const auto result = fixture.open();
        ASSERT_FALSE(result.isSuccess()) << path;
        EXPECT_EQ(result.error->jsonPath, "$.items[0].assets.tile.path");
    }
}

// Six items name files that exist in some form under the bundle. The reader must go by where a
// path really leads and what kind of file is there, so just the two links that end at a regular
// file inside the bundle may open.
TEST(BundleReaderTest, HostileFilesCountAsMissingWithoutBeingRead)
{
    BundleFixture fixture;
    const std::string secret = "secret contents";
    // The content matches the size declared below, so for the links that lead outside, the size
    // check cannot be what turns them away.
    testing_support::writeFile(fixture.outside() / "secret.jpg", secret);
    std::filesystem::create_directories(fixture.root() / "media/tile");
    std::filesystem::create_directories(fixture.root() / "media/full");
    // A link that leaves the bundle, one that stays inside, a FIFO and a folder named like files.
    std::filesystem::create_symlink(fixture.outside() / "secret.jpg", fixture.root() / "media/tile/out.jpg");
    fixture.writeAsset("media/full/in.jpg", secret);
    std::filesystem::create_symlink("../full/in.jpg", fixture.root() / "media/tile/in.jpg");
    // An absolute link target is fine as long as it ends inside the root; being absolute is no
    // ground for refusal.
    std::filesystem::create_symlink(fixture.root() / "media/full/in.jpg", fixture.root() / "media/tile/abs.jpg");
    ASSERT_EQ(::mkfifo((fixture.root() / "media/tile/fifo.jpg").c_str(), 0600), 0);
    std::filesystem::create_directories(fixture.root() / "media/tile/folder.jpg");
    // A folder of the bundle that is really a link to somewhere else.
    std::filesystem::create_directories(fixture.outside() / "elsewhere");
    testing_support::writeFile(fixture.outside() / "elsewhere/x.jpg", secret);
    std::filesystem::create_directory_symlink(fixture.outside() / "elsewhere", fixture.root() / "media/linked");

    const auto size = static_cast<std::int64_t>(secret.size());
    const auto item = [&](const std::string& id, const std::string& path) {
        return json{{"id", id}, {"assets", {{"tile", {{"path", path}, {"bytes", size}}}}}};
    };
    auto manifest = BundleFixture::manifest(json::array({
        item("aaaaaaaaaaaaaaaa", "media/tile/out.jpg"),
        item("bbbbbbbbbbbbbbbb", "media/tile/in.jpg"),
        item("cccccccccccccccc", "media/tile/fifo.jpg"),
        item("dddddddddddddddd", "media/tile/folder.jpg"),
        item("eeeeeeeeeeeeeeee", "media/linked/x.jpg"),
        item("ffffffffffffffff", "media/tile/abs.jpg"),
    }));
    // The logo goes through the same kind of check: the path is well formed and something exists
    // there, but it is a FIFO, so branding must come without a logo.
    manifest["branding"] = {{"logo_asset", "media/tile/fifo.jpg"}};
    fixture.writeManifest(manifest);

    const auto probe = std::make_shared<FakeProbe>();
    const auto result = fixture.open({BundleVerification::full, probe, true, true});
    ASSERT_TRUE(result.isSuccess());
    std::vector<std::string> opened;
    for (const auto& openedItem : result.bundle->items())
        opened.push_back(openedItem->id());
    EXPECT_EQ(opened, (std::vector<std::string>{"bbbbbbbbbbbbbbbb", "ffffffffffffffff"}));
    // The probe sees the names the manifest used, abs.jpg and not its target in.jpg. The other
    // four files must not reach it, which covers the FIFO that could block a read.
    EXPECT_EQ(probe->asked, (std::vector<std::string>{"in.jpg", "abs.jpg"}));
    ASSERT_TRUE(result.bundle->branding());
    EXPECT_FALSE(result.bundle->branding()->logoURL());
    std::size_t missingReports = 0;
    for (const auto& report : result.reports())
        missingReports += report.code == BundleReportCode::itemAssetMissing ? 1 : 0;
    // One each for the link to the outside, the FIFO, the folder and the file behind the linked
    // folder.
    EXPECT_EQ(missingReports, 4u);
}

// Feeds values of the wrong JSON type into nearly every known member. The loop asks for an orderly
// end, either a bundle or an error; the checks after it pin down what the first manifest turns
// into.
TEST(BundleReaderTest, WrongTypesEverywhereOpenOrFailCleanly)
{
    const char* manifests[] = {
        R"({"format": "orvella.bundle", "format_version": 2, "min_reader_version": 1,
            "title": 5, "created_by": [], "flavor": {}, "include_originals": "yes", "counts": "many",
            "derivatives": {"tiers": {"x": 1}}, "playback": {"mode": 1, "flow": "x", "sort": null,
            "interval_seconds": "5", "shuffle_seed": 1.5e300}, "display": {"preferred_per_screen": [1, "x", null,
            {"screen_ordinal": "2", "preferred_mode": []}]}, "players": {}, "branding": {"overlay": [],
            "holding": 1, "logo_asset": 3},
            "items": [null, 1, "x", [], {"id": "aaaaaaaaaaaaaaaa", "media_type": 3, "animated": "true",
            "assets": {"full": {"path": "f.jpg", "bytes": "4", "w": true}, "tile": [], "video": "v"}}]})",
        R"({"format": "orvella.bundle", "format_version": 2, "min_reader_version": 1,
            "items": [{"id": 12345}]})",
        R"({"format": "orvella.bundle", "format_version": 2, "min_reader_version": 1,
            "items": [{"id": "aaaaaaaaaaaaaaaa", "assets": {"full": {"path": 7}}}]})",
    };
    for (const char* text : manifests) {
        BundleFixture fixture;
        fixture.writeAsset("f.jpg", "ffff");
        fixture.writeManifestText(text);
        const auto result = fixture.open({BundleVerification::full, std::make_shared<FakeProbe>(), true, true});
        // Either outcome is accepted for the bad id and the bad path; a failure without an error
        // object is not.
        EXPECT_TRUE(result.isSuccess() || result.error) << text;
    }
    BundleFixture fixture;
    fixture.writeAsset("f.jpg", "ffff");
    fixture.writeManifestText(manifests[0]);
    const auto result = fixture.open();
    ASSERT_TRUE(result.isSuccess());
    // Entries that are not objects are passed over, so the first opened item is the one with the
    // id. Its media_type of 3 falls back to image.
    EXPECT_EQ(result.bundle->items().at(0)->mediaType(), MediaType::image);
    // Of the four entries 1, "x", null and an object, just the object is kept, even though its own
    // members have the wrong types.
    EXPECT_EQ(result.bundle->display().preferredPerScreen.size(), 1u);
    EXPECT_TRUE(result.bundle->branding()->holding());
}

// The parser must agree with the simple route of building the whole tree and decoding it
// afterwards. Items handed over while parsing make repeated members the difficult part, since a
// later value has to undo what an earlier one delivered.
TEST(BundleManifestParserTest, StreamedItemsEqualTheTreeDecoding)
{
    // Covers "items" repeated as array and string in both orders, an "items" nested in another
    // member that must not be taken for the real one, and repeats inside an item, such as a tile
    // that is first an object and then 3. Numbers that are fractional or beyond the 64-bit signed
    // range must convert as they do from the tree.
    const char* texts[] = {
        R"({"items": [1, {"id": "x", "extra": 1, "assets": {"tile": {"path": "t"}}}, null, [{"id": "y"}], {}]})",
        R"({"items": [{"id": "a"}], "items": "later wins"})",
        R"({"items": "first", "items": [{"id": "b"}]})",
        R"({"items": [{"id": "a"}], "items": [{"id": "c"}, {"id": "d"}]})",
        R"({"x": {"items": [{"id": "nested"}]}, "items": []})",
        R"({"items": null})",
        R"({"items": [{"id": "a", "id": 5, "x": 1, "x": 2, "y": [1, {"z": []}], "assets": {"tile": {"path": "t"},
            "tile": 3, "full": {"path": "f", "path": ["p"], "w": 2.9, "h": true, "bytes": "4", "extra": {"a": 1}},
            "video": [], "original": {"duration_seconds": 2, "has_audio": false, "sha256": null}}},
            {"assets": {"tile": {}}, "assets": "none", "animated": true, "source_bytes": -7.5},
            {"assets": [], "media_type": {"x": "y"}, "source_name": ["a"]},
            {"assets": 1, "assets": {"full": {"w": 18446744073709551615, "h": -1e300}}}]})",
        R"({"format": "orvella.bundle", "playback": {"flow": {"x": [1, {"y": 2}]}}, "items": [{"id": "e", "assets": {}}]})",
    };
    for (const char* text : texts) {
        const auto parsed = BundleManifestParser::parse(text);
        // ASSERT keeps std::get below from throwing when the parser returned one of its other
        // alternatives.
        ASSERT_TRUE(std::holds_alternative<BundleManifest>(parsed)) << text;
        EXPECT_EQ(std::get<BundleManifest>(parsed), BundleManifest::fromJSON(json::parse(text))) << text;
    }
    // Valid JSON that is not an object gets its own answer, apart from broken text. The latter
    // covers empty input, a second document after the first and a byte that UTF-8 does not allow.
    EXPECT_TRUE(std::holds_alternative<BundleManifestParser::NotAnObject>(BundleManifestParser::parse("\"x\"")));
    EXPECT_TRUE(std::holds_alternative<BundleManifestParser::InvalidJSON>(BundleManifestParser::parse("")));
    EXPECT_TRUE(std::holds_alternative<BundleManifestParser::InvalidJSON>(BundleManifestParser::parse("{} {}")));
    EXPECT_TRUE(std::holds_alternative<BundleManifestParser::InvalidJSON>(
        BundleManifestParser::parse("{\"title\": \"bad \xFF byte\"}")));
}

// The scanner has two permitted outcomes: a manifest equal to the tree's, or nothing, upon which
// the general parser decides. Declining costs time at most, but accepting text the general parser
// refuses would change which bundles open.
TEST(BundleManifestScannerTest, ReadsWhatTheTreeReadsOrLeavesTheTextToTheGeneralParser)
{
    const std::string direct[] = {
        R"({"title": "Caf\u00e9 \ud83c\udf39 \"q\" \\ \/ \b\f\n\r\t", "items": [{"id": "\u0061b", "source_name":
            "Ma\u0308rz ✿ 日本", "source_bytes": -0, "assets": {"t\u0069le": {"path": "a\/b.jpg", "w": 12.0,
            "h": 1E2, "bytes": 9223372036854775807, "duration_seconds": -0.5e-3}, "full": {"bytes": 9223372036854775808,
            "w": -9223372036854775808}}}]})",
        " \r\n\t{\"items\":[ ] , \"format\" : \"orvella.bundle\" } \n",
        R"({"items": [{"id": "a", "x\u0041": 1, "xA": 2, "assets": {"tile": {"path": "t"}, "tile": []}}]})",
        "{\"x\": " + std::string(509, '[') + std::string(509, ']') + "}",
    };
    for (const auto& text : direct) {
        const auto scanned = BundleManifestScanner::scan(text, BundleManifestParser::maxDepth);
        ASSERT_TRUE(scanned) << text;
        EXPECT_EQ(*scanned, BundleManifest::fromJSON(json::parse(text))) << text;
    }
    // Valid text at the edges is read by the general parser, exactly as before.
    const std::string general[] = {
        "\xEF\xBB\xBF{\"items\": []}",
        R"({"counts": {"items": 18446744073709551616}, "items": [{"source_bytes": -9223372036854775809}]})",
        R"({"playback": {"interval_seconds": 1e-400}})",
    };
    for (const auto& text : general) {
        EXPECT_FALSE(BundleManifestScanner::scan(text, BundleManifestParser::maxDepth)) << text;
        const auto parsed = BundleManifestParser::parse(text);
        ASSERT_TRUE(std::holds_alternative<BundleManifest>(parsed)) << text;
        EXPECT_EQ(std::get<BundleManifest>(parsed), BundleManifest::fromJSON(json::parse(text))) << text;
    }
    // Whatever the general parser refuses, the scanner does not read either.
    const std::string refused[] = {
        "{\"x\": " + std::string(600, '[') + std::string(600, ']') + "}", "{\"items\": [}", "{\"title\": \"\\ud800\"}",
        "{\"title\": \"\\udc00\\ud800\"}", "{\"title\": \"a\x01\"}", "{\"title\": \"\xED\xA0\x80\"}", "{\"n\": 01}",
        "{\"n\": -}", "{\"n\": 1.}", "{\"n\": 1e400}", "{\"b\": tru}", "{\"items\": [{\"id\": \"a\"},]}", "{} x",
        "{\"title\": \"\\x\"}",
    };
    for (const auto& text : refused) {
        EXPECT_FALSE(BundleManifestScanner::scan(text, BundleManifestParser::maxDepth)) << text;
        EXPECT_TRUE(std::holds_alternative<BundleManifestParser::InvalidJSON>(BundleManifestParser::parse(text)))
            << text;
    }
}

// Found by fuzzing: Qt's JPEG handler answered the format query of a cut-short header with
// an unset value, which the decode check then used as a format.
TEST(BundleReaderTest, DecodeCheckCallsACutShortJpegUndecodable)
{
    BundleFixture fixture;
    media_fixtures::makeSolidPhoto(fixture.root() / "good.png", {4, 3}, Qt::darkCyan, "PNG");
    // JPEG header bytes followed by plain text: enough to be taken for a JPEG, but with no picture
    // behind it.
    const std::string cutShort = "\xFF\xD8\xFF\xE0 truncated";
    fixture.writeAsset("cut.jpg", cutShort);
    fixture.writeManifest(BundleFixture::manifest(json::array(
        {{{"id", "good"}, {"assets", {{"full", {{"path", "good.png"}}}}}},
         {{"id", "cut"},
          {"assets", {{"full", {{"path", "cut.jpg"}, {"bytes", static_cast<std::int64_t>(cutShort.size())}}}}}}})));
    // No probe is handed over, so real decoding has to tell the two files apart. The declared size
    // of cut.jpg is its true length, which lets it pass the size check and reach that step.
    const auto result = fixture.open({BundleVerification::decode, nullptr, true, true});
    ASSERT_TRUE(result.isSuccess());
    ASSERT_EQ(result.bundle->items().size(), 1u);
    EXPECT_EQ(result.bundle->items().front()->id(), "good");
    ASSERT_EQ(result.integrity->missingItems().size(), 1u);
    EXPECT_EQ(result.integrity->missingItems().front().itemId, "cut");
    EXPECT_EQ(result.integrity->missingItems().front().reason, BundleReportCode::itemAssetUndecodable);
}

// A bundle large enough to be checked on several threads reports, opens and misses its items
// in manifest order, each file judged by its own answers.
TEST(BundleReaderTest, ALargeBundleIsCheckedInManifestOrder)
{
    // Asked from several threads at once; "bad" names do not decode.
    class SharedProbe final : public BundleAssetProbing {
    public:
        // The lock covers the insertion, since std::set must not be changed from two threads at
        // once. The answer depends on the name alone, so it is the same whichever thread asks
        // first.
        bool probe(const std::filesystem::path& file) override
        {
            const auto name = file.filename().string();
            const std::lock_guard lock(m_mutex);
            asked.insert(name);
            return name.find("bad") == std::string::npos;
        }
        // A set, because the order in which threads ask is not fixed. The test reads it without
        // the lock, after the open has returned.
        std::set<std::string> asked;

    private:
        std::mutex m_mutex;
    };

    BundleFixture fixture;
    constexpr int itemCount = 1100; // two files each, well past what one thread checks alone
    json items = json::array();
    std::vector<std::pair<BundleReportCode, std::string>> expectedReports;
    std::vector<std::string> expectedOpened, expectedMissing;
    std::set<std::string> expectedAsked;
    std::int64_t expectedResolvedBytes = 0;
    for (int i = 0; i < itemCount; ++i) {
        // Sixteen digits and the terminating zero. Zero padding gives every id the same length, so
        // 8 becomes 0000000000000008.
        char id[17];
        std::snprintf(id, sizeof id, "%016d", i);
        // The differing periods mix the faults. Item 3 lacks its full file, 5 has a long tile and
        // 8 a bad picture. Items 38 and 60 lose both files and go missing. Item 73 is absent and
        // named bad at once, and then absence is what gets reported.
        const bool fullAbsent = i % 7 == 3, tileLong = i % 11 == 5, fullBad = i % 13 == 8;
        const std::string full = "media/full/" + std::string(id) + (fullBad ? "-bad.jpg" : ".jpg");
        const std::string tile = "media/tile/" + std::string(id) + ".jpg";
        if (!fullAbsent)
            fixture.writeAsset(full, "full");
        fixture.writeAsset(tile, tileLong ? "tiles" : "tile");
        items.push_back({{"id", id},
                         {"assets", {{"full", {{"path", full}, {"bytes", 4}}}, {"tile", {{"path", tile}, {"bytes", 4}}}}}});
        // Item 550 has two good files, so its media type alone removes it. Leaving the loop body
        // here keeps its files out of the expected probes and bytes: the reader must not examine
        // them.
        if (i == itemCount / 2) { // skipped whole, files and all
            items.back()["media_type"] = "hologram";
            expectedReports.emplace_back(BundleReportCode::unsupportedMediaSkipped,
                                         "Item " + std::string(id) + ": media_type 'hologram' is unknown to this "
                                                                     "reader; skipped.");
            expectedMissing.push_back(id);
            continue;
        }
        const auto message = [&](const std::string& path, const std::string& detail) {
            return "Item " + std::string(id) + ": " + path + " \xE2\x80\x94 " + detail;
        };
        if (fullAbsent)
            expectedReports.emplace_back(BundleReportCode::itemAssetMissing, message(full, "asset file is absent."));
        else if (fullBad)
            expectedReports.emplace_back(
                BundleReportCode::itemAssetUndecodable,
                message(full, "file is present and exactly the right size but does not decode."));
        // Follows the full asset's report because assets are reported in key order. Item 38
        // therefore yields the absent report first and the size report second.
        if (tileLong)
            expectedReports.emplace_back(BundleReportCode::itemAssetSizeMismatch,
                                         message(tile, "expected 4 bytes, found 5."));
        // A bad picture is still expected here, since it must be probed to be found bad. Names
        // carry no folder, so the two files of item 0 share one entry, while item 8 adds two and
        // item 38 none.
        if (!fullAbsent)
            expectedAsked.insert(std::filesystem::path(full).filename().string());
        if (!tileLong)
            expectedAsked.insert(std::filesystem::path(tile).filename().string());
        // Item 0 adds 8 bytes, item 3 adds the 4 of its tile, and item 38 adds nothing.
        expectedResolvedBytes += (fullAbsent || fullBad ? 0 : 4) + (tileLong ? 0 : 4);
        ((fullAbsent || fullBad) && tileLong ? expectedMissing : expectedOpened).push_back(id);
    }
    fixture.writeManifest(BundleFixture::manifest(items));

    const auto probe = std::make_shared<SharedProbe>();
    const auto result = fixture.open({BundleVerification::decode, probe, true, true});
    // GoogleTest evaluates the streamed message when the check fails, so the error is not
    // dereferenced after a successful open.
    ASSERT_TRUE(result.isSuccess()) << result.error->message;
    std::vector<std::pair<BundleReportCode, std::string>> reports;
    for (const auto& report : result.reports())
        reports.emplace_back(report.code, report.message);
    // Compares the whole list in order, so results gathered by several threads must be put back
    // into manifest order before they are reported.
    EXPECT_EQ(reports, expectedReports);
    std::vector<std::string> opened, missing;
    for (const auto& item : result.bundle->items())
        opened.push_back(item->id());
    for (const auto& item : result.integrity->missingItems())
        missing.push_back(item.itemId);
    EXPECT_EQ(opened, expectedOpened);
    EXPECT_EQ(missing, expectedMissing);
    EXPECT_EQ(probe->asked, expectedAsked);
    EXPECT_EQ(result.integrity->resolvedAssetBytes(), expectedResolvedBytes);
}

// The items reach the reader the same way whichever parser reads the text: a repeated "items"
// member replaces the first, even when the fast scan hands items over and then gives up.
TEST(BundleReaderTest, EveryParsePathOpensTheSameItems)
{
    BundleFixture fixture;
    // This item has a real file and would open if it were kept. Its id in the opened list would
    // show that a replaced list was not thrown away.
    const auto first = fixture.imageItem("ffffffffffffffff");
    auto dropped = first;
    dropped["zz"] = 1; // an unknown member of a replaced item is not counted
    const auto items = json::array({fixture.imageItem("aaaaaaaaaaaaaaaa"), fixture.imageItem("bbbbbbbbbbbbbbbb")});
    const std::string head = R"({"format": "orvella.bundle", "format_version": 2, "min_reader_version": 1, )";
    // Left without its closing brace so that each case can end the object in its own way.
    const std::string repeated = head + "\"items\": " + json::array({dropped}).dump() + ", \"items\": " + items.dump();
    const struct {
        const char* name;
        std::string text;
        std::size_t unknownMembers;
    } cases[] = {
        {"scanned", head + "\"items\": " + items.dump() + "}", 0},
        {"scanned, items repeated", repeated + "}", 0},
        {"general parser, items repeated", "\xEF\xBB\xBF" + repeated + "}", 0},
        {"general parser after the scan", repeated + ", \"n\": 1e-400}", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixture.writeManifestText(c.text);
        const auto result = fixture.open();
        ASSERT_TRUE(result.isSuccess()) << result.error->message;
        std::vector<std::pair<std::string, std::size_t>> opened;
        for (const auto& item : result.bundle->items())
            opened.emplace_back(item->id(), item->manifestIndex());
        // Indexes start at 0 for the list that counts. Items left over from the replaced list or
        // from the abandoned scan would shift them or add entries.
        EXPECT_EQ(opened, (std::vector<std::pair<std::string, std::size_t>>{{"aaaaaaaaaaaaaaaa", 0},
                                                                             {"bbbbbbbbbbbbbbbb", 1}}));
        EXPECT_EQ(result.integrity->manifestItemCount(), 2);
        std::vector<std::string> reports;
        for (const auto& report : result.reports())
            reports.push_back(report.message);
        EXPECT_EQ(reports, c.unknownMembers == 0 ? std::vector<std::string>{}
                                                 : std::vector<std::string>{"1 unrecognized manifest member(s) were "
                                                                            "ignored (forward compatibility)."});
    }
}

} // namespace
