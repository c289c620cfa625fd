/*
 * Renders slideshow item views into a black host widget and checks the pixels, geometry and decode
 * sizes that result. The suite makes its pictures, clip and animation once, while each test gets
 * its own view model, gesture state, fake clock and host. A test sets scaling or zoom on the view
 * model, calls show() to build a view and drain the media tasks, then samples a grab of the host.
 * The display filter and the preview mode go through a process-wide store and notification center,
 * so they also reach views that already exist. Background work is waited for explicitly, and the
 * progress mark is turned by advancing a scheduler.
 */
#include "support/ProcessSlots.h"
#include "DisplayEngine/Core/ImageFilter.h"
#include "DisplayEngine/MediaViews/MediaTasks.h"
#include "DisplayEngine/MediaViews/ProgressSpinner.h"
#include "DisplayEngine/MediaViews/SlideshowAnimatedItemView.h"
#include "DisplayEngine/MediaViews/SlideshowRegularImageView.h"
#include "DisplayEngine/MediaViews/SlideshowVideoPreviewLayer.h"
#include "DisplayEngine/MediaViews/VideoOverlayBadge.h"
#include "DisplayEngine/MediaViews/VideoPreviewFrameExtractor.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"

#include "Platform/KeyValueStore.h"
#include "Platform/NotificationCenter.h"
#include "support/MediaFixtures.h"
#include "support/ProcessItemViewServices.h"
#include "support/ProcessPlaybackServices.h"
#include "support/RecordingHostShell.h"
#include "support/TestItemIds.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QWheelEvent>
#include <QWindow>

using testing_support::newItem;


namespace engine {
namespace {

using media_fixtures::near;
using testing_support::waitUntil;

// Adds up the regions a widget is asked to paint.
class PaintsSeen final : public QObject {
public:
    // Qt drops an event filter when the filter object is destroyed, so this object may go before
    // its widget. The region is held by reference and has to outlive it.
    PaintsSeen(QWidget& widget, QRegion& seen) : m_seen(seen) { widget.installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Regions are united rather than replaced, so several paints between two checks count
        // together.
        if (event->type() == QEvent::Paint)
            m_seen += static_cast<QPaintEvent*>(event)->region();
        // False lets the event travel on and the widget paint as usual; true would swallow the
        // very paint being measured.
        return false;
    }

private:
    QRegion& m_seen;
};

class SlideshowItemViewTests : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new testing_support::TempDir;
        // Red is the left half and blue the right, so a sampled colour tells which side of the
        // picture lies there. At 400 wide the change comes at x 200.
        const QImage twoTone = media_fixtures::twoToneImage(QSize(400, 200), Qt::red, Qt::blue);
        wide = media_fixtures::makeJpeg(folder->path(), "wide.jpg", twoTone);
        small = media_fixtures::makeJpeg(folder->path(), "small.jpg", media_fixtures::twoToneImage(QSize(100, 50), Qt::red, Qt::blue));
        // The last argument is the EXIF orientation. The pixels are stored 400x300, and
        // orientation 6 asks for a quarter turn, so the picture shows as 300x400.
        sideways = media_fixtures::makeJpeg(folder->path(), "sideways.jpg",
                                            media_fixtures::twoToneImage(QSize(400, 300), Qt::red, Qt::blue), 6);
        clip = media_fixtures::makeVideo(folder->path(), "clip.mp4", QSize(320, 180), 2, Qt::green);
        animation = media_fixtures::makeAnimation(folder->path(), "loop.webp", {Qt::red, Qt::green}, QSize(80, 40), 5);
    }
    static void TearDownTestSuite() { delete folder; }

    SlideshowItemViewTests()
    {
        viewModel.setUseTransientSettings(true);
        // The views leave the area around the picture unpainted, so the black that tests find in
        // the bars is this background showing through.
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, Qt::black);
        host.setPalette(palette);
    }

    void scaling(ImageScalingMode mode)
    {
        // The settings are copied, changed in one field and set back whole, so the other settings
        // keep their values.
        SlideshowSettings settings = viewModel.settings();
        settings.imageScaling = mode;
        viewModel.setSettings(settings);
    }

    // On the test's scheduler unless another is given.
    template <typename View>
    View& show(ImageItem item, QSize size, platform::Scheduler* scheduler = nullptr)
    {
        // The host gets its size first because the view's geometry is taken from the host's
        // rectangle below.
        host.resize(size);
        // The view is a child of the host, which deletes it at the end unless the test has done
        // so. A test that shows several views in turn deletes each before the next, or the old one
        // would still be painted beneath.
        auto* view = new View(std::move(item), viewModel, gestures, 1.0, nullptr,
                              testing_support::processItemViewServices(scheduler ? *scheduler : time.scheduler()), &host);
        view->setGeometry(host.rect());
        host.show();
        view->show();
        // Drains the decode that the new view started, so callers can look at the picture straight
        // away. For a file that does not exist the cached image is still null afterwards.
        mediaTasks().waitForIdle();
        return *view;
    }

    // Grabs the host and not the view, so the background in the bars and children such as the
    // badge are in the image. Sample positions are therefore host coordinates.
    QImage shot() { return host.grab().toImage(); }
    // Each call paints the host again and so sees the latest state. Tests that take several
    // samples of one state keep a single shot() instead.
    QColor at(int x, int y) { return shot().pixelColor(x, y); }

    // The media type is set by hand and need not match the file: a plain JPEG passed with
    // MediaType::livePhoto is treated as a live photo.
    static ImageItem photo(const std::filesystem::path& file, MediaType type = MediaType::image)
    {
        ImageItem item = newItem(file);
        item.mediaType = type;
        return item;
    }

    static inline testing_support::TempDir* folder = nullptr;
    static inline std::filesystem::path wide, small, sideways, clip, animation;
    testing_support::FakeTime time;
    // Built from the scheduler of the fake clock, so the clock has to be declared above it.
    SlideshowViewModel viewModel = testing_support::viewModelOfProcess(time.scheduler());
    std::shared_ptr<SlideshowGestureState> gestures = std::make_shared<SlideshowGestureState>();
    // Declared last and so destroyed first: its child views go while the view model, gesture state
    // and clock they were given still exist.
    QWidget host;
};

TEST_F(SlideshowItemViewTests, FitPutsThePhotoBetweenBlackBars)
{
    auto& view = show<SlideshowRegularImageView>(photo(wide), QSize(400, 300));
    ASSERT_FALSE(view.cachedImage().isNull());
    // Fit takes the smaller of 400/400 and 300/200, which is 1. The picture stays 400x200 and the
    // 100 left over in height is split into bars of 50.
    EXPECT_EQ(view.pictureRect(), QRectF(0, 50, 400, 200));
    const QImage image = shot();
    EXPECT_TRUE(near(image.pixelColor(100, 150), Qt::red));
    EXPECT_TRUE(near(image.pixelColor(300, 150), Qt::blue));
    EXPECT_TRUE(near(image.pixelColor(200, 20), Qt::black));
    EXPECT_TRUE(near(image.pixelColor(200, 285), Qt::black));
    EXPECT_EQ(view.badge(), nullptr) << "a photo has no badge";
    EXPECT_LE(view.cachedImage().width(), 400) << "decoded at the size it is shown at";
}

TEST_F(SlideshowItemViewTests, FillCoversTheLayerAndActualSizeKeepsNaturalSize)
{
    scaling(ImageScalingMode::fillScreen);
    auto& filled = show<SlideshowRegularImageView>(photo(wide), QSize(400, 300));
    // Fill takes the larger ratio, 300/200 = 1.5, giving 600x300. The 200 too many in width is
    // split evenly, so the picture starts at x -100.
    EXPECT_EQ(filled.pictureRect(), QRectF(-100, 0, 600, 300));
    QImage image = shot();
    EXPECT_TRUE(near(image.pixelColor(5, 5), Qt::red));
    EXPECT_TRUE(near(image.pixelColor(395, 295), Qt::blue));
    // Without this the filled picture would still lie under the next view and show at (140, 150),
    // where black is expected.
    delete &filled;

    scaling(ImageScalingMode::actualSize);
    auto& actual = show<SlideshowRegularImageView>(photo(small), QSize(400, 300));
    // Centred at its own size: (400 - 100) / 2 = 150 and (300 - 50) / 2 = 125.
    EXPECT_EQ(actual.pictureRect(), QRectF(150, 125, 100, 50));
    image = shot();
    EXPECT_TRUE(near(image.pixelColor(175, 150), Qt::red));
    EXPECT_TRUE(near(image.pixelColor(225, 150), Qt::blue));
    EXPECT_TRUE(near(image.pixelColor(140, 150), Qt::black));
}

TEST_F(SlideshowItemViewTests, ActualSizeScrollsAPictureLargerThanTheView)
{
    scaling(ImageScalingMode::actualSize);
    auto& view = show<SlideshowRegularImageView>(photo(wide), QSize(200, 100));
    // The lambda below reads this pointer when it is called, so pointing it at the second view
    // later sends the same wheel events there.
    QWidget* target = &view;
    const auto wheel = [&](QPoint pixels, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The movement is given as a pixel delta with an empty angle delta. After delivery the
        // accepted flag says whether the wheel was used or left for others.
        QWheelEvent event(QPointF(100, 50), QPointF(100, 50), pixels, QPoint(), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    };
    EXPECT_EQ(view.actualSizeViewport(), QRectF(0, 0, 200, 100));
    EXPECT_TRUE(near(at(5, 5), Qt::red)) << "starts at the top left";
    EXPECT_TRUE(wheel(QPoint(-500, -30)));
    // A 400x200 picture in a 200x100 view can scroll by 0 to 200 across and 0 to 100 down. The 500
    // asked for across stops at 200, while the 30 down fits.
    EXPECT_EQ(view.scrollPosition(), QPointF(200, 30)) << "kept within the picture";
    EXPECT_TRUE(near(at(5, 5), Qt::blue));
    EXPECT_TRUE(wheel(QPoint(0, 1000)));
    // Scrolling back up by 1000 from y 30 stops at 0, and x stays where it was.
    EXPECT_EQ(view.scrollPosition(), QPointF(200, 0));
    EXPECT_TRUE(wheel(QPoint(0, -50), Qt::AltModifier));
    EXPECT_EQ(view.scrollPosition(), QPointF(200, 0)) << "Alt + wheel zooms instead";
    EXPECT_DOUBLE_EQ(viewModel.zoomLevel(), 1.5);
    EXPECT_EQ(view.actualSizeViewport(), QRectF(0, 0, 200, 100));
    // Zoom belongs to the view model and not to the view, so the next view would start at 1.5
    // without this.
    viewModel.setZoomLevel(1);
    delete &view;

    auto& fitting = show<SlideshowRegularImageView>(photo(small), QSize(200, 100));
    target = &fitting;
    EXPECT_FALSE(wheel(QPoint(0, -30))) << "nothing to scroll: the wheel travels on";
    EXPECT_EQ(fitting.scrollPosition(), QPointF(0, 0));
}

TEST_F(SlideshowItemViewTests, AHeicWithAThumbnailKeepsItsOwnSizeWhenShownSmall)
{
    const auto source = media_fixtures::makeJpeg(folder->path(), "for-heic.jpg",
                                                 media_fixtures::twoToneImage(QSize(640, 480), Qt::red, Qt::blue));
    const auto heic = folder->path() / "thumbnailed.heic";
    QProcess encoder;
    // The -t option embeds a thumbnail of at most 320 pixels. That is enough for a 200x150 view,
    // which makes the smaller picture a tempting source for the size as well.
    encoder.start("heif-enc", {"-t", "320", QString::fromStdString(source.string()), "-o",
                               QString::fromStdString(heic.string())});
    ASSERT_TRUE(encoder.waitForFinished(60000) && encoder.exitCode() == 0) << "heif-enc is needed for this test";
    auto& view = show<SlideshowRegularImageView>(photo(heic), QSize(200, 150));
    EXPECT_EQ(view.naturalSize(), QSizeF(640, 480)) << "the embedded thumbnail stands in for the picture";
    EXPECT_EQ(view.pictureRect(), QRectF(0, 0, 200, 150));
    // The pixels may come from the 320 wide thumbnail even though the natural size reported is
    // 640x480. Layout must rest on the latter.
    EXPECT_LE(view.cachedImage().width(), 320);
    EXPECT_TRUE(near(at(20, 75), Qt::red));
    EXPECT_TRUE(near(at(180, 75), Qt::blue));
}

TEST_F(SlideshowItemViewTests, TheDisplayFilterChangesOnlyTheRendering)
{
    auto& view = show<SlideshowRegularImageView>(photo(wide), QSize(400, 300));
    // Built by hand because show() would resize the host and cover all of it. This second view
    // takes only the top left 100x100, so the sample at (300, 150) still falls on the photo.
    auto& animated = *new SlideshowWebPView(photo(animation), viewModel, gestures, 1.0, nullptr,
                                           testing_support::processItemViewServices(time.scheduler()), &host);
    animated.setGeometry(0, 0, 100, 100);
    animated.show();
    mediaTasks().waitForIdle();
    // Stores the filter and announces it, so both views have to pick it up while shown, without
    // being built again.
    storeImageFilter(ImageFilter::blackAndWhite, platform::KeyValueStore::standard(), platform::NotificationCenter::shared());
    const QColor grey = shot().pixelColor(300, 150);
    // A grey has nearly equal red and blue parts, whereas the unfiltered sample is almost pure
    // blue.
    EXPECT_LT(std::abs(grey.red() - grey.blue()), 12) << "blue shows grey";
    EXPECT_TRUE(near(view.cachedImage().pixelColor(view.cachedImage().width() - 5, 5), Qt::blue)) << "the picture itself is kept";
    EXPECT_EQ(animated.player().imageFilter(), ImageFilter::blackAndWhite);
    // The filter sits in a store shared by the whole process. Setting it back proves the colour
    // returns and also keeps it from leaking into later tests.
    storeImageFilter(ImageFilter::none, platform::KeyValueStore::standard(), platform::NotificationCenter::shared());
    EXPECT_TRUE(near(shot().pixelColor(300, 150), Qt::blue));
}

TEST_F(SlideshowItemViewTests, TheLayerPictureIsWhatTheViewPaintsMadeAheadWithoutItsBars)
{
    // Expected rectangles are cut to the view. Fill makes the photo 600x300 starting at x -100,
    // yet only the visible 400x300 is kept; a zoom of 1.5 on the fitted 400x200 photo also gives
    // 600x300 and is cut the same way.
    const struct {
        const char* name;
        ImageScalingMode scaling;
        std::filesystem::path file;
        MediaType type;
        double zoom;
        ImageFilter filter;
        QRectF expected; // where the picture sits; empty: the whole view
    } cases[] = {
        {"fit, bars above and below", ImageScalingMode::fitToScreen, wide, MediaType::image, 1, ImageFilter::none,
         QRectF(0, 50, 400, 200)},
        {"fill", ImageScalingMode::fillScreen, wide, MediaType::image, 1, ImageFilter::none, QRectF(0, 0, 400, 300)},
        {"actual size", ImageScalingMode::actualSize, small, MediaType::image, 1, ImageFilter::none,
         QRectF(150, 125, 100, 50)},
        {"zoomed in", ImageScalingMode::fitToScreen, wide, MediaType::image, 1.5, ImageFilter::none,
         QRectF(0, 0, 400, 300)},
        {"black and white", ImageScalingMode::fitToScreen, wide, MediaType::image, 1, ImageFilter::blackAndWhite,
         QRectF(0, 50, 400, 200)},
        {"a video's poster with its badge", ImageScalingMode::fitToScreen, clip, MediaType::video, 1,
         ImageFilter::none, QRectF()},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Scaling, filter and zoom are in place before the view is built, so the first layer
        // picture made ahead already has them.
        scaling(testCase.scaling);
        storeImageFilter(testCase.filter, platform::KeyValueStore::standard(), platform::NotificationCenter::shared());
        viewModel.setZoomLevel(testCase.zoom);
        auto& view = show<SlideshowRegularImageView>(photo(testCase.file, testCase.type), QSize(400, 300));
        ASSERT_TRUE(waitUntil([&] { return view.hasLayerPicture(); })) << "made ahead, off the main thread";
        const LayerPicture picture = view.layerPicture();
        // Checked after layerPicture() was called: a count still at 0 shows that the picture made
        // ahead was the one handed out.
        EXPECT_EQ(view.layerPicturesMadeOnDemand(), 0);
        const QRectF expected = testCase.expected.isEmpty() ? QRectF(view.rect()) : testCase.expected;
        EXPECT_EQ(QRectF(picture.offset, QSizeF(picture.image.size())), expected);
        if (testCase.type == MediaType::image) {
            EXPECT_FALSE(picture.image.hasAlphaChannel()) << "an opaque photo is kept without alpha";
        }
        // Drawn where it sits over the window's black, it is the view's own picture.
        QImage composed(view.size(), QImage::Format_RGB32);
        composed.fill(Qt::black);
        QPainter(&composed).drawImage(picture.offset, picture.image);
        // Both images are compared in the same format, and a worst difference of 1 leaves room for
        // rounding between painting directly and composing from a stored picture.
        EXPECT_LE(media_fixtures::difference(shot().convertToFormat(QImage::Format_RGB32), composed).worst, 1);
        delete &view;
    }
    viewModel.setZoomLevel(1);
    storeImageFilter(ImageFilter::none, platform::KeyValueStore::standard(), platform::NotificationCenter::shared());
}

TEST_F(SlideshowItemViewTests, ALayerPictureAskedForBeforeItIsReadyIsMadeAtOnceAndStaysUntilThePictureChanges)
{
    auto& view = show<SlideshowRegularImageView>(photo(wide), QSize(400, 300));
    ASSERT_TRUE(waitUntil([&] { return view.hasLayerPicture(); }));
    const LayerPicture ahead = view.layerPicture();
    // Equal cache keys mean that both images share the same pixel data, which is stricter than
    // having equal pixels.
    EXPECT_EQ(view.layerPicture().image.cacheKey(), ahead.image.cacheKey()) << "one picture serves every frame";
    // A zoom in the middle of a transition: the frame cannot wait for a picture made elsewhere.
    viewModel.setZoomLevel(1.5);
    // Nothing is waited for between the zoom and this call, so the picture has to be made inside
    // it. That is the one counted below.
    const LayerPicture zoomed = view.layerPicture();
    EXPECT_EQ(view.layerPicturesMadeOnDemand(), 1);
    // At 1.5 the photo measures 600x300 and is cut to the view's 400x300.
    EXPECT_EQ(zoomed.image.size(), QSize(400, 300));
    EXPECT_EQ(view.layerPicture().image.cacheKey(), zoomed.image.cacheKey());
    mediaTasks().waitForIdle();
    EXPECT_EQ(view.layerPicture().image.cacheKey(), zoomed.image.cacheKey()) << "a late picture made ahead is dropped";
    viewModel.setZoomLevel(1);
}

TEST_F(SlideshowItemViewTests, ANewDecodeOfThePhotoInPlaceKeepsItsLayerPictureUntilTheNewOneIsMadeAhead)
{
    auto& view = show<SlideshowRegularImageView>(photo(wide), QSize(400, 300));
    ASSERT_TRUE(waitUntil([&] { return view.hasLayerPicture(); }));
    const LayerPicture before = view.layerPicture();
    // Kept to tell the new decode from the old one, since both come from the same file and look
    // alike.
    const qint64 decodedBefore = view.cachedImage().cacheKey();
    // The photo decoded again (as a sharper decode does) arrives in the middle of a transition.
    view.startLoading(wide);
    // Waits for the workers and then delivers what they posted, which brings in the new decode but
    // not yet the layer picture made from it. The checks below need exactly that state in between.
    mediaTasks().waitForWorkers();
    QCoreApplication::sendPostedEvents();
    ASSERT_NE(view.cachedImage().cacheKey(), decodedBefore);
    ASSERT_FALSE(view.hasLayerPicture());
    // Unlike a zoom, a new decode leaves the picture's place in the view alone, so the old layer
    // picture can stand in and the count made on demand stays 0.
    const LayerPicture meanwhile = view.layerPicture();
    EXPECT_EQ(meanwhile.image.cacheKey(), before.image.cacheKey()) << "the frame draws the picture it has";
    EXPECT_EQ(meanwhile.offset, before.offset);
    EXPECT_TRUE(waitUntil([&] { return view.hasLayerPicture(); }))
        << "the new decode's picture is made off the main thread";
    EXPECT_NE(view.layerPicture().image.cacheKey(), before.image.cacheKey());
    EXPECT_EQ(view.layerPicturesMadeOnDemand(), 0);
}

TEST_F(SlideshowItemViewTests, ExifOrientationSixShowsUpright)
{
    auto& view = show<SlideshowRegularImageView>(photo(sideways), QSize(400, 400));
    EXPECT_EQ(view.naturalSize(), QSizeF(300, 400));
    // The upright 300x400 picture fits a 400x400 view at scale 1, leaving 100 in width, or 50 on
    // each side.
    EXPECT_EQ(view.pictureRect(), QRectF(50, 0, 300, 400));
    const QImage image = shot();
    EXPECT_TRUE(near(image.pixelColor(200, 50), Qt::red)) << "the stored left side is now the top";
    EXPECT_TRUE(near(image.pixelColor(200, 350), Qt::blue));
    EXPECT_TRUE(near(image.pixelColor(20, 200), Qt::black));
}

TEST_F(SlideshowItemViewTests, ZoomScalesAboutTheCentreAndOffsetsMoveInPoints)
{
    show<SlideshowRegularImageView>(photo(wide), QSize(400, 300));
    viewModel.setZoomLevel(2);
    // The view model's offset and the gesture's are added together, so both are set to check that
    // neither is dropped.
    viewModel.setZoomOffset(QSizeF(5, 10));
    gestures->imageOffset = QSizeF(5, 10);
    // The picture (0,50)-(400,250) doubles about (200,150), then moves (10, 20).
    const QImage image = shot();
    EXPECT_TRUE(near(image.pixelColor(200, 10), Qt::red)) << "the bar is covered; x 200 was 195 before the move";
    // The edge between the colours moves from x 200 to 210, so 215 is blue and 205 still red.
    EXPECT_TRUE(near(image.pixelColor(215, 150), Qt::blue));
    EXPECT_TRUE(near(image.pixelColor(205, 150), Qt::red));
}

TEST_F(SlideshowItemViewTests, AVideoShowsItsPosterWithTheBadgeAtItsSize)
{
    auto& view = show<SlideshowRegularImageView>(photo(clip, MediaType::video), QSize(960, 540));
    ASSERT_FALSE(view.cachedImage().isNull());
    ASSERT_NE(view.badge(), nullptr);
    EXPECT_EQ(view.badge()->glyph(), "play.fill");
    EXPECT_EQ(view.videoPreviewLayer(), nullptr) << "static mode draws the poster itself";
    const auto geometry = VideoBadgeGeometry::forArea(QSizeF(960, 540));
    EXPECT_DOUBLE_EQ(geometry.diameter, 45.9);
    const QImage image = shot();
    // The badge sits away from the middle, so the centre keeps the clip's green while the badge's
    // own centre, sampled next, is light.
    EXPECT_TRUE(near(image.pixelColor(480, 270), Qt::green));
    EXPECT_GT(image.pixelColor(int(geometry.centre.x()), int(geometry.centre.y())).lightness(), 200);
    // The badge is a widget over the view, and without this attribute it would take the mouse
    // events meant for the view beneath.
    EXPECT_TRUE(view.badge()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(SlideshowItemViewTests, PreviewModesAndBadgesFollowTheItem)
{
    // Stored before the view is built, so this covers the mode read at the start and not a change
    // while shown.
    platform::KeyValueStore::standard().setValue(SlideshowRegularImageView::videoPreviewModeKey, "hoverToPreview");
    auto& video = show<SlideshowRegularImageView>(photo(clip, MediaType::video), QSize(320, 180));
    SlideshowVideoPreviewLayer* layer = video.videoPreviewLayer();
    ASSERT_NE(layer, nullptr);
    if (layer) {
        EXPECT_EQ(layer->mode(), VideoPreviewMode::hoverToPreview);
    }
    delete &video;

    platform::KeyValueStore::standard().setValue(SlideshowRegularImageView::videoPreviewModeKey, "sometimes");
    auto& unknown = show<SlideshowRegularImageView>(photo(clip, MediaType::video), QSize(320, 180));
    EXPECT_EQ(unknown.videoPreviewLayer(), nullptr) << "an unrecognised mode shows the poster";
    delete &unknown;

    // The file is the ordinary JPEG, so the badge can only follow from the item's media type.
    auto& live = show<SlideshowRegularImageView>(photo(wide, MediaType::livePhoto), QSize(320, 180));
    ASSERT_NE(live.badge(), nullptr);
    EXPECT_EQ(live.badge()->glyph(), "livephoto");
}

TEST_F(SlideshowItemViewTests, VideoViewsFollowStoredPreviewSettings)
{
    auto& video = show<SlideshowRegularImageView>(photo(clip, MediaType::video), QSize(320, 180));
    ASSERT_EQ(video.videoPreviewLayer(), nullptr);
    // The change has to take effect within this call: the next line looks for the layer without
    // any wait.
    storeVideoPreviewMode(VideoPreviewMode::hoverToPreview, platform::KeyValueStore::standard(), platform::NotificationCenter::shared());
    ASSERT_NE(video.videoPreviewLayer(), nullptr);
    SlideshowVideoPreviewLayer* layer = video.videoPreviewLayer();
    const auto modeShown = [&] { return layer ? std::optional(layer->mode()) : std::nullopt; };
    EXPECT_EQ(modeShown(), VideoPreviewMode::hoverToPreview);
    storeVideoPreviewMode(VideoPreviewMode::animatedLoop, platform::KeyValueStore::standard(), platform::NotificationCenter::shared());
    EXPECT_EQ(video.videoPreviewLayer(), layer) << "a moving preview changes mode in place";
    EXPECT_EQ(modeShown(), VideoPreviewMode::animatedLoop);
    storeVideoPreviewLoopSeconds(3, platform::KeyValueStore::standard(), platform::NotificationCenter::shared());
    EXPECT_EQ(layer ? layer->loopSeconds() : 0.0, 3);
    // The view gives up its layer here, so the layer pointer kept above must not be used
    // afterwards.
    storeVideoPreviewMode(VideoPreviewMode::staticFrame, platform::KeyValueStore::standard(), platform::NotificationCenter::shared());
    EXPECT_EQ(video.videoPreviewLayer(), nullptr);
    EXPECT_NE(video.badge(), nullptr);
}

TEST_F(SlideshowItemViewTests, ARerolledPosterIsFetchedAgainForThatItemOnly)
{
    auto& view = show<SlideshowRegularImageView>(photo(clip, MediaType::video), QSize(320, 180));
    ASSERT_FALSE(view.cachedImage().isNull());
    platform::NotificationCenter::shared().post(VideoPreviewFrameExtractor::rerolledNotification,
                                                {{"itemID", QUuid::createUuid().toString().toStdString()}});
    // An item ID of the wrong type, a number instead of a string, must be ignored just like the ID
    // of another item above.
    platform::NotificationCenter::shared().post(VideoPreviewFrameExtractor::rerolledNotification, {{"itemID", 7}});
    EXPECT_FALSE(view.cachedImage().isNull());
    // This notice names the view's own item, spelt in upper case without braces, unlike the
    // default toString(). Once the tasks are done the view must have a poster.
    platform::NotificationCenter::shared().post(
        VideoPreviewFrameExtractor::rerolledNotification,
        {{"itemID", view.imageItem().id.toString(QUuid::WithoutBraces).toUpper().toStdString()}});
    mediaTasks().waitForIdle();
    EXPECT_FALSE(view.cachedImage().isNull());
}

TEST_F(SlideshowItemViewTests, AnimatedItemsTakeZoomAndTheGestureOffsetOnlyWhenFilling)
{
    auto& view = show<SlideshowWebPView>(photo(animation), QSize(400, 300));
    ASSERT_TRUE(view.player().hasPicture());
    // Set before the view model changes, so it is already in place when the view reacts to them.
    gestures->imageOffset = QSizeF(7, 7);
    viewModel.setZoomLevel(2);
    viewModel.setZoomOffset(QSizeF(10, 20));
    EXPECT_EQ(view.player().zoomLevel(), 2);
    EXPECT_EQ(view.player().offset(), QSizeF(10, 20));
    // The handler is a callable that may be empty, and this tests whether one is installed. An
    // empty one leaves the wheel to others.
    EXPECT_TRUE(view.player().scrollHandling().onScroll) << "zoomed in: the wheel pans";
    scaling(ImageScalingMode::fillScreen);
    // Only now is the gesture's (7, 7) added to the view model's (10, 20); under fit the player
    // had (10, 20) alone.
    EXPECT_EQ(view.player().offset(), QSizeF(17, 27));
    EXPECT_EQ(view.player().contentMode(), ContentMode::fill);
    viewModel.setZoomLevel(1);
    EXPECT_FALSE(view.player().scrollHandling().onScroll) << "at 1x the wheel travels on";
    EXPECT_TRUE(view.player().scrollHandling().onZoom);
}

TEST_F(SlideshowItemViewTests, ZoomingInDecodesAgainAtTheZoomedSizeUpToTheFilesOwn)
{
    // One-pixel stripes: only a decode at the file's own size keeps them apart.
    QImage stripes(1600, 800, QImage::Format_RGB32);
    for (int x = 0; x < stripes.width(); ++x)
        for (int y = 0; y < stripes.height(); ++y)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    // PNG is lossless, so the stripes reach the decoder exact; JPEG could smear them before any
    // scaling.
    const auto file = media_fixtures::saveImage(stripes, folder->path() / "stripes.png");
    // Gives the greatest step in lightness between neighbours on row 150 around the centre.
    // Blended stripes come out as nearly even grey with small steps, while separate ones jump
    // between black and white.
    const auto contrast = [&] {
        const QImage image = shot();
        int most = 0;
        for (int x = 190; x < 210; ++x)
            most = std::max(most, std::abs(image.pixelColor(x, 150).lightness() - image.pixelColor(x + 1, 150).lightness()));
        return most;
    };

    auto& view = show<SlideshowRegularImageView>(photo(file), QSize(400, 300));
    // Fit shows the 1600x800 file at 400x200, so the first decode is 400 wide. Each zoom
    // multiplies that: 2 gives 800, 4 gives 1600, and 8 would give 3200 but stops at the file's
    // 1600.
    EXPECT_EQ(view.cachedImage().width(), 400);
    EXPECT_LT(contrast(), 60) << "shown whole, the stripes blend";

    viewModel.setZoomLevel(2);
    EXPECT_EQ(view.cachedImage().width(), 400) << "the picture shown stays while the sharper one decodes";
    EXPECT_FALSE(view.cachedImage().isNull());
    mediaTasks().waitForIdle();
    EXPECT_EQ(view.cachedImage().width(), 800);

    viewModel.setZoomLevel(4);
    mediaTasks().waitForIdle();
    EXPECT_EQ(view.cachedImage().width(), 1600);
    EXPECT_GT(contrast(), 150) << "every stripe shows";

    viewModel.setZoomLevel(8);
    mediaTasks().waitForIdle();
    EXPECT_EQ(view.cachedImage().width(), 1600) << "never beyond the file's own size";
    viewModel.setZoomLevel(1);
    mediaTasks().waitForIdle();
    EXPECT_EQ(view.cachedImage().width(), 1600) << "zooming out keeps the sharper picture";
}

TEST_F(SlideshowItemViewTests, TheProgressMarkTurnsWhileThePictureIsOnItsWay)
{
    // The file does not exist, so no picture ever replaces the progress mark, even after show()
    // has drained the tasks.
    auto& view = show<SlideshowRegularImageView>(photo(folder->path() / "not-there.jpg"), QSize(200, 200));
    ASSERT_TRUE(view.cachedImage().isNull());
    // The mark is an open ring of radius 14 about the centre; its gap starts at the upper left.
    const auto lit = [&](QPoint point) { return shot().pixelColor(point).lightness() > 80; };
    // Both points are 10 across and 10 down from the centre (100, 100), about 14.1 away, and so
    // lie on the ring.
    const QPoint upperLeft(90, 90);
    const QPoint lowerRight(110, 110);
    EXPECT_FALSE(lit(upperLeft));
    EXPECT_TRUE(lit(lowerRight));
    time.advance(0.5);
    EXPECT_TRUE(lit(upperLeft)) << "half a turn later the gap is at the lower right";
    EXPECT_FALSE(lit(lowerRight));
    time.advance(0.5);
    EXPECT_FALSE(lit(upperLeft)) << "one turn a second";
}

TEST_F(SlideshowItemViewTests, EachTurnOfTheProgressMarkRepaintsTheMarkAloneAndLeavesTheScreenAsAWholePaintWould)
{
    for (const QSize monitor : {QSize(1920, 1080), QSize(1280, 1024), QSize(3840, 2160)}) {
        SCOPED_TRACE(testing::Message() << monitor.width() << "x" << monitor.height());
        auto& view = show<SlideshowRegularImageView>(photo(folder->path() / "not-there.jpg"), monitor);
        ASSERT_TRUE(view.cachedImage().isNull());
        // A window that is not yet exposed may not be painted, and the steps below would then wait
        // for repaints in vain.
        ASSERT_TRUE(waitUntil([&] { return view.isVisible() && host.windowHandle()->isExposed(); }));
        // Lets the paints from showing the window finish first, so they are not counted with the
        // first step.
        QApplication::processEvents();
        // What the window beneath repaints: under a view that is not opaque, all the view repaints.
        QRegion repainted;
        PaintsSeen paints(host, repainted);
        // The square reaches 17 from the centre, 3 more than the ring's radius of 14, which leaves
        // room for the line's thickness and soft edge.
        const QRect mark(QPoint(monitor.width() / 2 - 17, monitor.height() / 2 - 17), QSize(34, 34));
        for (int step = 0; step < 7; ++step) {
            // Cleared before the clock moves, so each step is judged by its own repaint alone.
            repainted = QRegion();
            time.advance(1.0 / ProgressSpinner::stepsPerTurn);
            ASSERT_TRUE(waitUntil([&] { return !repainted.isEmpty(); }, std::chrono::seconds(5)));
            EXPECT_TRUE(mark.contains(repainted.boundingRect()))
                << "step " << step << " repainted " << repainted.boundingRect().width() << "x"
                << repainted.boundingRect().height();
        }
        // What the window holds after the steps, each repainting its part, is what a paint of
        // the whole of it at this turn draws: no edge of an earlier turn is left.
        const QImage held = host.screen()->grabWindow(host.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        // grabWindow() reads the pixels the window already holds, while grab() paints the host
        // from scratch. Only the former can show remains of earlier steps.
        const QImage whole = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(held.size(), whole.size());
        EXPECT_TRUE(held == whole) << "the window holds what no whole paint draws";
        delete &view;
        host.hide();
    }
}

TEST_F(SlideshowItemViewTests, TheProgressMarkTurnsOnTheSchedulerTheViewWasHanded)
{
    platform::FakeScheduler own;
    auto& view = show<SlideshowRegularImageView>(photo(folder->path() / "not-there.jpg"), QSize(200, 200), &own);
    ASSERT_TRUE(view.cachedImage().isNull());
    const auto lit = [&](QPoint point) { return shot().pixelColor(point).lightness() > 80; };
    const QPoint upperLeft(90, 90);
    // Moves the fixture's clock, which the view model uses but this view was not given, so the gap
    // must stay where it was.
    time.advance(0.5);
    EXPECT_FALSE(lit(upperLeft)) << "the process's scheduler does not turn it";
    own.advance(platform::Seconds(0.5));
    EXPECT_TRUE(lit(upperLeft)) << "half a turn on its own";
    // The view uses the scheduler declared in this test, which is gone before the fixture deletes
    // the host and its children. It has to be deleted here.
    delete &view;
}

TEST_F(SlideshowItemViewTests, CloudBytesDecodeUprightAndSharpenWhenZoomedLikeAFile)
{
    auto shell = std::make_shared<testing_support::RecordingHostShell>();
    // The keys are the IDs that cloudPhoto() puts into its cloud source, and the values are the
    // files whose bytes the host shell answers with.
    shell->cloudFiles = {{"sideways", sideways}, {"wide", wide}};
    testing_support::ProcessSlots::setHostShell(shell);
    const auto cloudPhoto = [](const std::string& id) {
        // The name only tells the format's family; there is no such file.
        ImageItem item = newItem("/nowhere/" + id + ".jpg");
        item.cloudSource = CloudSource{CloudProviderType::dropbox, "account", id};
        return item;
    };
    const auto settle = [] {
        mediaTasks().waitForIdle(); // the host answers
        mediaTasks().waitForIdle(); // the decode it starts
    };

    auto& upright = show<SlideshowRegularImageView>(cloudPhoto("sideways"), QSize(400, 400));
    settle();
    EXPECT_EQ(upright.naturalSize(), QSizeF(300, 400));
    EXPECT_TRUE(near(at(200, 50), Qt::red)) << "the stored left side is now the top";
    EXPECT_TRUE(near(at(200, 350), Qt::blue));
    delete &upright;

    const auto heic = folder->path() / "cloud.heic";
    QProcess encoder;
    encoder.start("heif-enc", {QString::fromStdString(wide.string()), "-o", QString::fromStdString(heic.string())});
    ASSERT_TRUE(encoder.waitForFinished(60000) && encoder.exitCode() == 0) << "heif-enc is needed for this test";
    // The item's name still ends in .jpg although the bytes are HEIC, so the decoder has to go by
    // the content.
    shell->cloudFiles["heic"] = heic;
    auto& heif = show<SlideshowRegularImageView>(cloudPhoto("heic"), QSize(400, 300));
    settle();
    EXPECT_EQ(heif.naturalSize(), QSizeF(400, 200));
    EXPECT_TRUE(near(at(100, 150), Qt::red));
    EXPECT_TRUE(near(at(300, 150), Qt::blue));
    delete &heif;

    auto& zoomed = show<SlideshowRegularImageView>(cloudPhoto("wide"), QSize(100, 100));
    settle();
    // The 400x200 photo fits a 100x100 view at 100 wide. Zoom 3 asks for 300, still below the
    // file's own 400.
    EXPECT_EQ(zoomed.cachedImage().width(), 100);
    viewModel.setZoomLevel(3);
    settle();
    EXPECT_EQ(zoomed.cachedImage().width(), 300);
    // The host shell was set for the whole process, so it is taken out again for the tests that
    // follow.
    testing_support::ProcessSlots::reset();
}

} // namespace
} // namespace engine
