#include "Platform/KeyValueStore.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::JsonFileKeyValueStore;
using platform::KeyValueStore;
using testing_support::TempDir;

TEST(KeyValueStore, FileStoreKeepsTypesAcrossReopen)
{
    TempDir dir;
    const auto file = dir / "prefs" / "defaults.json";
    {
        JsonFileKeyValueStore store(file);
        store.setValue("flag", true);
        store.setValue("count", 3);
        store.setValue("ratio", 0.25);
        store.setValue("name", "Mum");
        store.setData("blob", std::string("\0\x01\xff{}", 5));
        store.setValue("gone", 1);
        store.removeValue("gone");
    }
    JsonFileKeyValueStore reopened(file);
    EXPECT_EQ(reopened.boolValue("flag"), true);
    EXPECT_EQ(reopened.integerValue("count"), 3);
    EXPECT_EQ(reopened.doubleValue("ratio"), 0.25);
    EXPECT_EQ(reopened.stringValue("name"), "Mum");
    EXPECT_EQ(reopened.dataValue("blob"), std::string("\0\x01\xff{}", 5));
    EXPECT_FALSE(reopened.value("gone"));
    // A Bool is not a number and text is not data.
    EXPECT_FALSE(reopened.doubleValue("flag"));
    EXPECT_FALSE(reopened.dataValue("name"));
    EXPECT_FALSE(reopened.boolValue("count"));
}

TEST(KeyValueStore, UnreadableDocumentsReadAsEmpty)
{
    TempDir dir;
    const struct {
        const char* name;
        std::string contents;
    } cases[] = {{"garbage", "{not json"}, {"array", "[1,2]"}, {"empty", ""}};
    for (const auto& c : cases) {
        const auto file = dir / c.name;
        testing_support::writeFile(file, c.contents);
        JsonFileKeyValueStore store(file);
        EXPECT_FALSE(store.value("anything")) << c.name;
        store.setValue("k", 1); // and it recovers by writing a good document
        EXPECT_EQ(JsonFileKeyValueStore(file).integerValue("k"), 1) << c.name;
    }
}

TEST(KeyValueStore, FifoIsNotReadAsADocument)
{
    TempDir dir;
    const auto fifo = dir / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    JsonFileKeyValueStore store(fifo); // must not block
    EXPECT_FALSE(store.value("x"));
}

TEST(KeyValueStore, SuitesAreSeparateAndNamesAreSafe)
{
    auto a = KeyValueStore::suite("group.one");
    auto b = KeyValueStore::suite("group.two");
    ASSERT_TRUE(a && b);
    a->setValue("k", "a");
    EXPECT_FALSE(b->value("k"));
    EXPECT_EQ(KeyValueStore::suite("group.one")->stringValue("k"), "a");
    for (const char* bad : {"", ".", "..", "a/b", "../x"})
        EXPECT_EQ(KeyValueStore::suite(bad), nullptr) << bad;
}
