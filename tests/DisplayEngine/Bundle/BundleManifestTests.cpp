/*
 * Checks how a bundle manifest is turned into JSON bytes and read back. Test text goes through
 * decode() into BundleManifest::fromJSON, while fullManifest() supplies a hand-built value that
 * jsonData() must write without loss. Reading is lenient: a member of the wrong type becomes
 * absent instead of failing the whole manifest, and members outside a record's known keys are
 * tallied, not kept. Several tests therefore hold apart three states that are easy to merge:
 * absent, present but empty, and present but unusable.
 */
#include "DisplayEngine/Bundle/BundleFormat.h"
#include "DisplayEngine/Bundle/BundleManifest.h"
#include "DisplayEngine/Bundle/BundleManifestCoding.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace engine;
using nlohmann::json;

namespace {

// json::parse throws on malformed text, so a broken literal ends the test with an exception. The
// leniency under test starts only after the text has parsed as JSON.
BundleManifest decode(std::string_view text) { return BundleManifest::fromJSON(json::parse(text)); }

// Every member of every record present, with values that exercise the printer.
BundleManifest fullManifest()
{
    BundleManifest manifest;
    manifest.format = "orvella.bundle";
    manifest.formatVersion = 2;
    manifest.minReaderVersion = 1;
    manifest.bundleId = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
    // Mixes a quote, a backslash, two-byte and four-byte UTF-8, a tab and a bare control
    // character, so the writer has to escape some bytes and must not damage the others.
    manifest.title = "Mum \"Rosie\" \\ Ros\xC3\xA9 \xF0\x9F\x8C\xB9\t\x01";
    manifest.createdUtc = "2024-05-01T09:30:00Z";
    manifest.createdBy = BundleCreatedBy{"Orvella", "1.2.3", "linux", 2, 0};
    manifest.flavor = "with-player";
    manifest.includeOriginals = true;
    // 9007199254740993 is 2^53 + 1, which a double cannot hold; it comes back intact only if
    // integers never pass through floating point. The final 0 is the tally of unknown members, not
    // a JSON member.
    manifest.counts = BundleCounts{2, 3, 123456789012, 2, 9007199254740993, 0};
    manifest.derivatives = BundleDerivatives{
        std::vector<BundleTier>{{"tile", 1200, "media/tile"}, {"full", 2160, "media/full"}}, false, true, true, 0};
    BundlePlaybackJSON playback;
    playback.mode = "collage";
    playback.collageLayout = "varied";
    playback.intervalSeconds = 7200.5;
    playback.autoAdvance = true;
    playback.loop = false;
    playback.reshuffleOnLoop = true;
    playback.sort = "random";
    playback.shuffleSeed = BundleFormat::maxShuffleSeed;
    playback.crossfade = true;
    // Very small and very large doubles, here and in the flow speed of 1.5e21, test number
    // printing: the text must parse back to exactly the same value.
    playback.transitionSeconds = 0.000015;
    playback.imageScaling = "fill_screen";
    playback.background = "dark_gray";
    playback.imageFilter = "sepia";
    playback.showImageInfo = false;
    playback.fileDisplayFormat = "parent_plus_filename";
    playback.showProgress = true;
    playback.flow = BundleFlowJSON{"horizontal", -3, true, false, 1.5e21, true, 4, false, "weighted"};
    manifest.playback = playback;
    // The first per-screen entry has no layout and the second has one, so an absent optional
    // inside an array element is covered too.
    manifest.display = BundleDisplayJSON{3,      "mirrored", "phased", 0.1, true,
                                         std::vector<BundlePerScreenJSON>{{0, "standard", std::nullopt},
                                                                          {2, "collage", "scatter"}},
                                         0};
    manifest.players = std::vector<BundlePlayerEntry>{
        {"linux-x86_64", "Tavrel", "player/linux-x86_64", "1.0 (5)", 1, 52428800}};
    manifest.branding = BundleBrandingJson{"Hill & Sons", "assets/branding/logo.png", true,
                                           BundleBrandingOverlayJson{true, "top_left", 6.0, 0.6, 2.0, 0}, 0};
    BundleItem photo;
    photo.id = "0123456789abcdef";
    photo.mediaType = "image";
    photo.sourceName = "IMG_0001.HEIC";
    photo.sourceBytes = 4096;
    photo.sourceCreatedUtc = "2024-05-01T09:30:00Z";
    photo.sourceModifiedUtc = "2024-05-02T09:30:00Z";
    photo.capturedUtc = "2020-01-01T00:00:00Z";
    photo.animated = true;
    BundleAsset tile{"media/tile/0123456789abcdef.jpg", 1200, 900, 1000,
                     std::string(64, 'a'), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    // The tile fills the optional string that this video leaves empty, and the video fills the
    // trailing optionals that the tile leaves empty. Between them both states of those members are
    // written.
    BundleAsset video{"media/video/0123456789abcdef.mp4", 1920, 1080, 5000, std::nullopt, 12.345, "mp4",
                      "h264", "none", false};
    // The "extra" asset has no members set, yet its key must survive the trip as an empty object.
    photo.assets = std::map<std::string, BundleAsset>{{"tile", tile}, {"video", video}, {"extra", BundleAsset{}}};
    BundleItem bare;
    bare.id = "fedcba9876543210fedcba9876543210";
    // An empty map is not the same as no map: this item must come back with assets present and
    // empty.
    bare.assets = std::map<std::string, BundleAsset>{};
    manifest.items = std::vector<BundleItem>{photo, bare};
    // fromJSON sets this flag itself when it meets the key. A manifest built by hand has to set it
    // to match a decoded one.
    manifest.itemsKeyPresent = true;
    return manifest;
}

TEST(BundleManifestTest, RoundTripsThroughItsBytes)
{
    const auto manifest = fullManifest();
    const auto bytes = manifest.jsonData();
    const auto decoded = BundleManifest::fromJSON(json::parse(bytes));
    EXPECT_EQ(decoded, manifest);
    // Writing the decoded value again must give identical bytes, which also catches changes in
    // number formatting or member order that comparing the values could miss.
    EXPECT_EQ(decoded.jsonData(), bytes);
    EXPECT_EQ(decoded.totalUnknownMemberCount(), 0);
}

// With nothing set, the text must not carry a usable items key, otherwise itemsKeyPresent would
// come back true.
TEST(BundleManifestTest, EmptyManifestWritesEmptyObjectAndReadsBackEmpty)
{
    const BundleManifest empty;
    const auto decoded = decode(empty.jsonData());
    EXPECT_EQ(decoded, empty);
    EXPECT_FALSE(decoded.itemsKeyPresent);
    EXPECT_EQ(decoded.totalUnknownMemberCount(), 0);
}

// The key sets decide what counts as unknown, so a record that gains a member needs its key added
// and its number here raised. Otherwise the new member would be tallied as unknown.
TEST(BundleManifestTest, KnownKeySetsHaveTheRecordsMemberCounts)
{
    EXPECT_EQ(BundleManifest::knownKeys().size(), 16u);
    EXPECT_EQ(BundleCreatedBy::knownKeys().size(), 4u);
    EXPECT_EQ(BundleCounts::knownKeys().size(), 5u);
    EXPECT_EQ(BundleDerivatives::knownKeys().size(), 4u);
    EXPECT_EQ(BundlePlaybackJSON::knownKeys().size(), 17u);
    EXPECT_EQ(BundleDisplayJSON::knownKeys().size(), 6u);
    EXPECT_EQ(BundleItem::knownKeys().size(), 9u);
    EXPECT_EQ(BundleBrandingJson::knownKeys().size(), 4u);
    EXPECT_EQ(BundleBrandingOverlayJson::knownKeys().size(), 5u);
    // Keys match by exact case: "app" is known, while "x" and "App" are not, giving 2.
    EXPECT_EQ(countUnknownMembers(json::parse(R"({"app":1,"x":2,"App":3})"), BundleCreatedBy::knownKeys()), 2);
}

TEST(BundleManifestTest, WrongTypesReadAsAbsent)
{
    struct Case {
        const char* text;
        std::optional<std::int64_t> formatVersion;
        std::optional<bool> includeOriginals;
    };
    // Numbers and booleans do not convert into each other, and strings convert to neither.
    // Fractions are cut toward zero, so 2.9 reads as 2 and -2.9 as -2. Values outside the signed
    // 64-bit range, such as 2^64 - 1 or 1e300, read as absent instead of wrapping, while -2^63
    // still fits.
    const Case cases[] = {
        {R"({"format_version": "2", "include_originals": 1})", std::nullopt, std::nullopt},
        {R"({"format_version": 2.0, "include_originals": false})", 2, false},
        {R"({"format_version": true, "include_originals": "true"})", std::nullopt, std::nullopt},
        {R"({"format_version": 2.9, "include_originals": null})", 2, std::nullopt},
        {R"({"format_version": -2.9})", -2, std::nullopt},
        {R"({"format_version": 18446744073709551615})", std::nullopt, std::nullopt},
        {R"({"format_version": 1e300})", std::nullopt, std::nullopt},
        {R"({"format_version": -9223372036854775808})", std::numeric_limits<std::int64_t>::min(), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto manifest = decode(c.text);
        EXPECT_EQ(manifest.formatVersion, c.formatVersion) << c.text;
        EXPECT_EQ(manifest.includeOriginals, c.includeOriginals) << c.text;
    }
    const auto manifest = decode(R"({"format": 1, "title": "", "playback": {"interval_seconds": 5,
        "flow": [], "sort": false}, "counts": [], "display": "x"})");
    EXPECT_FALSE(manifest.format);
    // An empty string is a value of the right type, so it stays present.
    EXPECT_EQ(manifest.title, "");
    EXPECT_EQ(manifest.playback->intervalSeconds, 5.0);
    EXPECT_FALSE(manifest.playback->flow);
    EXPECT_FALSE(manifest.playback->sort);
    EXPECT_FALSE(manifest.counts);
    EXPECT_FALSE(manifest.display);
    // A known key with a wrongly typed value is dropped without being tallied as unknown.
    EXPECT_EQ(manifest.totalUnknownMemberCount(), 0);
}

TEST(BundleManifestTest, ItemsMemberPresenceAndElements)
{
    struct Case {
        const char* text;
        bool keyPresent;
        // No value means there is no list at all; 0 means a list that is there but empty.
        std::optional<std::size_t> itemCount;
    };
    // A null counts as a missing key, but another wrong type still marks the key as present.
    // Inside an array only objects become items: of the five elements in [1, {"id": "x"}, null,
    // "y", []] one is left, while an empty object does count.
    const Case cases[] = {
        {R"({})", false, std::nullopt},
        {R"({"items": null})", false, std::nullopt},
        {R"({"items": {}})", true, std::nullopt},
        {R"({"items": "all"})", true, std::nullopt},
        {R"({"items": []})", true, 0},
        {R"({"items": [1, {"id": "x"}, null, "y", []]})", true, 1},
        {R"({"items": [{}, {"media_type": "video"}]})", true, 2},
    };
    for (const auto& c : cases) {
        const auto manifest = decode(c.text);
        EXPECT_EQ(manifest.itemsKeyPresent, c.keyPresent) << c.text;
        EXPECT_EQ(manifest.items ? std::optional<std::size_t>(manifest.items->size()) : std::nullopt, c.itemCount)
            << c.text;
    }
    EXPECT_EQ(decode(R"({"items": [1, {"id": "x"}, null]})").items->front().id, "x");
}

TEST(BundleManifestTest, AssetsKeepObjectMembersAndReadSingleLetterSizes)
{
    const auto manifest = decode(R"({"items": [{"id": "a", "assets": {
        "tile": {"path": "t.jpg", "width": 10, "w": 20, "h": 30, "extra": 1},
        "full": "f.jpg", "zzz": {}, "video": null}}]})");
    // This is a reference into manifest, so manifest has to stay a named local for as long as
    // assets is used.
    const auto& assets = *manifest.items->front().assets;
    // "full" holds a string and "video" a null, so both are dropped; "tile" and the empty "zzz"
    // remain.
    ASSERT_EQ(assets.size(), 2u);
    // The size is read from "w", so the 10 under "width" has no effect.
    EXPECT_EQ(assets.at("tile").width, 20);
    EXPECT_EQ(assets.at("tile").height, 30);
    EXPECT_EQ(assets.at("zzz"), BundleAsset{});
    // "width" and "extra" are not known asset members, but assets keep no tally, so the total
    // stays 0.
    EXPECT_EQ(manifest.totalUnknownMemberCount(), 0);
}

TEST(BundleManifestTest, UnknownMembersAreCountedOnlyWhereRecordsCountThem)
{
    const auto manifest = decode(R"({
        "extra": 1,
        "created_by": {"x": 1}, "counts": {"x": 1}, "derivatives": {"x": 1, "tiers": [{"x": 1}]},
        "playback": {"x": 1, "flow": {"x": 1}}, "display": {"x": 1, "preferred_per_screen": [{"x": 1}]},
        "branding": {"x": 1, "overlay": {"x": 1, "y": 2}}, "players": [{"x": 1}],
        "items": [{"id": "a", "x": 1, "assets": {"tile": {"x": 1}}}, {"id": "b", "y": 1, "z": 2}]})");
    EXPECT_EQ(manifest.unknownMemberCount, 1);
    EXPECT_EQ(manifest.createdBy->unknownMemberCount, 1);
    EXPECT_EQ(manifest.branding->overlay->unknownMemberCount, 2);
    // The seven leading ones are the manifest, created_by, counts, derivatives, playback, display
    // and branding; then come 2 for the overlay and 1 and 2 for the items, 12 in total. The "x"
    // members in tiers, flow, per-screen entries, players and assets add nothing.
    EXPECT_EQ(manifest.totalUnknownMemberCount(), 1 + 1 + 1 + 1 + 1 + 1 + 1 + 2 + 1 + 2);

    const auto twoExtras = decode(R"({"extra": 1, "items": [{"id": "a", "extra": true}]})");
    EXPECT_EQ(twoExtras.totalUnknownMemberCount(), 2);
    // An overlay without its branding is not there to count.
    EXPECT_EQ(decode(R"({"branding": 5, "overlay": {"x": 1}})").totalUnknownMemberCount(), 1);
}

// An absent member is left out, not written as null, so a reader sees the same absence the writer
// had.
TEST(BundleManifestTest, WriterLeavesOutAbsentMembers)
{
    BundleManifest manifest;
    manifest.flavor = std::string(enumText(BundleFlavor::mediaOnly));
    manifest.counts = BundleCounts{1, 2, 3, std::nullopt, std::nullopt, 7};
    BundlePlaybackJSON playback;
    playback.sort = "sequential";
    manifest.playback = playback;
    const auto written = json::parse(manifest.jsonData());
    EXPECT_FALSE(written.contains("players"));
    EXPECT_FALSE(written.contains("include_originals"));
    // The two empty counts are missing, and so is the 7, which is only the tally from reading.
    // Since written is const, operator[] may only be used with keys that exist.
    EXPECT_EQ(written["counts"], json::parse(R"({"items": 1, "asset_files": 2, "asset_bytes": 3})"));
    EXPECT_EQ(written["playback"], json::parse(R"({"sort": "sequential"})"));
}

// Only the exact text "with-player" selects that flavor. A different case or no value at all reads
// as media-only.
TEST(BundleFormatTest, FlavorWireNames)
{
    EXPECT_EQ(enumText(BundleFlavor::withPlayer), "with-player");
    EXPECT_EQ(enumText(BundleFlavor::mediaOnly), "media-only");
    EXPECT_EQ(bundleFlavor("with-player"), BundleFlavor::withPlayer);
    EXPECT_EQ(bundleFlavor("With-Player"), BundleFlavor::mediaOnly);
    EXPECT_EQ(bundleFlavor("media-only"), BundleFlavor::mediaOnly);
    EXPECT_EQ(bundleFlavor(std::nullopt), BundleFlavor::mediaOnly);
    EXPECT_EQ(BundleFormat::logoPath,
              std::string(BundleFormat::brandingDirectory) + "/" + std::string(BundleFormat::logoFileName));
}

} // namespace
