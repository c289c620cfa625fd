/*
 * Follows a poster request from the extractor through the shared task queue to its callback, and a
 * preview loop from start to stop. Colour tells the moment: the segmented clip changes colour
 * every two seconds, so one pixel shows which part of the video a frame came from. Injected random
 * functions pin the chosen time, and the frame store can override it. The posters are cached by
 * item, so a changed moment shows only after the cache is cleared or the poster is rerolled.
 */
#include "DisplayEngine/Core/UndecodableMedia.h"
#include "DisplayEngine/MediaViews/MacVideoPreviewLoopController.h"
#include "DisplayEngine/MediaViews/MediaTasks.h"
#include "DisplayEngine/MediaViews/VideoPreviewFrameExtractor.h"

#include "support/MediaFixtures.h"
#include "Platform/KeyValueStore.h"
#include "Platform/NotificationCenter.h"
#include "support/TestItemIds.h"
#include "support/TestSupport.h"
#include "support/ProcessUndecodable.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using testing_support::newItem;

namespace engine {
namespace {

using media_fixtures::near;

// The clips are made once for the suite and only read by the tests; each test builds its own store
// and extractor, so no chosen moment or cached poster carries over.
class VideoPreviewFrameExtractorTests : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new testing_support::TempDir;
        // 0-2 s red, 2-4 s green, 4-6 s blue, 6-8 s yellow.
        segmented = media_fixtures::makeSegmentedVideo(folder->path(), "segments.mp4", QSize(320, 180), 2,
                                                       {Qt::red, Qt::green, Qt::blue, Qt::yellow});
        matroska = media_fixtures::makeVideo(folder->path(), "clip.mkv", QSize(320, 180), 1, Qt::green);
    }
    static void TearDownTestSuite() { delete folder; }

    // Each call makes a new item, so two calls with the same file give two items that share a path
    // but not a cache entry.
    static ImageItem video(const std::filesystem::path& file, std::optional<VideoTier> tier = VideoTier::tier1)
    {
        ImageItem item = newItem(file);
        item.mediaType = MediaType::video;
        item.videoTier = tier;
        return item;
    }

    QImage posterOf(VideoPreviewFrameExtractor& extractor, const ImageItem& item)
    {
        QImage poster;
        // The callback writes to a local by reference, so the wait below must finish before this
        // function returns. A poster that never arrives leaves the image null.
        extractor.previewFrame(item, 1024, &receiver, [&](const QImage& image) { poster = image; });
        mediaTasks().waitForIdle();
        return poster;
    }

    static inline testing_support::TempDir* folder = nullptr;
    static inline std::filesystem::path segmented, matroska;
    QObject receiver;
};

TEST_F(VideoPreviewFrameExtractorTests, PosterComesFromTheMiddleHalfOrTheStoredMoment)
{
    VideoPreviewFrameStore store(std::make_shared<platform::InMemoryKeyValueStore>());
    // An 8 s video: the random choice lies between 2 s and 6 s; the lowest end is green.
    VideoPreviewFrameExtractor extractor(store, testing_support::processUndecodable(), mediaTasks(),
                                         platform::NotificationCenter::shared(),
                                         [](double low, double) { return low + 0.5; });
    const ImageItem item = video(segmented);
    // The lowest allowed time is 2 s and the injected choice adds 0.5, so the frame is taken at
    // 2.5 s, inside the green part.
    const QImage poster = posterOf(extractor, item);
    ASSERT_FALSE(poster.isNull());
    EXPECT_TRUE(near(poster.pixelColor(10, 10), Qt::green));
    EXPECT_EQ(poster.size(), QSize(320, 180)) << "never enlarged past the video's size";

    // 7 s lies in the yellow part and outside the range of the random choice, so yellow can come
    // only from the stored moment.
    store.set(7.0, segmented);
    EXPECT_TRUE(near(posterOf(extractor, item).pixelColor(10, 10), Qt::green)) << "cached by item id";
    extractor.clearCache();
    EXPECT_TRUE(near(posterOf(extractor, item).pixelColor(10, 10), Qt::yellow)) << "the stored moment wins";
    EXPECT_TRUE(near(posterOf(extractor, video(segmented)).pixelColor(10, 10), Qt::yellow))
        << "every item of that file uses it";
}

TEST_F(VideoPreviewFrameExtractorTests, FallsBackToTheFirstFrameThenToThePlaceholder)
{
    VideoPreviewFrameStore store(std::make_shared<platform::InMemoryKeyValueStore>());
    VideoPreviewFrameExtractor extractor(store, testing_support::processUndecodable(), mediaTasks(),
                                         platform::NotificationCenter::shared(), systemUniformRandom());
    // The clip is green throughout, so a green pixel means a decoded frame and not the dark grey
    // placeholder.
    EXPECT_TRUE(near(posterOf(extractor, video(matroska, VideoTier::tier3)).pixelColor(5, 5), Qt::green));

    // No file of this name is made, so neither the chosen moment nor the first frame can be read.
    ImageItem missing = video(folder->path() / "gone.mkv", VideoTier::tier3);
    const QImage placeholder = posterOf(extractor, missing);
    EXPECT_EQ(placeholder.size(), QSize(1024, 576));
    EXPECT_EQ(placeholder.pixelColor(3, 3), QColor(46, 46, 46));
}

TEST_F(VideoPreviewFrameExtractorTests, RerollStoresANewMomentAndAnnouncesIt)
{
    VideoPreviewFrameStore store(std::make_shared<platform::InMemoryKeyValueStore>());
    VideoPreviewFrameExtractor extractor(store, testing_support::processUndecodable(), mediaTasks(),
                                         platform::NotificationCenter::shared(),
                                         [](double, double high) { return high - 0.5; });
    const ImageItem item = video(segmented);
    std::vector<std::string> announced;
    bool cachedWhenAnnounced = false;
    // Declared after the locals its callback captures, so it is destroyed before them.
    auto observation = platform::NotificationCenter::shared().observe(
        VideoPreviewFrameExtractor::rerolledNotification, [&](const nlohmann::json& info) {
            announced.push_back(info.value("itemID", ""));
            // Read inside the callback, because an observer that reacts by asking for the poster
            // must already find the new one in the cache.
            cachedWhenAnnounced = extractor.cache().get(VideoPreviewFrameExtractor::cacheKey(item)).has_value();
        });
    QImage poster;
    extractor.reroll(item, 1024, &receiver, [&](const QImage& image) { poster = image; });
    mediaTasks().waitForIdle();
    // The range ends at 6 s and the injected choice takes 0.5 off, giving 5.5 s, which is blue.
    EXPECT_EQ(store.lookup(segmented), 5.5);
    EXPECT_TRUE(near(poster.pixelColor(10, 10), Qt::blue));
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(QUuid::fromString(QString::fromStdString(announced[0])), item.id);
    EXPECT_TRUE(cachedWhenAnnounced);
}

TEST_F(VideoPreviewFrameExtractorTests, LoopPlaysFramesFromItsWindowUntilStopped)
{
    // An 8 s video loops 4 s from its earliest possible start, 2 s: green.
    MacVideoPreviewLoopController controller(platform::Scheduler::current(), [](double low, double) { return low; });
    int frames = 0;
    QObject::connect(&controller, &MacVideoPreviewLoopController::frameChanged, [&] { ++frames; });
    controller.start(segmented, 4, 160);
    EXPECT_TRUE(controller.isPlaying());
    // Waits for the decoding thread, not for a timer of ours.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !controller.currentFrame().isNull(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(near(controller.currentFrame().pixelColor(5, 5), Qt::green));
    // The width limit of 160 halves the 320x180 video, keeping its proportions.
    EXPECT_EQ(controller.currentFrame().size(), QSize(160, 90));

    controller.stop();
    EXPECT_FALSE(controller.isPlaying());
    EXPECT_TRUE(controller.currentFrame().isNull());
    const int afterStop = frames;
    // Lets events already queued by the decoding side arrive; they must not raise the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(frames, afterStop) << "no frame of a stopped loop shows";
}

} // namespace
} // namespace engine
