/*
 * Saves and loads the record of where a bundle's show stood, in a temporary folder or through a
 * reader passed in, and checks the JSON on disk as well as the loaded values. Each bundle id has
 * one file, named by a hash of the id, and a later save replaces it. Loading gives either a
 * complete record or none, so the tests of damaged text look only at whether a record came back.
 */
#include "Player/ResumeRecord.h"

#include "Platform/Hashing.h"
#include "Platform/StorageLocations.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace player;
using testing_support::TempDir;

namespace {
std::vector<std::string> fileNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // Given an error code, the iterator reports a missing folder as an empty list and does not
    // throw. Entries come in no fixed order, so the result is compared only where one name is
    // expected.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    return names;
}

platform::TimePoint at(double referenceSeconds) { return ResumeRecord::fromReferenceSeconds(referenceSeconds); }
} // namespace

TEST(ResumeRecord, FileNameIsTheHashOfTheBundleId)
{
    // The name is written out in full so that a change of hash or ending fails here; records saved
    // under the old names would no longer be found.
    EXPECT_EQ(ResumeRecord::fileName("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.json");
    EXPECT_NE(ResumeRecord::fileName("ABC"), ResumeRecord::fileName("abc"));
    EXPECT_EQ(ResumeRecord::directory(platform::StorageLocations::current()),
              platform::StorageLocations::current().base(platform::StorageDirectory::applicationSupport)
                  / "OrvellaPlayer" / "resume");
}

TEST(ResumeRecord, SavesCompactJsonAndLoadsItBackWithoutLeavingATemporaryFile)
{
    TempDir folder;
    ResumeRecord::save("bundle-1", 7, at(700000000.5), PlayerStyle::memoryTable, "item-9", folder.path());
    // The second save must replace the first file. A temporary file left by either save would
    // appear as another name in the listing below.
    ResumeRecord::save("bundle-1", 8, at(700000005), PlayerStyle::memoryTable, "item-10", folder.path());

    EXPECT_EQ(fileNames(folder.path()), std::vector<std::string>{ResumeRecord::fileName("bundle-1")});
    const auto text = testing_support::readFile(folder / ResumeRecord::fileName("bundle-1"));
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const auto json = nlohmann::json::parse(text);
    EXPECT_EQ(json["bundle_id"], "bundle-1");
    EXPECT_EQ(json["item_index"], 8);
    EXPECT_DOUBLE_EQ(json["saved_utc"].get<double>(), 700000005);
    EXPECT_EQ(json["style"], "memory-table");
    EXPECT_EQ(json["item_id"], "item-10");

    // An empty reader makes load read the file from the disk itself.
    const auto loaded = ResumeRecord::load("bundle-1", {}, folder.path());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->itemIndex, 8);
    EXPECT_EQ(loaded->style, "memory-table");
    EXPECT_EQ(loaded->itemId, "item-10");
    // The seconds have passed through a TimePoint and back, so a millisecond of rounding is
    // allowed.
    EXPECT_NEAR(ResumeRecord::referenceSeconds(loaded->savedUtc), 700000005, 1e-3);
}

TEST(ResumeRecord, WithoutAChosenStyleNoStyleIsWritten)
{
    TempDir folder;
    ResumeRecord::save("b", 0, at(1), std::nullopt, std::nullopt, folder.path());
    const auto json = nlohmann::json::parse(testing_support::readFile(folder / ResumeRecord::fileName("b")));
    // The key is left out altogether, not written as null.
    EXPECT_FALSE(json.contains("style"));
    const auto loaded = ResumeRecord::load("b", {}, folder.path());
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->style);
}

TEST(ResumeRecord, FilesThatAreNotARecordOfThisBundleCountAsNone)
{
    struct Case {
        const char* name;
        // nullopt stands for a file that could not be read, unlike the empty text of one that has
        // no content.
        std::optional<std::string> text;
        bool loads;
    };
    // An index of 3.0 counts as whole and loads, 3.5 does not. The style may be missing, but one
    // of the wrong type rejects the whole record and is not merely dropped.
    const Case cases[] = {
        {"valid", R"({"bundle_id":"b","item_index":3,"saved_utc":12.5})", true},
        {"integral number as index", R"({"bundle_id":"b","item_index":3.0,"saved_utc":1})", true},
        {"another bundle", R"({"bundle_id":"other","item_index":3,"saved_utc":1})", false},
        {"no bundle id", R"({"item_index":3,"saved_utc":1})", false},
        {"index as text", R"({"bundle_id":"b","item_index":"3","saved_utc":1})", false},
        {"fractional index", R"({"bundle_id":"b","item_index":3.5,"saved_utc":1})", false},
        {"no saved_utc", R"({"bundle_id":"b","item_index":3})", false},
        {"style of the wrong type", R"({"bundle_id":"b","item_index":3,"saved_utc":1,"style":4})", false},
        {"not JSON", "{bundle_id", false},
        {"an array", "[]", false},
        {"empty", "", false},
        {"no file", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the place of the disk, so the folder passed below need not exist, and checks on
        // the way that the right file name is asked for.
        const auto reader = [&](const std::filesystem::path& path) {
            EXPECT_EQ(path.filename(), ResumeRecord::fileName("b"));
            return c.text;
        };
        EXPECT_EQ(ResumeRecord::load("b", reader, std::filesystem::path("/nowhere")).has_value(), c.loads);
    }
}

TEST(ResumeRecord, AnEmptyBundleIdKeepsNothing)
{
    TempDir folder;
    ResumeRecord::save("", 1, at(1), PlayerStyle::classic, std::nullopt, folder / "resume");
    ResumeRecord::save(std::nullopt, 1, at(1), PlayerStyle::classic, std::nullopt, folder / "resume");
    // Even the folder is missing, so both saves gave up before they touched the disk.
    EXPECT_FALSE(std::filesystem::exists(folder / "resume"));
    EXPECT_FALSE(ResumeRecord::load("", {}, folder.path()));
}

TEST(ResumeRecord, AnOversizedFileIsNotRead)
{
    TempDir folder;
    std::string padded = R"({"bundle_id":"b","item_index":1,"saved_utc":1,"pad":")";
    // The padding alone is as long as the limit, so with the fields around it the file is over it.
    // The text remains well-formed JSON with the three fields a record needs, which leaves its
    // size as what is tested.
    padded += std::string(ResumeRecord::maxFileBytes, 'x') + "\"}";
    testing_support::writeFile(folder / ResumeRecord::fileName("b"), padded);
    EXPECT_FALSE(ResumeRecord::load("b", {}, folder.path()));
}
