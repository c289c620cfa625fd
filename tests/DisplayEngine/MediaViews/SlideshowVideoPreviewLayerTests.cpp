/*
 * Checks when a video's preview loop plays, by sending made-up enter and leave events to a layer
 * and reading its loop controller. Static mode does not play, hover mode plays while the pointer
 * is inside, and the animated loop plays while the layer is shown. The suite makes its two clips
 * once, and each test builds its own layer on the current scheduler.
 */
#include "DisplayEngine/MediaViews/SlideshowVideoPreviewLayer.h"

#include "support/MediaFixtures.h"
#include "support/TestItemIds.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QEnterEvent>
#include <gtest/gtest.h>

using testing_support::newItem;

namespace engine {
namespace {

class SlideshowVideoPreviewLayerTests : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new testing_support::TempDir;
        first = media_fixtures::makeVideo(folder->path(), "first.mp4", QSize(160, 90), 3, Qt::red);
        second = media_fixtures::makeVideo(folder->path(), "second.mp4", QSize(160, 90), 3, Qt::blue);
    }
    static void TearDownTestSuite() { delete folder; }

    static ImageItem video(const std::filesystem::path& file)
    {
        ImageItem item = newItem(file);
        item.mediaType = MediaType::video;
        return item;
    }
    static void hover(QWidget& widget, bool entering)
    {
        if (entering) {
            // Sent straight to the widget, so the result does not depend on where the real pointer
            // is, and the handler has run by the time this returns.
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(&widget, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(&widget, &leave);
        }
    }

    static inline testing_support::TempDir* folder = nullptr;
    static inline std::filesystem::path first, second;
};

TEST_F(SlideshowVideoPreviewLayerTests, StaticModeNeverPlays)
{
    SlideshowVideoPreviewLayer layer(video(first), VideoPreviewMode::staticFrame, 4, platform::Scheduler::current(),
                                     systemUniformRandom());
    layer.resize(320, 180);
    layer.show();
    hover(layer, true);
    EXPECT_FALSE(layer.loopController().isPlaying());
    EXPECT_FALSE(layer.isHovering()) << "hover is not even recorded outside hover mode";
    EXPECT_FALSE(layer.isShowingPlayer());
}

TEST_F(SlideshowVideoPreviewLayerTests, HoverStartsAndStopsTheLoopAndANewItemForgetsIt)
{
    SlideshowVideoPreviewLayer layer(video(first), VideoPreviewMode::hoverToPreview, 4, platform::Scheduler::current(),
                                     systemUniformRandom());
    layer.resize(320, 180);
    layer.show();
    EXPECT_FALSE(layer.loopController().isPlaying());
    hover(layer, true);
    EXPECT_TRUE(layer.isShowingPlayer());
    hover(layer, false);
    EXPECT_FALSE(layer.loopController().isPlaying());
    hover(layer, true);
    // No leave event comes before this, so changing the item must itself clear the hover.
    // Otherwise the new clip would count as hovered and start playing.
    layer.setImageItem(video(second));
    EXPECT_FALSE(layer.isHovering());
    EXPECT_FALSE(layer.loopController().isPlaying());
    layer.setMode(VideoPreviewMode::animatedLoop);
    EXPECT_TRUE(layer.loopController().isPlaying());
    // The layer stays shown throughout, so the change of mode alone has to stop the loop.
    layer.setMode(VideoPreviewMode::staticFrame);
    EXPECT_FALSE(layer.loopController().isPlaying());
}

TEST_F(SlideshowVideoPreviewLayerTests, AnimatedLoopPlaysWhileShownAndShowsThePosterMeanwhile)
{
    SlideshowVideoPreviewLayer layer(video(first), VideoPreviewMode::animatedLoop, 4, platform::Scheduler::current(),
                                     systemUniformRandom());
    layer.resize(320, 180);
    QImage poster(160, 90, QImage::Format_RGB32);
    poster.fill(Qt::green);
    layer.setStaticFrame(poster);
    // Grabbed before the layer is shown, so playback has no part in it: the green at the middle of
    // the 320x180 area comes from the poster.
    const QImage shot = layer.grab().toImage();
    EXPECT_TRUE(media_fixtures::near(shot.pixelColor(160, 90), Qt::green));
    layer.show();
    EXPECT_TRUE(layer.loopController().isPlaying());
    layer.hide();
    EXPECT_FALSE(layer.loopController().isPlaying());
}

} // namespace
} // namespace engine
