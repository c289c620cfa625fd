/*
 * Tests tags from their colour texts and sort order up to TagManager, which keeps a list of tags
 * and a list of image assignments in memory and saves each as JSON under its own key. The manager
 * loads and saves through queued work, so a test settles it before looking at the store or at
 * loaded lists. Events go to the recording sink. Several tests build a second manager on the same
 * store to see what was really saved, or change a manager before its lists have loaded.
 */
#include "DisplayEngine/Core/ColorHex.h"
#include "DisplayEngine/Core/JsonCoding.h"
#include "DisplayEngine/Core/TagManager.h"
#include "support/TestSupport.h"
#include "support/RecordingAnalyticsSink.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace engine;

namespace {

TEST(ColorHexTest, ParsesSixAndEightDigitTextsOnly)
{
    // Surrounding white space and leading hash signs do not count towards the length, which must
    // then be six or eight. With eight digits the last two are the alpha, so 80 becomes 128. Three
    // or seven characters are refused, and so are six without a single hex digit.
    const struct {
        const char* text;
        std::optional<QColor> color;
    } cases[] = {
        {"#FF8800", QColor(255, 136, 0)},
        {"ff8800", QColor(255, 136, 0)},
        {"##FF8800", QColor(255, 136, 0)},
        {" #ff8800\n", QColor(255, 136, 0)},
        {" #00ff00 ", QColor(0, 255, 0)},
        {"00FF00", QColor(0, 255, 0)},
        {"#FF880080", QColor(255, 136, 0, 128)},
        {"#00FF0080", QColor(0, 255, 0, 128)},
        {"0xFF88", QColor(0, 255, 136)}, // the scanner takes a 0x prefix; six characters in all
        {"#F80", std::nullopt},
        {"#FF88001", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"GGGGGG", std::nullopt},
        {"#FF88ZZ", QColor(0, 0xFF, 0x88)}, // digits read stop at Z; six characters were given
    };
    for (const auto& testCase : cases) {
        const auto parsed = colorFromHex(testCase.text);
        // Stops the test on a mismatch, because the comparison below dereferences the expected
        // colour too.
        ASSERT_EQ(parsed.has_value(), testCase.color.has_value()) << '"' << testCase.text << '"';
        if (parsed) {
            EXPECT_EQ(parsed->rgba(), testCase.color->rgba()) << '"' << testCase.text << '"';
        }
    }
}

TEST(ColorHexTest, HexStringGivesTheRealValueOfEveryColour)
{
    EXPECT_EQ(hexString(QColor(255, 0, 0)), "#FF0000");
    EXPECT_EQ(hexString(QColor(Qt::white)), "#FFFFFF");
    EXPECT_EQ(hexString(QColor(Qt::black)), "#000000");
    // Half of 255 is 127.5, which is cut off to 7F and not rounded to 80.
    EXPECT_EQ(hexString(QColor::fromRgbF(0.5f, 0.5f, 0.5f)), "#7F7F7F");
    EXPECT_EQ(hexString(QColor::fromHsv(120, 255, 255)), "#00FF00");
    // The alpha is dropped, and an invalid colour is written as black.
    EXPECT_EQ(hexString(QColor(255, 136, 0, 10)), "#FF8800");
    EXPECT_EQ(hexString(QColor()), "#000000");
    for (const char* text : {"#FF8800", "#123456", "#ABCDEF", "#010203", "#FEFEFE"})
        EXPECT_EQ(hexString(*colorFromHex(text)), text);
}

// Capitals come before small letters by code point, so "Zoo" precedes "apple". The decomposed é is
// an e with a combining accent; without normalisation it would sort before "f", but composed it is
// U+00E9 and comes after.
TEST(TagOrderTest, PinnedFirstThenNamesByCodePointsAfterNormalisation)
{
    const auto tag = [](std::string name, bool pinned = false) {
        return Tag{QUuid::createUuid(), std::move(name), "#FF0000", pinned, {}, {}};
    };
    std::vector<Tag> tags{tag("b"), tag("apple"), tag("c", true), tag("Zoo"), tag("\U0001F600"), tag("\uFF5E"),
                          tag("f"), tag("e\u0301"), tag("\u00e9")};
    sortTags(tags);
    std::vector<std::string> names;
    for (const auto& sorted : tags)
        names.push_back(sorted.name);
    // Composed and decomposed é are equal and keep their order; the fullwidth tilde (U+FF5E)
    // sorts before the emoji (U+1F600), which UTF-16 units would reverse.
    const std::vector<std::string> expected{"c", "Zoo", "apple", "b", "f", "e\u0301", "\u00e9", "\uFF5E",
                                            "\U0001F600"};
    EXPECT_EQ(names, expected);
}

TEST(TagTest, DisplayColourFallsBackToRed)
{
    Tag tag{QUuid::createUuid(), "x", "#00FF00", false, {}, {}};
    EXPECT_EQ(tag.displayColor(), QColor(0, 255, 0));
    tag.color = "green";
    EXPECT_EQ(tag.displayColor(), QColor(Qt::red));
}

TEST(TagManagerHashTest, PathHashIsLowerCaseSha256OfTheUnchangedPath)
{
    // This is the published SHA-256 example for "abc". The path is hashed without tidying, so a
    // trailing slash gives a different hash and counts as a different image.
    EXPECT_EQ(TagManager::hashImagePath("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const auto hash = TagManager::hashImagePath("/photos/a.jpg");
    EXPECT_EQ(hash.size(), 64u);
    EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(hash, TagManager::hashImagePath("/photos/a.jpg/"));
}

// The store belongs to the fixture and not to a manager, so what one manager saved can be loaded
// by the next. Settling first is what makes the saved state readable.
class TagManagerTest : public ::testing::Test {
protected:
    // Lets queued reads and writes run and their results land on the main thread.
    static void settle(TagManager& manager)
    {
        testing_support::settleUntilQuiet([&manager] { manager.waitForPendingWork(); });
    }
    // An empty result means that the key is missing, which differs from a stored empty list.
    // Stored text that is not JSON makes the parse throw and fails the test.
    std::optional<nlohmann::json> stored(const char* key) const
    {
        const auto bytes = store->dataValue(key);
        if (!bytes)
            return std::nullopt;
        return nlohmann::json::parse(*bytes);
    }
    static std::vector<std::string> names(const std::vector<Tag>& tags)
    {
        std::vector<std::string> result;
        for (const auto& tag : tags)
            result.push_back(tag.name);
        return result;
    }
    // Returns the manager only after its stored lists are in. Tests of changes made before loading
    // construct a TagManager directly instead.
    std::unique_ptr<TagManager> loadedManager()
    {
        auto manager = std::make_unique<TagManager>(store, time.shared(), sink);
        settle(*manager);
        return manager;
    }

    testing_support::FakeTime time;
    std::shared_ptr<platform::InMemoryKeyValueStore> store = std::make_shared<platform::InMemoryKeyValueStore>();
    std::shared_ptr<testing_support::RecordingAnalyticsSink> sink = std::make_shared<testing_support::RecordingAnalyticsSink>();
};

TEST_F(TagManagerTest, FreshStoreLoadsEmptyAndWritesNothing)
{
    auto manager = loadedManager();
    EXPECT_TRUE(manager->tags().empty());
    EXPECT_TRUE(manager->imageTags().empty());
    EXPECT_EQ(store->snapshot(), nlohmann::json::object());
}

// Pinned tags lead and names decide within each group: c, A, b at first, then b, c, A once b is
// pinned too. An update keeps the creation stamp and moves only the update stamp, here by 60
// seconds.
TEST_F(TagManagerTest, CreateAndUpdateKeepTheOrderAndStamps)
{
    auto manager = loadedManager();
    const Tag b = manager->createTag("b", "#000001", false);
    manager->createTag("A", "#000002", false);
    manager->createTag("c", "#000003", true);
    EXPECT_EQ(names(manager->tags()), (std::vector<std::string>{"c", "A", "b"}));

    time.clock().advance(platform::Seconds(60));
    Tag pinned = b;
    pinned.isPinned = true;
    manager->updateTag(pinned);
    EXPECT_EQ(names(manager->tags()), (std::vector<std::string>{"b", "c", "A"}));
    const Tag& updated = manager->tags().front();
    EXPECT_EQ(updated.createdAt, b.createdAt);
    EXPECT_EQ(updated.updatedAt, b.createdAt + std::chrono::seconds(60));

    // An id the manager does not know is ignored, not added as a new tag.
    Tag stranger = b;
    stranger.id = QUuid::createUuid();
    manager->updateTag(stranger);
    EXPECT_EQ(manager->tags().size(), 3u);

    // Only the three creations were reported; neither update added an event.
    ASSERT_EQ(sink->events.size(), 3u);
    EXPECT_EQ(sink->events[2].name, "tag_created");
    EXPECT_EQ(sink->events[2].properties,
              (nlohmann::json{{"tag_name", "c"}, {"is_pinned", true}, {"total_tags_count", 3}}));
}

// Identity lies in the id alone. Tags with equal names stay in the order they were created.
TEST_F(TagManagerTest, SameNamedTagsAreDistinct)
{
    auto manager = loadedManager();
    const Tag first = manager->createTag("Family", "#FF0000", false);
    const Tag second = manager->createTag("Family", "#FF0000", false);
    ASSERT_EQ(manager->tags().size(), 2u);
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(manager->tags()[0].id, first.id);
}

TEST_F(TagManagerTest, AssignmentsAreUniquePerImageAndReportedOnce)
{
    auto manager = loadedManager();
    const Tag tag = manager->createTag("Family", "#FF0000", false);
    // Drops the event of the creation above, so the counts below begin at zero.
    sink->events.clear();
    manager->assignTag(tag.id, "/photos/a.jpg");
    manager->assignTag(tag.id, "/photos/a.jpg");
    EXPECT_EQ(manager->imageTags().size(), 1u);
    ASSERT_EQ(sink->events.size(), 1u);
    EXPECT_EQ(sink->events[0].properties,
              (nlohmann::json{{"tag_name", "Family"}, {"total_tags_count", 1}, {"total_image_tags", 1}}));

    // The image already has the tag, so toggling removes it.
    manager->toggleTag(tag.id, "/photos/a.jpg");
    EXPECT_TRUE(manager->imageTags().empty());
    EXPECT_EQ(sink->events.back().name, "tag_removed_from_image");
    manager->removeTag("/photos/a.jpg", tag.id);
    EXPECT_EQ(sink->events.size(), 2u); // nothing removed, nothing reported

    // An assignment to an id without a tag is still stored and counted, but no event is reported
    // for it.
    const QUuid unknown = QUuid::createUuid();
    manager->assignTag(unknown, "/photos/b.jpg");
    EXPECT_EQ(manager->imageCount(unknown), 1);
    EXPECT_EQ(sink->events.size(), 2u);
}

// The tag zeta is assigned first, yet alpha is listed first, because tagsForImage follows the
// order of the tag list. Paths and hashes come in the order they were assigned.
TEST_F(TagManagerTest, QueriesFollowTheTagOrderAndSkipMissingTags)
{
    auto manager = loadedManager();
    const Tag late = manager->createTag("zeta", "#FF0000", false);
    const Tag early = manager->createTag("alpha", "#FF0000", false);
    manager->assignTag(late.id, "/a.jpg");
    manager->assignTag(early.id, "/a.jpg");
    manager->assignTag(early.id, "/b.jpg");
    EXPECT_EQ(names(manager->tagsForImage("/a.jpg")), (std::vector<std::string>{"alpha", "zeta"}));
    EXPECT_TRUE(manager->tagsForImage("/c.jpg").empty());
    EXPECT_EQ(manager->imagePaths(early.id), (std::vector<std::string>{"/a.jpg", "/b.jpg"}));
    EXPECT_EQ(manager->imagePathHashes(early.id),
              (std::vector<std::string>{TagManager::hashImagePath("/a.jpg"), TagManager::hashImagePath("/b.jpg")}));

    // Now only alpha is a known tag, so an assignment to zeta no longer yields anything.
    manager->setTags({early});
    EXPECT_EQ(names(manager->tagsForImage("/a.jpg")), (std::vector<std::string>{"alpha"}));
}

TEST_F(TagManagerTest, DeletingATagRemovesItsAssignmentsAndRewritesBothLists)
{
    auto manager = loadedManager();
    const Tag kept = manager->createTag("kept", "#FF0000", false);
    const Tag gone = manager->createTag("gone", "#FF0000", false);
    manager->assignTag(gone.id, "/a.jpg");
    manager->assignTag(kept.id, "/a.jpg");
    manager->deleteTag(gone.id);
    settle(*manager);
    EXPECT_EQ(manager->imageCount(gone.id), 0);
    EXPECT_EQ(names(manager->tagsForImage("/a.jpg")), (std::vector<std::string>{"kept"}));
    // Each stored list has one entry left, so the deletion reached the saved assignments as well
    // as the saved tags.
    EXPECT_EQ(stored(TagManager::tagsKey)->size(), 1u);
    EXPECT_EQ(stored(TagManager::imageTagsKey)->size(), 1u);
}

// Fixes the stored format, which existing data depends on. Ids are upper case without braces, the
// assignment repeats the tag's id in the same form, and dates are seconds since the reference date
// of JsonCoding, not since the clock's epoch.
TEST_F(TagManagerTest, PersistedFormUsesFieldNamesUpperCaseIdsAndReferenceDates)
{
    auto manager = loadedManager();
    const Tag tag = manager->createTag("Family", "#FF8800", true);
    manager->assignTag(tag.id, "/photos/a.jpg");
    settle(*manager);

    const auto bytes = *store->dataValue(TagManager::tagsKey);
    // Shows that the JSON is compact; this works only because no value stored here contains a
    // space.
    EXPECT_EQ(bytes.find(' '), std::string::npos);
    const auto tags = nlohmann::json::parse(bytes);
    const double expectedDate = coding::secondsSinceReferenceDate(time.clock().now());
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0]["id"], tag.id.toString(QUuid::WithoutBraces).toUpper().toStdString());
    EXPECT_EQ(tags[0]["name"], "Family");
    EXPECT_EQ(tags[0]["color"], "#FF8800");
    EXPECT_EQ(tags[0]["isPinned"], true);
    EXPECT_DOUBLE_EQ(tags[0]["createdAt"].get<double>(), expectedDate);
    EXPECT_DOUBLE_EQ(tags[0]["updatedAt"].get<double>(), expectedDate);
    const auto assignments = *stored(TagManager::imageTagsKey);
    EXPECT_EQ(assignments[0]["imagePathHash"], TagManager::hashImagePath("/photos/a.jpg"));
    EXPECT_EQ(assignments[0]["imagePath"], "/photos/a.jpg");
    EXPECT_EQ(assignments[0]["tagId"], tags[0]["id"]);

    auto reloaded = loadedManager();
    ASSERT_EQ(reloaded->tags().size(), 1u);
    EXPECT_EQ(reloaded->tags()[0].id, tag.id);
    EXPECT_EQ(names(reloaded->tagsForImage("/photos/a.jpg")), (std::vector<std::string>{"Family"}));
}

TEST_F(TagManagerTest, OneMalformedRecordMakesTheWholeListUnreadable)
{
    const std::string id = "0F6A29E4-5D6E-4C0B-9B59-2D1C7B0E4A11";
    // An id in lower case and an extra member are accepted, while a missing date, a number for a
    // flag or braces around the id give an empty list. The check after the loop reads cases[4],
    // the row stored last, so a row added at the end has to move that index.
    const struct {
        const char* name;
        std::string json;
        std::size_t loaded;
    } cases[] = {
        {"complete, lower-case id",
         R"([{"id":"0f6a29e4-5d6e-4c0b-9b59-2d1c7b0e4a11","name":"a","color":"#FF0000","isPinned":false,"createdAt":1,"updatedAt":2,"extra":1}])",
         1},
        {"lacks updatedAt", R"([{"id":")" + id + R"(","name":"a","color":"#FF0000","isPinned":false,"createdAt":1}])", 0},
        {"pinned as number",
         R"([{"id":")" + id + R"(","name":"a","color":"#FF0000","isPinned":0,"createdAt":1,"updatedAt":2}])", 0},
        {"braced id",
         R"([{"id":"{)" + id + R"(}","name":"a","color":"#FF0000","isPinned":false,"createdAt":1,"updatedAt":2}])", 0},
        {"not a list", R"({"id":1})", 0},
    };
    for (const auto& testCase : cases) {
        store->setData(TagManager::tagsKey, testCase.json);
        auto manager = loadedManager();
        EXPECT_EQ(manager->tags().size(), testCase.loaded) << testCase.name;
    }
    // The unreadable value stays until the next save replaces it.
    EXPECT_EQ(*store->dataValue(TagManager::tagsKey), cases[4].json);
}

// The second manager is changed before its stored lists have arrived, so loading must merge them
// with the new entries and not overwrite either side. The repeated assignment still counts once:
// one old and one new make two.
TEST_F(TagManagerTest, ChangesMadeBeforeTheListsLoadKeepTheStoredEntries)
{
    {
        auto first = loadedManager();
        const Tag old = first->createTag("old", "#FF0000", false);
        first->assignTag(old.id, "/old.jpg");
        settle(*first);
    }
    // Not settled on purpose, so the tag and assignments below are made before the load has been
    // applied.
    TagManager manager(store, time.shared(), sink);
    const Tag early = manager.createTag("early", "#00FF00", false);
    manager.assignTag(early.id, "/new.jpg");
    manager.assignTag(early.id, "/new.jpg");
    settle(manager);

    EXPECT_EQ(names(manager.tags()), (std::vector<std::string>{"early", "old"}));
    EXPECT_EQ(manager.imageTags().size(), 2u);
    auto reloaded = loadedManager();
    EXPECT_EQ(names(reloaded->tags()), (std::vector<std::string>{"early", "old"}));
    EXPECT_EQ(reloaded->imageTags().size(), 2u);
}

// Clearing must also win over a load still under way; otherwise "old" would return once the read
// finished. Both keys are removed, not left with empty lists, and a tag created afterwards is
// saved as usual.
TEST_F(TagManagerTest, ClearingBeforeTheListsLoadStaysCleared)
{
    {
        auto first = loadedManager();
        first->createTag("old", "#FF0000", false);
        settle(*first);
    }
    TagManager manager(store, time.shared(), sink);
    manager.clearAllTags();
    settle(manager);
    EXPECT_TRUE(manager.tags().empty());
    EXPECT_FALSE(store->value(TagManager::tagsKey).has_value());
    EXPECT_FALSE(store->value(TagManager::imageTagsKey).has_value());

    manager.createTag("after", "#FF0000", false);
    settle(manager);
    EXPECT_EQ(names(loadedManager()->tags()), std::vector<std::string>{"after"});
}

// If saves could overtake each other, a late one could bring back some of the 50 tags, or a late
// clear could remove the last tag.
TEST_F(TagManagerTest, SavesLandInTheOrderMade)
{
    auto manager = loadedManager();
    for (int index = 0; index < 50; ++index)
        manager->createTag("tag" + std::to_string(index), "#FF0000", false);
    manager->clearAllTags();
    const Tag last = manager->createTag("last", "#FF0000", false);
    settle(*manager);
    const auto tags = stored(TagManager::tagsKey);
    ASSERT_TRUE(tags.has_value());
    ASSERT_EQ(tags->size(), 1u);
    EXPECT_EQ((*tags)[0]["name"], "last");
}

TEST_F(TagManagerTest, APathThatIsNotUtf8DoesNotStopSaving)
{
    auto manager = loadedManager();
    const Tag tag = manager->createTag("x", "#FF0000", false);
    // These two bytes are not valid UTF-8, which the JSON library by default refuses to write. The
    // bad path must not take the rest of the list with it, so both assignments have to be stored.
    manager->assignTag(tag.id, "/photos/\xff\xfe.jpg");
    manager->assignTag(tag.id, "/photos/b.jpg");
    settle(*manager);
    const auto assignments = stored(TagManager::imageTagsKey);
    ASSERT_TRUE(assignments.has_value());
    ASSERT_EQ(assignments->size(), 2u);
    // The hash is taken over the raw bytes of the path, so the reloaded manager can still find the
    // image's tag by it.
    EXPECT_EQ((*assignments)[0]["imagePathHash"], TagManager::hashImagePath("/photos/\xff\xfe.jpg"));
    EXPECT_EQ(loadedManager()->tagsForImage("/photos/\xff\xfe.jpg").size(), 1u);
}

} // namespace
