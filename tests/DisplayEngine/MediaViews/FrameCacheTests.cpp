/*
 * Exercises a poster cache that keeps entries in order of use and drops the least recently used
 * when either a count or a byte limit is passed. Both inserting and a successful get move a key to
 * the front, so even the checks made with get can change what is evicted next.
 */
#include "DisplayEngine/MediaViews/LRUFrameCache.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

// The side serves as a marker, read back as the width, and sets the size: at 4 bytes a pixel, a
// side of 100 takes 40,000 bytes.
QImage square(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    return image;
}

TEST(LRUFrameCacheTests, KeepsTheFiftyMostRecentlyUsedPosters)
{
    LRUFrameCache cache;
    for (int index = 0; index <= 50; ++index)
        cache.insert(square(4), "item" + std::to_string(index));
    EXPECT_FALSE(cache.get("item0")) << "51 insertions push the oldest out";
    EXPECT_TRUE(cache.get("item1"));

    LRUFrameCache touched;
    touched.insert(square(4), "first");
    // With "first" this makes exactly fifty, so nothing has been evicted before the get below.
    // That get leaves "other0" as the oldest.
    for (int index = 0; index < 49; ++index)
        touched.insert(square(4), "other" + std::to_string(index));
    ASSERT_TRUE(touched.get("first")) << "a hit makes the key the most recent";
    touched.insert(square(4), "one more");
    EXPECT_TRUE(touched.get("first"));
    EXPECT_FALSE(touched.get("other0"));
}

TEST(LRUFrameCacheTests, OrdersKeysByUseAndHoldsEachKeyOnce)
{
    LRUFrameCache cache;
    cache.insert(square(2), "a");
    cache.insert(square(2), "b");
    cache.insert(square(2), "c");
    // The order goes from c, b, a to a, c, b with this get, then to b, a, c when "b" is inserted
    // again.
    cache.get("a");
    cache.insert(square(3), "b");
    EXPECT_EQ(cache.keysMostRecentFirst(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(cache.get("b")->width(), 3) << "a second insertion replaces the poster";
    EXPECT_FALSE(cache.get("missing"));
    EXPECT_EQ(cache.keysMostRecentFirst().front(), "b") << "a miss leaves the order alone";

    cache.remove("a");
    EXPECT_EQ(cache.keysMostRecentFirst(), (std::vector<std::string>{"b", "c"}));
    cache.removeAll();
    EXPECT_TRUE(cache.keysMostRecentFirst().empty());
    EXPECT_EQ(cache.totalBytes(), 0);
}

TEST(LRUFrameCacheTests, IsBoundedByBytesAsWellAsCount)
{
    const QImage poster = square(100);
    // The budget is 120,000 bytes, far below what fifty posters need. The fourth insertion would
    // reach 160,000, so "a" goes.
    LRUFrameCache cache(50, 3 * poster.sizeInBytes());
    for (const char* key : {"a", "b", "c", "d"})
        cache.insert(poster, key);
    EXPECT_EQ(cache.keysMostRecentFirst(), (std::vector<std::string>{"d", "c", "b"}));
    EXPECT_LE(cache.totalBytes(), 3 * poster.sizeInBytes());

    // 400 x 400 x 4 is 640,000 bytes, over the budget on its own.
    cache.insert(square(400), "huge");
    EXPECT_FALSE(cache.get("huge")) << "an entry larger than the whole budget is not kept";
}

} // namespace
} // namespace engine
