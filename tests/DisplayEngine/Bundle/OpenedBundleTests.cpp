/*
 * Checks how an opened bundle turns its manifest and the files on disk into playable items: which
 * asset an item falls back to, in what order items play, and what is reported on the way. The
 * tests build a manifest as JSON with BundleFixture, then openBundle writes it and opens the
 * result. Marking or reporting a decode failure changes state kept by the items and the bundle, so
 * later expectations in a test depend on the calls before them.
 */
#include "BundleFixture.h"

#include "DisplayEngine/Bundle/BundleReader.h"
#include "DisplayEngine/Bundle/OpenedBundle.h"
#include "DisplayEngine/Bundle/Pcg32.h"

#include <gtest/gtest.h>

using namespace engine;
using bundle_testing::BundleFixture;
using nlohmann::json;

namespace {

// One item with every still rung and a video, written to disk.
json fullItem(BundleFixture& fixture, const std::string& id, const std::string& animatedName = "a.gif")
{
    // Tests may erase or overwrite fields of the returned JSON before opening it. The animated
    // file is named by animatedName alone, so two items given the same one in a fixture would
    // share a file.
    json assets;
    for (const auto& [key, path] : std::vector<std::pair<std::string, std::string>>{
             {"tile", "media/tile/" + id + ".jpg"},
             {"full", "media/full/" + id + ".jpg"},
             {"animated", "media/animated/" + animatedName},
             {"original", "originals/" + id + ".heic"},
             {"video", "media/video/" + id + ".MOV"}}) {
        // The file is written under the very path its manifest entry names. The entry declares no
        // byte count, so there is no size for the file to disagree with.
        fixture.writeAsset(path, key);
        assets[key] = {{"path", path}};
    }
    return {{"id", id}, {"media_type", "video"}, {"animated", true}, {"assets", assets}};
}

// Writes the manifest afresh on each call, so a test can edit its JSON and reopen it over the same
// asset files.
std::shared_ptr<OpenedBundle> openBundle(BundleFixture& fixture, const json& manifest,
                                         BundleOpenOptions options = BundleFixture::defaultOptions())
{
    fixture.writeManifest(manifest);
    auto result = fixture.open(options);
    // EXPECT rather than ASSERT, whose bare return does not compile in a function that returns a
    // value.
    EXPECT_TRUE(result.isSuccess()) << (result.error ? result.error->message : "");
    return result.bundle;
}

TEST(OpenedBundleTest, ResolutionLaddersSkipWhatFailedToDecode)
{
    // The large view tries full, tile, animated, then original. Each mark takes out one rung and
    // stays in force, so the calls below walk fullAsset down step by step.
    BundleFixture fixture;
    const auto bundle = openBundle(fixture, BundleFixture::manifest(json::array({fullItem(fixture, "aaaaaaaaaaaaaaaa")})));
    auto& item = *bundle->items().at(0);
    const auto at = [&](const std::string& path) { return fixture.root() / path; };
    EXPECT_EQ(item.bestAsset("tile"), at("media/tile/aaaaaaaaaaaaaaaa.jpg"));
    // Even when asked for the video, bestAsset answers with a still; the movie comes from
    // videoAsset instead.
    EXPECT_EQ(item.bestAsset("video"), at("media/full/aaaaaaaaaaaaaaaa.jpg"));
    EXPECT_EQ(item.fullAsset(), at("media/full/aaaaaaaaaaaaaaaa.jpg"));
    item.markUndecodable("media/full/aaaaaaaaaaaaaaaa.jpg");
    EXPECT_EQ(item.fullAsset(), at("media/tile/aaaaaaaaaaaaaaaa.jpg"));
    item.markUndecodable(at("media/tile/aaaaaaaaaaaaaaaa.jpg").string()); // a file path works as well
    EXPECT_EQ(item.fullAsset(), at("media/animated/a.gif"));
    item.markUndecodable("media/animated/a.gif");
    EXPECT_EQ(item.fullAsset(), at("originals/aaaaaaaaaaaaaaaa.heic"));
    item.markUndecodable("originals/aaaaaaaaaaaaaaaa.heic");
    // All four still rungs are now marked, so no picture is left, yet the video is kept apart and
    // remains available.
    EXPECT_EQ(item.fullAsset(), std::nullopt);
    ASSERT_NE(item.videoAsset(), nullptr);
    EXPECT_EQ(item.videoAsset()->url(), at("media/video/aaaaaaaaaaaaaaaa.MOV"));
}

TEST(OpenedBundleTest, DecodeFailuresStepDownAndRecordTheItemMissingOnce)
{
    BundleFixture fixture;
    auto item = fullItem(fixture, "aaaaaaaaaaaaaaaa");
    // Leaves only full and video, so one failure of each exhausts the ladder.
    item["assets"].erase("animated");
    item["assets"].erase("original");
    item["assets"].erase("tile");
    const auto bundle = openBundle(fixture, BundleFixture::manifest(json::array({item})));
    const auto videoPath = (fixture.root() / "media/video/aaaaaaaaaaaaaaaa.MOV").string();

    EXPECT_EQ(bundle->assetAfterDecodeFailure("nobody", videoPath), std::nullopt);
    EXPECT_TRUE(bundle->reports().empty());

    EXPECT_EQ(bundle->assetAfterDecodeFailure("aaaaaaaaaaaaaaaa", videoPath),
              fixture.root() / "media/full/aaaaaaaaaaaaaaaa.jpg");
    ASSERT_EQ(bundle->reports().size(), 1u);
    EXPECT_EQ(bundle->reports()[0],
              (BundleReport{.code = BundleReportCode::itemAssetUndecodable,
                            .message = "Item aaaaaaaaaaaaaaaa: " + videoPath +
                                " decoded as garbage; fell down the resolution ladder.",
                            .itemId = "aaaaaaaaaaaaaaaa",
                            .assetPath = videoPath}));
    // The failure is reported, but the item still offers its video.
    EXPECT_NE(bundle->items()[0]->videoAsset(), nullptr);

    const auto fullPath = (fixture.root() / "media/full/aaaaaaaaaaaaaaaa.jpg").string();
    // Repeating the failure checks that the item enters the missing list a single time.
    for (int call = 0; call < 3; ++call)
        EXPECT_EQ(bundle->assetAfterDecodeFailure("aaaaaaaaaaaaaaaa", fullPath), std::nullopt);
    const auto& integrity = *bundle->integrity();
    EXPECT_EQ(integrity.playableItemCount(), 0);
    ASSERT_EQ(integrity.missingItems().size(), 1u);
    EXPECT_EQ(integrity.missingItems()[0],
              (BundleMissingItem{"aaaaaaaaaaaaaaaa", BundleReportCode::itemAssetUndecodable,
                                 "every rung of the resolution ladder failed to decode"}));
    // One report for the video plus one for each of the three calls on the full still makes 4,
    // while the missing list holds a single entry.
    EXPECT_EQ(bundle->reports().size(), 4u);
}

TEST(OpenedBundleTest, PlaybackOrderFollowsTheManifestAndReportsAFallbackOnce)
{
    BundleFixture fixture;
    json items = json::array();
    for (const char* id : {"aaaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbbb", "cccccccccccccccc", "dddddddddddddddd",
                           "eeeeeeeeeeeeeeee"})
        items.push_back(fixture.imageItem(id));
    items[1]["assets"]["full"]["bytes"] = 1; // does not open
    // No other item is given a creation time here, so sorting by it cannot work and manifest order
    // is used.
    items[0]["source_created_utc"] = "2024-05-01T09:30:00Z";
    auto manifest = BundleFixture::manifest(items);
    manifest["playback"] = {{"sort", "created"}};
    const auto bundle = openBundle(fixture, manifest);
    ASSERT_EQ(bundle->items().size(), 4u);
    // Indices count the four opened items, not the five in the manifest. The second call must give
    // the same order without adding another report.
    EXPECT_EQ(bundle->playbackOrder(), (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(bundle->playbackOrder(), (std::vector<std::size_t>{0, 1, 2, 3}));
    const auto& reports = bundle->reports();
    ASSERT_EQ(reports.size(), 2u); // the size mismatch, then one fallback
    EXPECT_EQ(reports[1], (BundleReport{.code = BundleReportCode::unknownEnumValueDefaulted,
                                        .message = "playback.sort needs a per-item timestamp that is missing on at "
                                                   "least one item; played in manifest order instead.",
                                        .fieldPath = "playback.sort",
                                        .unrecognizedValue = "created",
                                        .defaultUsed = "sequential"}));

    // Shuffled with seed 42: manifest order 2, 4, 3, 0, 1 less the item that did not open.
    manifest["playback"] = {{"sort", "random"}, {"shuffle_seed", 42}};
    const auto shuffled = openBundle(fixture, manifest);
    // Dropping 1 from 2, 4, 3, 0, 1 leaves 2, 4, 3, 0. With manifest item 1 gone, items 2, 3 and 4
    // move up to indices 1, 2 and 3, which gives 1, 3, 2, 0. An item that fails to open therefore
    // does not change the relative order of the others.
    EXPECT_EQ(shuffled->playbackOrder(), (std::vector<std::size_t>{1, 3, 2, 0}));
    EXPECT_EQ(shuffled->shuffleGenerator(), Pcg32::seeded(42));
    EXPECT_EQ(shuffled->reports().size(), 1u);
}

TEST(OpenedBundleTest, ImageItemsForVideosAnimationsAndStills)
{
    BundleFixture fixture;
    auto video = fullItem(fixture, "aaaaaaaaaaaaaaaa");
    video["source_name"] = "Clip.MOV";
    auto animated = fullItem(fixture, "bbbbbbbbbbbbbbbb", "x.WEBP");
    animated["media_type"] = "image";
    animated["source_name"] = "";
    auto gif = fullItem(fixture, "cccccccccccccccc", "x.gif");
    gif["media_type"] = "live_photo";
    auto manifest = BundleFixture::manifest(json::array({video, animated, gif}));
    manifest["playback"] = {{"sort", "sequential"}};
    const auto bundle = openBundle(fixture, manifest);

    ImageItemIds ids;
    const auto& videoItem = *bundle->items()[0];
    // The last two flags allow video and animation in turn: below, clearing the first yields a
    // still from this same item, and clearing the second stops the GIF item from animating. The 7
    // comes back as originalIndex.
    const auto made = videoItem.makeImageItem({BundleVerification::sizeAndCount, nullptr, true, true}, 7, ids);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->mediaType, MediaType::video);
    EXPECT_EQ(made->url, fixture.root() / "media/video/aaaaaaaaaaaaaaaa.MOV");
    EXPECT_EQ(made->videoTier, VideoTier::tier1);
    EXPECT_EQ(made->relativePath, "Clip.MOV");
    EXPECT_EQ(made->originalIndex, 7);
    ASSERT_TRUE(made->metadata);
    EXPECT_EQ(made->metadata->id, "aaaaaaaaaaaaaaaa");
    EXPECT_EQ(made->metadata->name, "Clip.MOV");
    EXPECT_TRUE(made->metadata->tags.empty());
    EXPECT_FALSE(made->metadata->createdDate);
    EXPECT_FALSE(made->cloudSource);

    const auto still = videoItem.makeImageItem({BundleVerification::sizeAndCount, nullptr, false, true}, 0, ids);
    ASSERT_TRUE(still);
    EXPECT_EQ(still->mediaType, MediaType::image);
    EXPECT_FALSE(still->isAnimated); // a video item never plays its animation
    EXPECT_EQ(still->url, fixture.root() / "media/full/aaaaaaaaaaaaaaaa.jpg");

    const auto webp = bundle->items()[1]->makeImageItem({BundleVerification::sizeAndCount, nullptr, true, true}, 0, ids);
    EXPECT_TRUE(webp->isAnimated);
    // The upper-case extension in x.WEBP does not keep the file from being recognised as WebP.
    EXPECT_EQ(webp->animationType, AnimationType::webp);
    EXPECT_EQ(webp->relativePath, "bbbbbbbbbbbbbbbb");
    const auto gifItem =
        bundle->items()[2]->makeImageItem({BundleVerification::sizeAndCount, nullptr, true, true}, 0, ids);
    EXPECT_EQ(gifItem->animationType, AnimationType::gif);
    EXPECT_EQ(gifItem->mediaType, MediaType::image);
    const auto noAnimation =
        bundle->items()[2]->makeImageItem({BundleVerification::sizeAndCount, nullptr, true, false}, 0, ids);
    EXPECT_FALSE(noAnimation->isAnimated);

    const auto items = bundle->playbackItems(ids);
    ASSERT_EQ(items.size(), 3u);
    // Here originalIndex is the place in playback order, counted from 0.
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i].originalIndex, static_cast<std::int64_t>(i));
    EXPECT_NE(items[0].id, bundle->playbackItems(ids)[0].id); // every item made is new
}

TEST(OpenedBundleTest, ManifestConveniences)
{
    BundleFixture fixture;
    auto manifest = BundleFixture::manifest(json::array({fixture.imageItem("aaaaaaaaaaaaaaaa")}));
    manifest["bundle_id"] = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
    manifest["title"] = "Mum";
    manifest["flavor"] = "with-player";
    manifest["include_originals"] = false;
    const auto bundle = openBundle(fixture, manifest);
    EXPECT_EQ(bundle->bundleId(), "3f2504e0-4f89-11d3-9a0c-0305e82c3301");
    EXPECT_EQ(bundle->title(), "Mum");
    EXPECT_TRUE(bundle->hasPlayer());
    EXPECT_EQ(bundle->includeOriginals(), false);
    // This test sets no shuffle seed, and the generator equals one seeded with 0, so its sequence
    // is still repeatable.
    EXPECT_EQ(bundle->shuffleGenerator(), Pcg32::seeded(0));
    EXPECT_EQ(bundle->item("aaaaaaaaaaaaaaaa"), bundle->items()[0]);
    // Ids match by exact case, and an id that is not found gives null.
    EXPECT_EQ(bundle->item("AAAAAAAAAAAAAAAA"), nullptr);
    EXPECT_FALSE(bundle->branding());

    // The flavor is compared exactly, so different capitals mean no player.
    manifest["flavor"] = "With-Player";
    EXPECT_FALSE(openBundle(fixture, manifest)->hasPlayer());
    // The flavor still has the wrong capitals, so it is the players list, though its one entry is
    // empty, that makes hasPlayer true.
    manifest["players"] = json::array({json::object()});
    EXPECT_TRUE(openBundle(fixture, manifest)->hasPlayer());
}

} // namespace
