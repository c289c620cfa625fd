/*
 * Takes animated image views and thumbnails from a file URL to pixels on screen and checks what
 * they show. A few small animations are written once and shared by the tests. A test gives one to
 * a view, waits for the background media tasks to go idle, then reads the view's geometry or
 * samples colours from a grab of it. Frames move on when the test advances a fake clock, so the
 * results do not depend on real elapsed time. Until that wait is over the view may still be
 * loading, so checks on a new picture come after it.
 */
#include "DisplayEngine/MediaViews/AnimatedImageView.h"
#include "DisplayEngine/MediaViews/MediaTasks.h"

#include "support/MediaFixtures.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace engine {
namespace {

using media_fixtures::near;

class AnimatedImageViewTests : public ::testing::Test {
protected:
    // Runs once for the suite, so the tests must leave these files as they are. Every frame has
    // its own plain colour, which lets one sampled pixel tell which frame is showing.
    static void SetUpTestSuite()
    {
        folder = new testing_support::TempDir;
        gif = media_fixtures::makeAnimation(folder->path(), "three.gif", {Qt::red, Qt::green, Qt::blue}, QSize(80, 40), 5);
        webp = media_fixtures::makeAnimation(folder->path(), "three.webp", {Qt::red, Qt::green, Qt::blue}, QSize(80, 40), 5);
        // Differs from the other WebP in both colours and frame count, so a test can tell which of
        // the two was loaded.
        yellow = media_fixtures::makeAnimation(folder->path(), "yellow.webp", {Qt::yellow, Qt::magenta}, QSize(80, 40), 5);
    }
    static void TearDownTestSuite() { delete folder; }

    // Shows the view on black in a 400x300 window, loaded.
    template <typename View>
    std::unique_ptr<View> loaded(const std::filesystem::path& file, ContentMode mode = ContentMode::fit)
    {
        auto view = std::make_unique<View>(time.scheduler(), mediaTasks());
        // The black background makes any part of the view outside the picture sample as black
        // instead of the platform's window colour.
        view->setAutoFillBackground(true);
        QPalette palette = view->palette();
        palette.setColor(QPalette::Window, Qt::black);
        view->setPalette(palette);
        view->resize(400, 300);
        view->setContentMode(mode);
        view->setUrl(file);
        // Loading runs in the background after setUrl returns; without this wait the caller could
        // get a view that has no picture yet.
        mediaTasks().waitForIdle();
        return view;
    }

    static QColor at(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

    // A fresh clock for each test. The views hold its scheduler, and as locals of the test body
    // they are destroyed before it.
    testing_support::FakeTime time;
    static inline testing_support::TempDir* folder = nullptr;
    static inline std::filesystem::path gif, webp, yellow;
};

TEST_F(AnimatedImageViewTests, FitsTheFirstFrameBetweenBlackBarsAndStepsFramesOnItsTimer)
{
    // The WebP view is given the GIF as well, so both formats must decode and play alike in it.
    for (const auto& file : {gif, webp}) {
        auto view = loaded<AnimatedWebPView>(file);
        ASSERT_TRUE(view->hasPicture()) << file;
        EXPECT_EQ(view->imageSize(), QSize(80, 40));
        // Fit scales by the smaller of 400/80 = 5 and 300/40 = 7.5, giving 400x200 and leaving
        // bars of (300 - 200) / 2 = 50 above and below.
        EXPECT_EQ(view->pictureRect(), QRectF(0, 50, 400, 200));
        QImage shot = view->grab().toImage();
        EXPECT_TRUE(near(at(shot, 200, 150), Qt::red));
        EXPECT_TRUE(near(at(shot, 200, 20), Qt::black)) << "bar above the fitted picture";
        EXPECT_TRUE(near(at(shot, 200, 280), Qt::black)) << "bar below";

        // A frame lasts 0.2 s, so three steps go red, green, blue and back to the first frame at
        // 0.6 s.
        time.advance(0.2);
        EXPECT_TRUE(near(at(view->grab().toImage(), 200, 150), Qt::green)) << file;
        time.advance(0.2);
        EXPECT_TRUE(near(at(view->grab().toImage(), 200, 150), Qt::blue));
        time.advance(0.2);
        EXPECT_EQ(view->currentFrameIndex(), 0u) << "the animation repeats";
    }
}

TEST_F(AnimatedImageViewTests, FillAndActualSizeAndTheGifRuleForFill)
{
    auto filled = loaded<AnimatedWebPView>(webp, ContentMode::fill);
    QImage shot = filled->grab().toImage();
    // Fill takes the larger scale, 7.5, so the picture is 600x300 and its sides are cut off; even
    // the corners of the view are red.
    EXPECT_TRUE(near(at(shot, 2, 2), Qt::red)) << "fill covers the whole view";
    EXPECT_TRUE(near(at(shot, 397, 297), Qt::red));

    auto actual = loaded<AnimatedWebPView>(webp, ContentMode::actualSize);
    EXPECT_EQ(actual->pictureRect(), QRectF(160, 130, 80, 40));
    shot = actual->grab().toImage();
    EXPECT_TRUE(near(at(shot, 200, 150), Qt::red));
    // The unscaled picture starts at x = 160, so x = 150 is background.
    EXPECT_TRUE(near(at(shot, 150, 150), Qt::black));

    // A GIF view's fill shrinks a larger picture but keeps a smaller one at its own size.
    auto gifFill = loaded<AnimatedGIFView>(gif, ContentMode::fill);
    EXPECT_EQ(gifFill->pictureRect(), QRectF(160, 130, 80, 40));
}

TEST_F(AnimatedImageViewTests, ZoomScalesAboutTheCentreAndPansByTheOffsetTimesTheZoom)
{
    auto view = loaded<AnimatedWebPView>(webp, ContentMode::actualSize);
    view->setZoomLevel(2);
    view->setOffset(QSizeF(10, 20));
    // 80x40 at the centre doubles to 160x80 and moves (20, 40): x 140..300, y 150..230.
    const QImage shot = view->grab().toImage();
    // The probes lie 5 points inside or outside an edge. Were the offset not multiplied by the
    // zoom, the picture would span x 130..290 and y 130..210, and (295, 225) would be black.
    EXPECT_TRUE(near(at(shot, 145, 155), Qt::red));
    EXPECT_TRUE(near(at(shot, 295, 225), Qt::red));
    EXPECT_TRUE(near(at(shot, 135, 155), Qt::black));
    EXPECT_TRUE(near(at(shot, 200, 145), Qt::black));
    EXPECT_TRUE(near(at(shot, 200, 235), Qt::black));
}

TEST_F(AnimatedImageViewTests, OnlyTheLatestUrlReachesTheScreen)
{
    AnimatedWebPView view(time.scheduler(), mediaTasks());
    view.resize(400, 300);
    // No wait between the two calls, so the first load may still be under way when the second
    // starts; its three frames must not replace the two of the later file.
    view.setUrl(webp);
    view.setUrl(yellow);
    mediaTasks().waitForIdle();
    EXPECT_EQ(view.frameCount(), 2u);
    EXPECT_TRUE(near(view.grab().toImage().pixelColor(200, 150), Qt::yellow));

    view.setContentMode(ContentMode::fill);
    EXPECT_FALSE(view.isLoading()) << "a mode change never reloads";
    view.setUrl("/no/such/file.webp");
    mediaTasks().waitForIdle();
    EXPECT_TRUE(view.hasPicture()) << "an unreadable file leaves the picture as it was";
}

TEST_F(AnimatedImageViewTests, GifRulesForFailuresAndGrowingViews)
{
    auto view = loaded<AnimatedGIFView>(gif);
    ASSERT_TRUE(view->hasPicture());
    view->setUrl("/no/such/file.gif");
    mediaTasks().waitForIdle();
    EXPECT_TRUE(view->hasPicture()) << "an unreadable file changes nothing";
    const auto garbage = folder->path() / "garbage.gif";
    // Starts with a GIF signature but has no valid image behind it, so the file can be read and
    // the failure comes from decoding.
    testing_support::writeFile(garbage, "GIF89a but not really");
    view->setUrl(garbage);
    mediaTasks().waitForIdle();
    EXPECT_FALSE(view->hasPicture()) << "bytes that do not decode clear the picture";

    auto small = std::make_unique<AnimatedWebPView>(time.scheduler(), mediaTasks());
    small->resize(40, 20);
    // Qt delivers a resize event at once only to a visible widget; while hidden, the later resize
    // would not reach the view until it was shown.
    small->show();
    small->setUrl(webp);
    mediaTasks().waitForIdle();
    // The reported size is that of the picture in the file, even though the view is only 40x20.
    EXPECT_EQ(small->imageSize(), QSize(80, 40));
    small->resize(400, 200);
    EXPECT_TRUE(small->isLoading()) << "decoded again for the larger size";
    mediaTasks().waitForIdle();
    EXPECT_TRUE(small->hasPicture());
}

TEST_F(AnimatedImageViewTests, WheelGoesToTheHostsCallbacks)
{
    auto view = loaded<AnimatedWebPView>(webp);
    QPointF scrolled;
    double step = 0;
    view->setScrollHandling({[&](double x, double y) { scrolled = QPointF(x, y); }, [&](double value) { step = value; }, true, 0.01});
    // The movement is in the pixel delta and the angle delta is zero, so the view has to pass on
    // the pixel values.
    QWheelEvent plain(QPointF(10, 10), QPointF(10, 10), QPoint(4, 3), QPoint(0, 0), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.get(), &plain);
    EXPECT_EQ(scrolled, QPointF(4, 3));
    QWheelEvent zoom(QPointF(10, 10), QPointF(10, 10), QPoint(0, 3), QPoint(0, 0), Qt::NoButton, Qt::AltModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.get(), &zoom);
    // The vertical 3 times the 0.01 given above is 0.03, and the sign is turned round.
    EXPECT_DOUBLE_EQ(step, -0.03);
}

TEST_F(AnimatedImageViewTests, ThumbnailsAnimateOnlyWhileVisible)
{
    auto thumbnail = std::make_unique<AnimatedWebPThumbnailView>(time.scheduler(), mediaTasks());
    thumbnail->resize(40, 40);
    // Being hidden stops the animation but not the loading, as the next checks show.
    thumbnail->setVisibleInHost(false);
    thumbnail->setUrl(gif);
    EXPECT_TRUE(thumbnail->isLoading());
    mediaTasks().waitForIdle();
    EXPECT_EQ(thumbnail->pictureRect(), QRectF(0, 10, 40, 20));
    time.advance(1.0);
    EXPECT_EQ(thumbnail->currentFrameIndex(), 0u) << "a hidden thumbnail does not animate";
    thumbnail->setVisibleInHost(true);
    EXPECT_EQ(thumbnail->timeline().delays(), (std::vector<double>{0.1, 0.1, 0.1})) << "GIF delays are not read here";
    // Playing starts from the first frame when the thumbnail appears; the second spent hidden is
    // not caught up.
    time.advance(0.1);
    EXPECT_EQ(thumbnail->currentFrameIndex(), 1u);

    AnimatedThumbnailView gifThumbnail(time.scheduler(), mediaTasks());
    gifThumbnail.resize(400, 400);
    gifThumbnail.setUrl(gif);
    mediaTasks().waitForIdle();
    // The 80x40 picture is centred at its own size: (400 - 80) / 2 = 160 and (400 - 40) / 2 = 180.
    EXPECT_EQ(gifThumbnail.pictureRect(), QRectF(160, 180, 80, 40)) << "a small GIF is not enlarged";
    EXPECT_EQ(gifThumbnail.timeline().delays(), (std::vector<double>{0.2, 0.2, 0.2}));
}

} // namespace
} // namespace engine
