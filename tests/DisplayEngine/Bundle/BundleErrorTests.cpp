/*
 * Pins down the small value types that report what is wrong with a bundle, and the hashing behind
 * its item ids. Error and report codes must survive the trip to text and back, and their summaries
 * join code and message. Digests are computed from files as well as from memory and must agree,
 * and ids are prefixes of such digests. The integrity record sets expected counts against those
 * found and derives from them what is missing and what to tell the user.
 */
#include "DisplayEngine/Bundle/BundleError.h"
#include "DisplayEngine/Bundle/BundleHash.h"
#include "DisplayEngine/Bundle/BundleIntegrity.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unordered_set>

using namespace engine;

namespace {

TEST(BundleErrorTest, CodesConvertToAndFromTheirExactEnumTexts)
{
    // The round trip shows that the two conversions agree with each other, not how a code is
    // spelled. The literal comparison with incompleteBundle below fixes the spelling for one of
    // them.
    for (auto code : {BundleErrorCode::notABundle, BundleErrorCode::manifestUnreadable,
                      BundleErrorCode::manifestMalformed, BundleErrorCode::unsupportedFutureVersion,
                      BundleErrorCode::incompleteBundle, BundleErrorCode::noPlayableMedia})
        EXPECT_EQ(fromEnumText<BundleErrorCode>(enumText(code)), code);
    for (auto code : {BundleReportCode::itemAssetMissing, BundleReportCode::itemAssetSizeMismatch,
                      BundleReportCode::itemAssetUndecodable, BundleReportCode::unsupportedMediaSkipped,
                      BundleReportCode::unknownEnumValueDefaulted, BundleReportCode::originalsMissing,
                      BundleReportCode::unknownFieldsIgnored, BundleReportCode::brandingLogoAssetMissing})
        EXPECT_EQ(fromEnumText<BundleReportCode>(enumText(code)), code);
    EXPECT_EQ(enumText(BundleErrorCode::incompleteBundle), "incompleteBundle");
    // Matching is exact: a different case, a space before or after, or an empty text gives no code
    // and no default.
    for (const char* text : {"NotABundle", " notABundle", "", "noPlayableMedia "}) {
        EXPECT_FALSE(fromEnumText<BundleErrorCode>(text)) << text;
        EXPECT_FALSE(fromEnumText<BundleReportCode>(text)) << text;
    }
    std::unordered_set<BundleReportCode> codes{BundleReportCode::originalsMissing, BundleReportCode::originalsMissing};
    EXPECT_EQ(codes.size(), 1u);
}

TEST(BundleErrorTest, SummariesAndEquality)
{
    const BundleReport report{.code = BundleReportCode::originalsMissing,
                              .message = "1 of 2 originals are absent or short."};
    EXPECT_EQ(report.summary(), "originalsMissing: 1 of 2 originals are absent or short.");
    // An empty message keeps the colon and the space after the code.
    EXPECT_EQ(BundleReport{.code = BundleReportCode::itemAssetMissing}.summary(), "itemAssetMissing: ");
    const BundleError error{.code = BundleErrorCode::manifestMalformed, .message = "items is required.", .path = "/b"};
    EXPECT_EQ(error.summary(), "manifestMalformed: items is required.");
    auto withEmptyPath = error;
    // A jsonPath that is present but empty differs from one that was never set, and equality has
    // to notice it.
    withEmptyPath.jsonPath = "";
    EXPECT_NE(error, withEmptyPath);
    EXPECT_EQ(error, (BundleError{.code = BundleErrorCode::manifestMalformed, .message = "items is required.", .path = "/b"}));
}

TEST(BundleHashTest, FileDigestsMatchInMemoryDigestsAcrossChunkBoundaries)
{
    testing_support::TempDir dir;
    // This is the SHA-256 of no bytes at all, so an empty file must give a digest and not count as
    // a failure.
    const std::string emptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    testing_support::writeFile(dir / "empty", "");
    EXPECT_EQ(BundleHash::sha256File(dir / "empty"), emptyDigest);
    // The short id is the first 16 hex digits of the digest and the extended id the first 32. A
    // text shorter than that is returned whole, as "abc" shows.
    EXPECT_EQ(BundleHash::shortId(emptyDigest), "e3b0c44298fc1c14");
    EXPECT_EQ(BundleHash::extendedId(emptyDigest), "e3b0c44298fc1c149afbf4c8996fb924");
    EXPECT_EQ(BundleHash::shortId("abc"), "abc");
    // 1 MiB and one byte more. Read in blocks of 1 MiB or a smaller power of two, the first size
    // ends exactly on a block and the second leaves a single byte for a last short read.
    for (std::size_t size : {std::size_t{1} << 20, (std::size_t{1} << 20) + 1}) {
        std::string bytes(size, '\0');
        // Neighbouring bytes differ by 7 modulo 256, so a byte that is lost or read twice changes
        // the digest.
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7 + 3);
        testing_support::writeFile(dir / "data", bytes);
        EXPECT_EQ(BundleHash::sha256File(dir / "data"), BundleHash::sha256(bytes)) << size;
    }
    // A published test value for SHA-256. It ties the in-memory digest to the standard, since the
    // loop above would also pass if both ways were wrong alike.
    EXPECT_EQ(BundleHash::sha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(BundleHashTest, RefusesWhatIsNotARegularFile)
{
    testing_support::TempDir dir;
    // The result is asserted because without the pipe the next check would pass merely for want of
    // a file.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(BundleHash::sha256File(dir / "fifo")); // must not block waiting for a writer
    EXPECT_FALSE(BundleHash::sha256File(dir.path()));
    EXPECT_FALSE(BundleHash::sha256File(dir / "absent"));
}

TEST(BundleHashTest, ValidItemIds)
{
    struct Case {
        std::optional<std::string_view> text;
        bool valid;
    };
    // An id has exactly 16 or 32 lower case hex digits. 24 digits match neither length, and g is
    // not a hex digit. An absent id is invalid just like an empty one, and passing it in is
    // allowed.
    const Case cases[] = {
        {"0123456789abcdef", true},
        {"0123456789ABCDEF", false},
        {"0123456789abcdef0123456789abcdef", true},
        {"0123456789abcdef01234567", false},
        {"0123456789abcdeg", false},
        {"", false},
        {std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BundleHash::isValidItemId(c.text), c.valid) << c.text.value_or("<absent>");
}

TEST(BundleIntegrityTest, CountsSummaryAndRecordingMissingItems)
{
    BundleIntegrity integrity(10);
    integrity.setPlayableItemCount(8);
    // Missing is expected minus playable, here 10 - 8 = 2.
    EXPECT_EQ(integrity.missingItemCount(), 2);
    EXPECT_FALSE(integrity.isComplete());
    EXPECT_EQ(integrity.summary(), "2 of 10 items could not be read and will be skipped.");
    integrity.setPlayableItemCount(10);
    // With nothing missing there is no summary at all, rather than an empty text.
    EXPECT_EQ(integrity.summary(), std::nullopt);
    // More playable items than expected must give 0 missing and not -2. The originals below follow
    // the same rule with 3 found for 1 expected.
    integrity.setPlayableItemCount(12);
    EXPECT_EQ(integrity.missingItemCount(), 0);
    integrity.setExpectedOriginalCount(1);
    integrity.setResolvedOriginalCount(3);
    EXPECT_EQ(integrity.missingOriginalCount(), 0);
    EXPECT_FALSE(integrity.hasMissingOriginals());
    integrity.setResolvedOriginalCount(0);
    EXPECT_TRUE(integrity.hasMissingOriginals());

    BundleIntegrity single(1);
    // Only the expected count was given, so the playable count starts at 0 and the one item is
    // missing.
    EXPECT_EQ(single.summary(), "1 of 1 items could not be read and will be skipped.");
    const BundleMissingItem missing{"abc", BundleReportCode::itemAssetUndecodable, "gone"};
    single.recordMissing(missing);
    // The same item recorded again is kept as a second entry, so callers must not report an item
    // twice. The playable count stays at 0.
    single.recordMissing(missing);
    EXPECT_EQ(single.playableItemCount(), 0);
    EXPECT_EQ(single.missingItems().size(), 2u);
}

} // namespace
