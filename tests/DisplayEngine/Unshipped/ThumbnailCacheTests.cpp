/*
 * Exercises the thumbnail cache with a decoder whose threads stop at a gate, so that a test can
 * look at the cache while loads are still in flight. The usual course is to request thumbnails,
 * check the state, open the gate, wait until the media tasks are idle and then read the recorded
 * completions. Time comes from a fake clock and moves only when a test advances it. The last test
 * leaves the cache out and decodes real JPEG files.
 */
#include "DisplayEngine/MediaViews/MediaTasks.h"
#include "DisplayEngine/Unshipped/ThumbnailCache.h"

#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace engine {
namespace {

// A decoder that holds every decode until the test opens the gate, and counts them.
class GatedDecoder {
public:
    // The returned function keeps a pointer to this object, which must therefore outlive every
    // decode started with it.
    ThumbnailCache::Decoder decoder()
    {
        return [this](const std::filesystem::path& file, double size) -> std::optional<ThumbnailResult> {
            std::unique_lock lock(m_mutex);
            ++m_started;
            // The counters rise before the wait, so decodes held at the gate count as running and
            // the maximum shows how many the cache let in together.
            m_maximumRunning = std::max(m_maximumRunning, ++m_running);
            m_changed.notify_all();
            // Waiting releases the mutex, which lets further decodes enter and be counted. Once
            // open, the gate stays open and later decodes pass straight through.
            m_changed.wait(lock, [this] { return m_open; });
            --m_running;
            if (file.filename() == "missing.jpg")
                return std::nullopt;
            // The picture is 4:3 with four bytes a pixel, so size 200 makes 200 × 150 × 4 = 120000
            // bytes, the figure the cache is checked against.
            QImage image(int(size), int(size * 0.75), QImage::Format_RGB32);
            image.fill(Qt::red);
            return ThumbnailResult{image, QSizeF(size, size * 0.75)};
        };
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Waits for decoder threads (not for a timer) to reach the gate.
    bool waitForStarted(int count)
    {
        std::unique_lock lock(m_mutex);
        // The time limit turns a decode that never starts into a failed expectation instead of a
        // hang.
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_started >= count; });
    }
    int started()
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }
    int maximumRunning()
    {
        std::lock_guard lock(m_mutex);
        return m_maximumRunning;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_started = 0;
    int m_running = 0;
    int m_maximumRunning = 0;
};

class ThumbnailCacheTests : public ::testing::Test {
protected:
    void TearDown() override
    {
        // A test that stopped early may leave decodes at the gate. It has to open before the wait,
        // which would otherwise never end, and the threads must be done before the gate is
        // destroyed.
        gate.open();
        mediaTasks().waitForIdle();
    }

    // The completion holds a reference to the vector, so the vector must live until the load has
    // been answered.
    ThumbnailCache::Completion recordInto(std::vector<std::optional<ThumbnailResult>>& results)
    {
        return [&results](std::optional<ThumbnailResult> result) { results.push_back(std::move(result)); };
    }

    testing_support::FakeTime time;
    GatedDecoder gate;
    QObject receiver;
};

TEST_F(ThumbnailCacheTests, ConcurrentRequestsShareOneDecodeAndTheFirstSizeIsKept)
{
    ThumbnailCache cache(time.scheduler(), mediaTasks());
    cache.setDecoder(gate.decoder());
    std::vector<std::optional<ThumbnailResult>> results;
    cache.thumbnail("/photos/a.jpg", 200, &receiver, recordInto(results));
    cache.thumbnail("/photos/a.jpg", 200, &receiver, recordInto(results));
    EXPECT_TRUE(cache.isLoading("/photos/a.jpg"));
    gate.open();
    mediaTasks().waitForIdle();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0] && results[1]);
    EXPECT_EQ(gate.started(), 1);
    EXPECT_EQ(cache.cachedBytes(), 200 * 150 * 4);

    // The larger size does not cause a new decode: the answer is the stored 200 × 150 picture.
    cache.thumbnail("/photos/a.jpg", 400, &receiver, recordInto(results));
    ASSERT_EQ(results.size(), 3u) << "a cached thumbnail is answered at once";
    EXPECT_EQ(results[2]->size, QSizeF(200, 150));
    EXPECT_EQ(gate.started(), 1);
}

TEST_F(ThumbnailCacheTests, AJoinerGivesUpAfterFiveSecondsButTheStarterIsServed)
{
    ThumbnailCache cache(time.scheduler(), mediaTasks());
    cache.setDecoder(gate.decoder());
    std::vector<std::optional<ThumbnailResult>> starter, joiner, later;
    cache.thumbnail("/photos/slow.jpg", 100, &receiver, recordInto(starter));
    cache.thumbnail("/photos/slow.jpg", 100, &receiver, recordInto(joiner));
    // Eight seconds is past the joiner's limit while the decode is still held at the gate.
    time.advance(8);
    EXPECT_TRUE(joiner.empty()) << "the joiner hears only once the load has ended";
    gate.open();
    mediaTasks().waitForIdle();
    ASSERT_EQ(starter.size(), 1u);
    EXPECT_TRUE(starter[0]);
    ASSERT_EQ(joiner.size(), 1u);
    // The decode succeeded, yet the joiner gets an empty result because its time had run out. The
    // picture is cached all the same, so the next request is answered at once.
    EXPECT_FALSE(joiner[0]);
    cache.thumbnail("/photos/slow.jpg", 100, &receiver, recordInto(later));
    ASSERT_EQ(later.size(), 1u);
    EXPECT_TRUE(later[0]);
}

TEST_F(ThumbnailCacheTests, PrefetchStartsOnlyWhatIsMissingAndNeverMoreThanFourDecodesAtOnce)
{
    ThumbnailCache cache(time.scheduler(), mediaTasks());
    cache.setDecoder(gate.decoder());
    std::vector<std::filesystem::path> files;
    for (int index = 0; index < 10; ++index)
        files.push_back("/photos/" + std::to_string(index) + ".jpg");
    {
        // A second decoder with its gate already open fills the cache with three of the ten files.
        // It lives only in this block, so its decodes must finish and the cache must get the other
        // decoder back before the block ends.
        GatedDecoder open;
        open.open();
        cache.setDecoder(open.decoder());
        for (int index = 0; index < 3; ++index)
            cache.thumbnail(files[std::size_t(index)], 50, &receiver, [](std::optional<ThumbnailResult>) {});
        mediaTasks().waitForIdle();
        cache.setDecoder(gate.decoder());
    }
    cache.prefetch(files, 50);
    ASSERT_TRUE(gate.waitForStarted(4));
    // Gives the cache a chance to start a fifth decode, so that the count of 4 means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(gate.started(), 4) << "the other three wait for a slot";
    gate.open();
    mediaTasks().waitForIdle();
    // Ten files less the three already cached leave seven decodes.
    EXPECT_EQ(gate.started(), 7);
    EXPECT_LE(gate.maximumRunning(), 4);
    EXPECT_EQ(cache.cachedCount(), 10u);
}

TEST_F(ThumbnailCacheTests, FailuresAreNotCachedAndClearForgetsEverything)
{
    ThumbnailCache cache(time.scheduler(), mediaTasks());
    gate.open();
    cache.setDecoder(gate.decoder());
    std::vector<std::optional<ThumbnailResult>> results;
    cache.thumbnail("/photos/missing.jpg", 100, &receiver, recordInto(results));
    mediaTasks().waitForIdle();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0]);
    EXPECT_FALSE(cache.isCached("/photos/missing.jpg"));
    cache.thumbnail("/photos/missing.jpg", 100, &receiver, recordInto(results));
    mediaTasks().waitForIdle();
    EXPECT_EQ(gate.started(), 2) << "a later request tries again";

    cache.thumbnail("/photos/b.jpg", 100, &receiver, recordInto(results));
    mediaTasks().waitForIdle();
    EXPECT_TRUE(cache.isCached("/photos/b.jpg"));
    cache.clear();
    EXPECT_FALSE(cache.isCached("/photos/b.jpg"));
    EXPECT_EQ(cache.cachedBytes(), 0);
}

TEST(ThumbnailDecodeTests, DecodesUprightAndFitsTheSquare)
{
    testing_support::TempDir folder;
    // The stored pixels are 400 × 300 and stand upright as 300 × 400. Fitted into a square of 200
    // they are halved to 150 × 200.
    const auto sideways = media_fixtures::makeJpeg(folder.path(), "sideways.jpg",
                                                   media_fixtures::twoToneImage(QSize(400, 300), Qt::red, Qt::blue), 6);
    const auto result = processImageInBackground(sideways, 200);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->size, QSizeF(150, 200));
    EXPECT_EQ(result->image.size(), QSize(150, 200));
    // Stored left half red: turned a quarter clockwise it becomes the top half.
    EXPECT_TRUE(media_fixtures::near(result->image.pixelColor(75, 20), Qt::red));
    EXPECT_TRUE(media_fixtures::near(result->image.pixelColor(75, 180), Qt::blue));

    const auto plain = media_fixtures::makeJpeg(folder.path(), "plain.jpg", media_fixtures::twoToneImage(QSize(400, 300), Qt::red, Qt::blue));
    EXPECT_EQ(processImageInBackground(plain, 200)->size, QSizeF(200, 150));
    EXPECT_FALSE(processImageInBackground(folder / "none.jpg", 200));
}

} // namespace
} // namespace engine
