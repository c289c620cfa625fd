/*
 * Checks how a chosen preview moment is keyed, saved and read back. A path becomes a file URL, the
 * URL is hashed to sixteen hex digits, and that key maps to a time in seconds inside one JSON
 * object in the key-value store.
 */
#include "DisplayEngine/MediaViews/VideoPreviewFrameStore.h"

#include "Platform/KeyValueStore.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(VideoPreviewFrameStoreTests, OverrideKeysAreFnvOfTheExactAbsoluteString)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "14650fb0739d0383"},
        {"abc", "e16801510db89efd"},
    };
    for (const auto& [text, key] : cases)
        EXPECT_EQ(VideoPreviewFrameStore::overrideKey(std::string_view(text)), key) << text;

    const auto plain = VideoPreviewFrameStore::overrideKey(std::filesystem::path("/a.mov"));
    const auto escaped = VideoPreviewFrameStore::overrideKey(std::filesystem::path("/a b.mov"));
    const auto capital = VideoPreviewFrameStore::overrideKey(std::filesystem::path("/A.mov"));
    // The path is percent-encoded before hashing, so a space counts as %20. Case is kept, so
    // "/a.mov" and "/A.mov" get different keys.
    EXPECT_EQ(plain, VideoPreviewFrameStore::overrideKey(std::string_view("file:///a.mov")));
    EXPECT_EQ(escaped, VideoPreviewFrameStore::overrideKey(std::string_view("file:///a%20b.mov")));
    EXPECT_NE(plain, escaped);
    EXPECT_NE(plain, capital);
}

TEST(VideoPreviewFrameStoreTests, StoresTimesInTheUserDefaultsAndReadsThemBack)
{
    const std::filesystem::path video = "/videos/clip.mov";
    const auto defaults = std::make_shared<platform::InMemoryKeyValueStore>();
    {
        VideoPreviewFrameStore store(defaults);
        EXPECT_FALSE(store.lookup(video));
        store.set(3.25, video);
        EXPECT_EQ(store.lookup(video), 3.25);
    }
    const auto stored = defaults->value(VideoPreviewFrameStore::defaultsKey);
    ASSERT_TRUE(stored && stored->is_object());
    EXPECT_EQ((*stored)[VideoPreviewFrameStore::overrideKey(video)], 3.25);

    // A second store over the same defaults has nothing in memory from the first, so the time must
    // come from the saved table.
    VideoPreviewFrameStore later(defaults);
    EXPECT_EQ(later.lookup(video), 3.25) << "a new run finds the chosen moment";
    later.clearAll();
    EXPECT_FALSE(later.lookup(video));
    // Clearing removes the whole entry instead of leaving an empty object behind.
    EXPECT_FALSE(defaults->value(VideoPreviewFrameStore::defaultsKey));
}

TEST(VideoPreviewFrameStoreTests, IgnoresAStoredTableWithAnyValueThatIsNotANumber)
{
    const auto defaults = std::make_shared<platform::InMemoryKeyValueStore>();
    // One text value spoils the whole table: the valid 2.0 beside it is dropped too, and the next
    // set writes a table holding only its own entry.
    defaults->setValue(VideoPreviewFrameStore::defaultsKey, nlohmann::json{{"1234", 2.0}, {"abcd", "three"}});
    VideoPreviewFrameStore store(defaults);
    const std::filesystem::path video = "/videos/clip.mov";
    store.set(4.0, video);
    const auto stored = defaults->value(VideoPreviewFrameStore::defaultsKey);
    EXPECT_EQ(*stored, (nlohmann::json{{VideoPreviewFrameStore::overrideKey(video), 4.0}}));
}

} // namespace
} // namespace engine
