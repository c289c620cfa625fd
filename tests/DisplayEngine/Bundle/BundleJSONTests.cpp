/*
 * Fixes the exact bytes of the bundle manifest as it is written: key order, indentation, escaping
 * and the form of numbers. Manifests are built from records whose unset fields leave no trace in
 * the text, and jsonData turns them into the final document. The lower-level pieces, escape,
 * formatDouble and render, are also called directly with edge cases. Where the result must be
 * readable by others, nlohmann's parser serves as an independent judge.
 */
#include "DisplayEngine/Bundle/BundleFormat.h"
#include "DisplayEngine/Bundle/BundleJSON.h"
#include "DisplayEngine/Bundle/BundleManifest.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

using namespace engine;

namespace {

// Sets the one field and leaves the others unset, so a test adds just what it is about and the
// expected text stays short.
BundleManifest formatOnly()
{
    BundleManifest manifest;
    manifest.format = std::string(BundleFormat::formatIdentifier);
    return manifest;
}

TEST(BundleJSONTest, ManifestWithOnlyFormatIsThreeLinesAndOneLineFeed)
{
    EXPECT_EQ(formatOnly().jsonData(), "{\n  \"format\": \"orvella.bundle\"\n}\n");
    // Even a manifest with nothing set ends in a line feed.
    EXPECT_EQ(BundleManifest{}.jsonData(), "{}\n");
}

TEST(BundleJSONTest, PresentEmptyListsAndMapsStayOnTheirKeysLine)
{
    auto manifest = formatOnly();
    // A list that is present but empty is written as [], while a list that is not set loses its
    // key altogether. Resetting the field further down shows the second case.
    manifest.players = std::vector<BundlePlayerEntry>{};
    BundleItem item;
    item.id = "0123456789abcdef";
    item.assets = std::map<std::string, BundleAsset>{};
    manifest.items = std::vector<BundleItem>{item};
    EXPECT_EQ(manifest.jsonData(), "{\n"
                                   "  \"format\": \"orvella.bundle\",\n"
                                   "  \"players\": [],\n"
                                   "  \"items\": [\n"
                                   "    {\n"
                                   "      \"id\": \"0123456789abcdef\",\n"
                                   "      \"assets\": {}\n"
                                   "    }\n"
                                   "  ]\n"
                                   "}\n");
    manifest.players.reset();
    EXPECT_EQ(manifest.jsonData().find("players"), std::string::npos);
}

TEST(BundleJSONTest, NestedRecordsAreIndentedTwoSpacesPerLevel)
{
    auto manifest = formatOnly();
    manifest.formatVersion = 2;
    manifest.minReaderVersion = 1;
    BundleItem first;
    first.id = "aaaaaaaaaaaaaaaa";
    BundleAsset tile;
    tile.path = "media/tile/aaaaaaaaaaaaaaaa.jpg";
    tile.width = 1200;
    tile.height = 800;
    tile.bytes = 5;
    first.assets = std::map<std::string, BundleAsset>{{"tile", tile}};
    BundleItem second;
    second.id = "bbbbbbbbbbbbbbbb";
    second.animated = true;
    manifest.items = std::vector<BundleItem>{first, second};
    // Keys follow the writer's own order and not the alphabet: w comes before h and bytes last.
    // The fields of the tile lie five levels deep, hence ten spaces. The second item has no assets
    // set, so it gets no empty object for them.
    EXPECT_EQ(manifest.jsonData(), "{\n"
                                   "  \"format\": \"orvella.bundle\",\n"
                                   "  \"format_version\": 2,\n"
                                   "  \"min_reader_version\": 1,\n"
                                   "  \"items\": [\n"
                                   "    {\n"
                                   "      \"id\": \"aaaaaaaaaaaaaaaa\",\n"
                                   "      \"assets\": {\n"
                                   "        \"tile\": {\n"
                                   "          \"path\": \"media/tile/aaaaaaaaaaaaaaaa.jpg\",\n"
                                   "          \"w\": 1200,\n"
                                   "          \"h\": 800,\n"
                                   "          \"bytes\": 5\n"
                                   "        }\n"
                                   "      }\n"
                                   "    },\n"
                                   "    {\n"
                                   "      \"id\": \"bbbbbbbbbbbbbbbb\",\n"
                                   "      \"animated\": true\n"
                                   "    }\n"
                                   "  ]\n"
                                   "}\n");
}

TEST(BundleJSONTest, EscapesOnlyWhatJSONRequires)
{
    struct Case {
        std::string text;
        std::string escaped;
    };
    const Case cases[] = {
        {"a\"b\\c\td\xC3\xA9", R"("a\"b\\c\td)" "\xC3\xA9\""},
        {std::string("\x01", 1), R"("\u0001")"},
        {"\x7F", "\"\x7F\""},
        {"\x1B", R"("\u001b")"},
        {"\b\f\n\r", R"("\b\f\n\r")"},
        {"a/b", R"("a/b")"},
        {std::string("\0", 1), R"("\u0000")"},
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},            // emoji kept as UTF-8
        {"bad\xFFname", "\"bad\xEF\xBF\xBDname\""},               // stray byte becomes U+FFFD
        {"\xC3", "\"\xEF\xBF\xBD\""},                             // truncated sequence
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}, // encoded surrogate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BundleJSON::escape(c.text), c.escaped) << c.text;
        // The parser also refuses broken UTF-8, so this proves that stray bytes were really
        // replaced. A sequence cut short becomes one U+FFFD, and an encoded surrogate becomes
        // three, one for each of its bytes.
        EXPECT_TRUE(nlohmann::json::accept(c.escaped)) << c.escaped;
    }
}

TEST(BundleJSONTest, DoublesPrintShortestDigitsInTheChosenNotation)
{
    struct Case {
        double value;
        const char* text;
    };
    // Values from 0.0001 up to below 1e16 are written out in full, and a whole number gets ".0" so
    // that it still reads as a floating point value. Outside that range the exponent form is used,
    // with a sign and at least two digits, as in 1e-05. Zero keeps its sign. JSON has no NaN or
    // infinity, so those become a plain 0.
    const Case cases[] = {
        {5.0, "5.0"},
        {18.0, "18.0"},
        {0.25, "0.25"},
        {0.0025, "0.0025"},
        {7200.5, "7200.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.0001, "0.0001"},
        {1e15, "1000000000000000.0"},
        {123456789012.5, "123456789012.5"},
        {0.00001, "1e-05"},
        {0.000015, "1.5e-05"},
        {1.5e21, "1.5e+21"},
        {1e16, "1e+16"},
        {-1e300, "-1e+300"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
        {std::numeric_limits<double>::infinity(), "0"},
        {-std::numeric_limits<double>::infinity(), "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BundleJSON::formatDouble(c.value), c.text) << c.text;
}

TEST(BundleJSONTest, EveryFiniteDoubleReadsBackAsTheSameValue)
{
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        double value = 0;
        // Random bits, rather than random numbers from a range, spread the values over the whole
        // span of exponents, including tiny and huge ones.
        const std::uint64_t bits = random();
        std::memcpy(&value, &bits, sizeof value);
        // NaN and infinity are written as 0 and cannot read back as themselves.
        if (!std::isfinite(value))
            continue;
        const std::string text = BundleJSON::formatDouble(value);
        double read = 0; // from_chars: strtod would stop at the point under a comma-decimal locale
        ASSERT_EQ(std::from_chars(text.data(), text.data() + text.size(), read).ec, std::errc()) << text;
        ASSERT_EQ(read, value) << text;
        // The text must also survive the JSON parser, which could refuse a form that from_chars
        // accepts.
        ASSERT_EQ(nlohmann::json::parse(text).get<double>(), value) << text;
    }
}

TEST(BundleJSONTest, IntegersAndLargeSeedsPrintAllTheirDigits)
{
    auto manifest = formatOnly();
    BundlePlaybackJSON playback;
    // The seed is 2^53 - 1. Up to there a double holds each integer exactly, so a reader that
    // keeps JSON numbers as doubles still gets the right seed.
    playback.shuffleSeed = BundleFormat::maxShuffleSeed;
    playback.intervalSeconds = 5.0;
    playback.transitionSeconds = 0.25;
    manifest.playback = playback;
    // The lowest 64-bit value has no positive counterpart, so code that drops the sign first and
    // then prints the digits would overflow.
    manifest.formatVersion = std::numeric_limits<std::int64_t>::min();
    const auto text = manifest.jsonData();
    EXPECT_NE(text.find("\"shuffle_seed\": 9007199254740991,\n"), std::string::npos);
    EXPECT_NE(text.find("\"interval_seconds\": 5.0,"), std::string::npos);
    // A line feed directly after the value, with no comma, shows that this is the last key written
    // for the playback record.
    EXPECT_NE(text.find("\"transition_seconds\": 0.25\n"), std::string::npos);
    EXPECT_NE(text.find("\"format_version\": -9223372036854775808,"), std::string::npos);
}

TEST(BundleJSONTest, NotANumberOpacityIsWrittenAsZero)
{
    auto manifest = formatOnly();
    BundleBrandingOverlayJson overlay;
    // The opacity is set, so its key must appear although JSON cannot express the value. It comes
    // out as 0 and not as 0.0.
    overlay.opacity = std::nan("");
    // The branding record has to exist before the next line reaches into it through the optional.
    manifest.branding = BundleBrandingJson{};
    manifest.branding->overlay = overlay;
    EXPECT_NE(manifest.jsonData().find("\"opacity\": 0\n"), std::string::npos);
}

TEST(BundleJSONTest, AssetKeysComeInTheFixedOrderThenTheRestAscending)
{
    BundleItem item;
    item.assets = std::map<std::string, BundleAsset>{};
    // The map sorts these to aaa, original, tile, zzz. The expected order is tile, original, aaa,
    // zzz, so a writer that just walked the map would fail.
    for (const char* key : {"zzz", "original", "aaa", "tile"}) {
        BundleAsset asset;
        asset.path = key;
        (*item.assets)[key] = asset;
    }
    auto manifest = formatOnly();
    manifest.items = std::vector<BundleItem>{item};
    const auto text = manifest.jsonData();
    // The search includes the colon and brace because the same word also appears as the asset's
    // path value.
    const auto tile = text.find("\"tile\": {");
    const auto original = text.find("\"original\": {");
    const auto aaa = text.find("\"aaa\": {");
    const auto zzz = text.find("\"zzz\": {");
    // Checking the last key is enough. A key that is not found yields npos, the largest possible
    // position, so a missing earlier key would fail one of the comparisons below.
    ASSERT_NE(zzz, std::string::npos);
    EXPECT_LT(tile, original);
    EXPECT_LT(original, aaa);
    EXPECT_LT(aaa, zzz);
}

TEST(BundleJSONTest, ObjectsKeepRepeatedKeysAndAppendOrder)
{
    // Appending a key that is already there adds a second entry and does not replace the first. A
    // caller that wants unique keys has to see to that itself.
    auto object = BundleJSON::object();
    object.append("b", BundleJSON::integer(1));
    object.append("a", BundleJSON::boolean(false));
    object.append("b", BundleJSON::array({BundleJSON::string("x"), BundleJSON::number(1.0)}));
    // The rendered text ends at the closing brace. The final line feed seen in the manifests is
    // not part of it.
    EXPECT_EQ(BundleJSON::render(0, object), "{\n"
                                             "  \"b\": 1,\n"
                                             "  \"a\": false,\n"
                                             "  \"b\": [\n"
                                             "    \"x\",\n"
                                             "    1.0\n"
                                             "  ]\n"
                                             "}");
    // An empty object stays on one line, and the 4 passed here puts no spaces in front of it.
    EXPECT_EQ(BundleJSON::render(4, BundleJSON::object()), "{}");
    EXPECT_EQ(BundleJSON::render(0, BundleJSON::array()), "[]");
}

} // namespace
