/*
 * Exercises the slideshow view as a whole: real windows are shown, stepped and grabbed, and the
 * pixels, layer motions and counters are compared with what the models' animation records say. A
 * test starts a model, shows a view on it, lets pending work settle, then moves a hand-driven
 * clock and looks at the result. The photo tests follow one path: photos are decoded ahead into
 * hidden views, a step hands such a view to a layer, and the layer is moved from a picture made
 * beforehand. Other tests post notifications or pointer events and read the recorded manager
 * calls, or switch to the collage wall and back. Settings, undecodable files and the environment
 * are shared by the whole process, so tests that change them put a known state back.
 */
#include "DisplayEngine/Collage/CollageFlowArrangement.h"
#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Collage/CollageWallLayout.h"
#include "DisplayEngine/Collage/Views/CollageWallView.h"
#include "DisplayEngine/Core/BrandOverlaySettings.h"
#include "DisplayEngine/Core/BrandOverlayGeometry.h"
#include "DisplayEngine/Core/BrandOverlayImageCache.h"
#include "DisplayEngine/Core/ImageFilter.h"
#include "DisplayEngine/Core/SlideshowNotifications.h"
#include "DisplayEngine/Core/UndecodableMedia.h"
#include "DisplayEngine/MediaViews/SlideshowAnimatedItemView.h"
#include "DisplayEngine/MediaViews/ProgressSpinner.h"
#include "DisplayEngine/MediaViews/SlideshowRegularImageView.h"
#include "DisplayEngine/Screen/BrandOverlayView.h"
#include "DisplayEngine/Screen/SlideshowCursorController.h"
#include "DisplayEngine/Screen/SlideshowInfoLabel.h"
#include "DisplayEngine/Screen/SlideshowInputMonitor.h"
#include "DisplayEngine/Screen/SlideshowNoticeView.h"
#include <QToolButton>
#include "DisplayEngine/Screen/CpuLayerView.h"
#include "DisplayEngine/Screen/LayerCompositor.h"
#include "DisplayEngine/Screen/PhotoLayerEffect.h"
#include "DisplayEngine/Screen/SlideshowPhotoLayers.h"
#include "ScreenFixture.h"
#include "DisplayEngine/ExternalPlayer/ExternalPlayerLauncher.h"
#include "Platform/NotificationCenter.h"
#include "support/MediaFixtures.h"
#include "support/ProcessViewServices.h"
#include "support/ProcessUndecodable.h"
#include "support/TestItemIds.h"

#include <QBackingStore>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>

#include <array>
#include <chrono>
#include <cmath>
#include <future>
#include <set>
#include <thread>

using testing_support::freshItemId;
using testing_support::newItem;

using namespace engine;
using namespace screen_testing;
namespace note = engine::slideshow_notification;
using Layer = SlideshowPhotoLayers::Layer;

namespace {

// Returns the distance between the two values, not a yes or no: each caller compares it with a
// tolerance of its own, 3 for a blended photo and 24 for the colours of a GIF.
double channelNear(int actual, double expected) { return std::abs(actual - expected); }

// The models, views and windows are kept by the fixture, so the helpers below can hand out
// references and raw pointers. A view is a child of its window and dies with it, which is why
// tests that run several rounds empty the list of views before the list of windows.
class SlideshowViewTest : public ScreenTest {
protected:
    // The wall is null when the view is not showing a collage wall, so tests assert it first. The
    // pointer is good only until the layout or the display mode changes, since either one replaces
    // the wall.
    struct ShownWall {
        SlideshowViewModel& model;
        SlideshowView& view;
        CollageWallView* wall;
    };
    // Two shows of five photos each, of their own so that neither window passes over a photo the
    // other shows, cross-fading for half a second every 3 s.
    std::array<SlideshowViewModel*, 2> startTwoShows()
    {
        const QColor colours[] = {Qt::red, Qt::blue, Qt::green, Qt::yellow, Qt::cyan};
        // With 3 s per photo and a fade of half a second, halfway through the still time between
        // two fades is (3.0 - 0.5) / 2 = 1.25 s, the longest wait that the tests of these shows
        // reckon with.
        SlideshowSettings settings = settingsWith(TransitionStyle::crossFade, 0.5);
        settings.defaultDuration = 3.0;
        std::array<SlideshowViewModel*, 2> shows{};
        // The window's number goes into the file name, so that "0-3.png" and "1-3.png" are two
        // files although they have the same colour.
        for (int window = 0; window < 2; ++window) {
            std::vector<ImageItem> items;
            for (int index = 0; index < 5; ++index)
                items.emplace_back(freshItemId(), solidPhoto(std::to_string(window) + "-" + std::to_string(index) + ".png",
                                                             colours[index], {1920, 1080}));
            shows[std::size_t(window)] = &startSlideshow(items, settings);
        }
        return shows;
    }
    // A slideshow of `count` photos, each of its own colour and of one of `shapes` in turn, shown as
    // a wall of `layout`.
    ShownWall showWall(const std::string& prefix, int count, CollageLayout layout,
                       const std::vector<QSize>& shapes = {{400, 225}})
    {
        std::vector<ImageItem> items;
        // Scaling by 359 / count spreads the hues over the circle and keeps them within the range
        // fromHsv accepts: of 8 photos the second gets 44 and the last 314. The shapes repeat in
        // turn, so with three of them photo 3 has the shape of photo 0 again.
        for (int index = 0; index < count; ++index)
            items.emplace_back(freshItemId(),
                               solidPhoto(prefix + std::to_string(index) + ".png", QColor::fromHsv(index * 359 / count, 200, 200),
                                          shapes[static_cast<std::size_t>(index) % shapes.size()]));
        auto& model = startSlideshow(items, settingsWith(TransitionStyle::none));
        // The window is shown with its photo first and enters the wall afterwards. The layout is
        // chosen before the mode, because a change of layout while a wall is up makes a new wall.
        auto& view = showView(model);
        model.setCollageLayout(layout);
        model.setDisplayMode(SlideshowDisplayMode::collage);
        settle();
        return {model, view, dynamic_cast<CollageWallView*>(view.collageHost())};
    }

    // A small red square in the middle of a black photo shows where the picture went.
    std::filesystem::path markedPhoto()
    {
        // The photo has the size of the screen, so at scale 1 a photo pixel is a screen point. The
        // square covers x 920 to 999 and y 500 to 579: its centre is the screen's centre and its
        // edges lie 40 points from it.
        QImage marked(1920, 1080, QImage::Format_RGB32);
        marked.fill(Qt::black);
        for (int y = 500; y < 580; ++y)
            for (int x = 920; x < 1000; ++x)
                marked.setPixelColor(x, y, Qt::red);
        return media_fixtures::saveImage(marked, folder / "marked.png");
    }

    // The photo alone, played with Ken Burns and shown where its drift ends, with the scale and
    // offset its record gives there.
    struct Drifted {
        SlideshowView& view;
        double scale;
        QSizeF offset;
    };
    Drifted driftedToTheEnd(const std::filesystem::path& photo)
    {
        auto& model = startSlideshow({newItem(photo)}, settingsWith(TransitionStyle::kenBurns, 1.0));
        auto& view = showView(model);
        const auto& record = model.kenBurnsProgressAnimation();
        // An ASSERT cannot be used in a function that returns a value, so a missing record is
        // reported here and the clock is left where it is; the motion returned is then that of the
        // start.
        EXPECT_TRUE(record.has_value());
        if (record)
            time.monotonicClock().moveTo(record->start + platform::toDuration(platform::Seconds(record->duration)));
        // The clock was moved directly, so the layers are asked to take up their motion for the
        // new moment before anything is read from them or grabbed.
        view.photoLayers()->refresh();
        const TransitionMotion motion = model.transitionMotionAt(time.monotonicClock().now());
        return {view, motion.scale(MotionLayer::incoming), motion.offset(MotionLayer::incoming, QSizeF(1920, 1080))};
    }

    // The photo on screen and the one decoded ahead of it, once both have their moving pictures.
    std::pair<SlideshowRegularImageView*, SlideshowRegularImageView*> picturesMadeAhead(SlideshowView& view)
    {
        // A cast gives null where there is no view or where the view is not one of a still photo.
        // The wait ends at once in that case, so that the caller's own assertion reports it
        // instead of a time-out.
        auto* outgoing = dynamic_cast<SlideshowRegularImageView*>(view.photoLayers()->itemView(Layer::primary));
        auto* incoming = dynamic_cast<SlideshowRegularImageView*>(view.photoLayers()->prefetchedView(1));
        testing_support::waitUntil([&] {
            return !outgoing || !incoming || (outgoing->hasLayerPicture() && incoming->hasLayerPicture());
        });
        return {outgoing, incoming};
    }

    // Steps on and lets the transition's progress start (the incoming layer settles first); its record.
    std::optional<AnimationRecord> stepIntoTheFade(SlideshowViewModel& model)
    {
        // The step only sets up the incoming layer. The first settle lets its view take its place,
        // and the 0.05 s lets the delayed start of the progress run, after which the record
        // exists. It is returned by value, so a later step cannot change it under the caller.
        model.next(Advance::manual);
        settle();
        time.advance(0.05);
        settle();
        return model.transitionProgressAnimation();
    }

    // The numbers 1 and 3 in the names leave room for an item named "2-..." between the two
    // photos, which several tests insert at index 1.
    std::vector<ImageItem> redThenBlue()
    {
        // Played in the order of their names.
        return {newItem(solidPhoto("1-red.png", Qt::red, {1920, 1080})),
                newItem(solidPhoto("3-blue.png", Qt::blue, {1920, 1080}))};
    }

    // Red, a looping GIF of green, magenta and yellow of `size` at ten frames a second, then blue,
    // fading into each other, shown; with the GIF's view decoded ahead of its turn, if any.
    struct ShownGif {
        // The GIF's view is null if nothing was decoded ahead for the next place or if that view
        // is of another kind. Callers assert it before they use it.
        SlideshowViewModel& model;
        SlideshowView& view;
        SlideshowGIFView* ahead;
    };
    ShownGif showGifAhead(QSize size)
    {
        // Ten frames a second give each frame 0.1 s, the number behind the tests that advance 0.15
        // s and expect the second frame.
        const auto gif = media_fixtures::makeAnimation(folder.path(), "2-loop.gif", {Qt::green, Qt::magenta, Qt::yellow},
                                                       size, 10);
        auto items = redThenBlue();
        items.insert(items.begin() + 1, newItem(gif, "2-loop.gif", 0, true, AnimationType::gif));
        auto& model = startSlideshow(items, settingsWith(TransitionStyle::crossFade, 1.0));
        auto& view = showView(model);
        return {model, view, dynamic_cast<SlideshowGIFView*>(view.photoLayers()->prefetchedView(1))};
    }
};

// The grabbed pixel proves that both layers are really blended, while the two motions prove that
// each layer takes its opacity from the same record: p for the incoming photo, 1 - p for the
// outgoing one.
TEST_F(SlideshowViewTest, CrossFadeHalfWayShowsBothPhotosAtTheRecordsOpacities)
{
    auto& model = startSlideshow(redThenBlue(), settingsWith(TransitionStyle::crossFade, 1.0));
    auto& view = showView(model);
    const auto record = stepIntoTheFade(model);
    ASSERT_TRUE(record.has_value());
    time.monotonicClock().moveTo(record->start + platform::toDuration(platform::Seconds(record->duration / 2)));
    view.photoLayers()->refresh();
    const double p = record->valueAt(time.monotonicClock().now());
    // The expected colours below are worked out from p, so they would say little if the clock had
    // landed near either end, where one photo hides the other.
    ASSERT_NEAR(p, 0.5, 0.01);

    // At p = 0.5 the red is dimmed twice, first by its own opacity over black and then by the blue
    // on top: 255 x 0.5 x 0.5 is about 64, while the blue comes to about 128. A few steps of
    // rounding are allowed for.
    const QColor pixel = grab(view).pixelColor(960, 540);
    // The outgoing red at 1 - p over black, the incoming blue at p over that.
    EXPECT_LE(channelNear(pixel.red(), 255 * (1 - p) * (1 - p)), 3);
    EXPECT_LE(channelNear(pixel.blue(), 255 * p), 3);
    EXPECT_NEAR(view.photoLayers()->motion(Layer::secondary).opacity, p, 1e-9);
    EXPECT_NEAR(view.photoLayers()->motion(Layer::primary).opacity, 1 - p, 1e-9);
}

TEST_F(SlideshowViewTest, KenBurnsMovesThePictureAsItsRecordSays)
{
    const auto [view, scale, offset] = driftedToTheEnd(markedPhoto());
    // Without a drift of some size the edge checks below would prove nothing: at scale 1 a picture
    // that never moved would pass them too.
    EXPECT_GT(scale, 1.1);
    // The square's centre, scaled about the screen's centre and shifted.
    const QPointF expected(960 + offset.width(), 540 + offset.height());
    const QImage shot = grab(view);
    EXPECT_GT(shot.pixelColor(expected.toPoint()).red(), 200);
    // Its edge moved out by the scale: 40 points from the centre before, 40 x scale after.
    const int inside = static_cast<int>(std::floor(expected.x() + 40 * scale - 3));
    const int outside = static_cast<int>(std::ceil(expected.x() + 40 * scale + 3));
    EXPECT_GT(shot.pixelColor(inside, static_cast<int>(expected.y())).red(), 200);
    EXPECT_LT(shot.pixelColor(outside, static_cast<int>(expected.y())).red(), 60);
}

TEST_F(SlideshowViewTest, APortraitPhotoMovesWithItsEdgesWhereTheRecordPutsThem)
{
    // Fitted to the screen it stands between two bars of nothing, from x = 656 to 1264.
    const auto [view, scale, offset] = driftedToTheEnd(solidPhoto("portrait.png", Qt::blue, {608, 1080}));
    // Scales about the screen's centre and then shifts. With a scale of 1.2 and no shift the left
    // edge goes from 656 to 960 - 304 x 1.2 = 595.2, and the right one as far the other way.
    const auto moved = [&](double x) { return 960 + offset.width() + (x - 960) * scale; };
    const QImage shot = grab(view);
    const int row = static_cast<int>(540 + offset.height());
    for (const double edge : {moved(656), moved(1264)}) {
        // The side of the centre on which the edge lies tells which way leads into the photo: to
        // the right of a left edge, to the left of a right one.
        const bool left = edge < 960;
        EXPECT_GT(shot.pixelColor(static_cast<int>(edge + (left ? 3 : -3)), row).blue(), 200) << edge;
        EXPECT_LT(shot.pixelColor(static_cast<int>(edge + (left ? -3 : 3)), row).blue(), 30) << edge;
    }
}

// The same picture is placed twice by the same motion, once by a plain QPainter and once by the
// view's own drawing, so that only the resampling can differ between the two images.
TEST_F(SlideshowViewTest, AMovingLayerDrawnIntoTheScreensImageLooksAsQtDrawsIt)
{
    host->kiosk = true; // the photo alone, as both programs show it
    const auto [view, scale, offset] = driftedToTheEnd(markedPhoto());
    auto* still = dynamic_cast<SlideshowRegularImageView*>(view.photoLayers()->itemView(Layer::primary));
    ASSERT_NE(still, nullptr);
    const LayerPicture picture = still->layerPicture();
    ASSERT_FALSE(picture.isNull());
    QImage byQt(view.size(), QImage::Format_RGB32);
    byQt.fill(Qt::black);
    {
        // The inner block ends the painter before its image is compared. The transform comes from
        // the layer's current motion rather than from the scale and offset above, so both drawings
        // use the very same placing.
        QPainter painter(&byQt);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(PhotoLayerEffect::transform(view.photoLayers()->motion(Layer::primary), QSizeF(view.size())));
        painter.drawImage(picture.offset, picture.image);
    }
    // A window's buffer is an image in memory: the layer is drawn into it in bands of rows.
    QImage screen(view.size(), QImage::Format_RGB32);
    view.render(&screen);
    // Two resamplers may round a blended pixel differently, so a small difference is let through.
    // The red pixel checked next rules out that both images agree only because both are black.
    EXPECT_LE(media_fixtures::difference(screen, byQt).worst, 4);
    EXPECT_GT(screen.pixelColor((QPointF(960 + offset.width(), 540 + offset.height())).toPoint()).red(), 200);
}

TEST_F(SlideshowViewTest, AMovingPhotoIsPaintedOnceAndAgainOnlyWhenItsPictureChanges)
{
    const auto file = markedPhoto();
    // The filter is kept in the process-wide store, where an earlier choice would still apply. It
    // is set before the photo is shown, so that the first picture is made in full colour, and set
    // back at the end.
    storeImageFilter(ImageFilter::none, platform::KeyValueStore::standard(), platform::NotificationCenter::shared());
    auto& model = startSlideshow({newItem(file)}, settingsWith(TransitionStyle::kenBurns, 1.0));
    auto& view = showView(model);
    const auto& record = model.kenBurnsProgressAnimation();
    ASSERT_TRUE(record.has_value());
    auto* layer = view.photoLayers()->itemView(Layer::primary);
    ASSERT_NE(layer, nullptr);
    auto* effect = dynamic_cast<PhotoLayerEffect*>(layer->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    // How much of the screen the red square covers.
    const auto edge = [&](const QImage& shot) {
        int red = 0;
        for (int y = 0; y < shot.height(); y += 2) {
            const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
            for (int x = 0; x < shot.width(); x += 2)
                red += qRed(line[x]) > 128 && qGreen(line[x]) < 100;
        }
        return red;
    };
    std::vector<int> edges;
    // Three moments of one drift, each grabbed as a frame of its own. A layer painted afresh for
    // each frame would show in the render count afterwards, although the pixels would look the
    // same.
    for (const double at : {0.3, 0.6, 0.9}) {
        time.monotonicClock().moveTo(record->start + platform::toDuration(platform::Seconds(at * record->duration)));
        view.photoLayers()->refresh();
        edges.push_back(edge(grab(view)));
    }
    EXPECT_LT(edges[0], edges[1]);
    EXPECT_LT(edges[1], edges[2]) << "the square grows as the picture drifts";
    auto* still = dynamic_cast<SlideshowRegularImageView*>(layer);
    ASSERT_NE(still, nullptr);
    // The cache key names the contents of an image: it stays the same as long as the same picture
    // serves, and differs once a new one has been made.
    const qint64 picture = still->layerPicture().image.cacheKey();
    EXPECT_EQ(effect->renderCount(), 0) << "one picture of the layer, made ahead, serves every frame";
    EXPECT_EQ(still->layerPicturesMadeOnDemand(), 0);

    storeImageFilter(ImageFilter::blackAndWhite, platform::KeyValueStore::standard(), platform::NotificationCenter::shared());
    settle();
    const QImage filtered = grab(view);
    EXPECT_NE(still->layerPicture().image.cacheKey(), picture);
    // In a grey pixel red and green are equal, so it can never have red above 128 and green below
    // 100 at once, and the count has to fall to nothing.
    EXPECT_EQ(edge(filtered), 0) << "the square is grey now, not red";
    storeImageFilter(ImageFilter::none, platform::KeyValueStore::standard(), platform::NotificationCenter::shared());
}

TEST_F(SlideshowViewTest, ADriftingPhotoStillOnItsWayShowsItsWaitingMarkWithoutPaintingTheLayerForEveryFrame)
{
    // A file not there yet stands for a photo whose decode has not come back.
    auto& model = startSlideshow({newItem(folder / "coming.jpg")}, settingsWith(TransitionStyle::kenBurns, 1.0));
    auto& view = showView(model);
    const auto& record = model.kenBurnsProgressAnimation();
    ASSERT_TRUE(record.has_value());
    auto* still = dynamic_cast<SlideshowRegularImageView*>(view.photoLayers()->itemView(Layer::primary));
    ASSERT_NE(still, nullptr);
    // Confirms that no decoded photo is there; otherwise the frames would show a picture and not
    // the waiting mark.
    ASSERT_TRUE(still->cachedImage().isNull());
    auto* effect = dynamic_cast<PhotoLayerEffect*>(still->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    std::vector<QImage> frames;
    for (const double at : {0.3, 0.9}) {
        time.monotonicClock().moveTo(record->start + platform::toDuration(platform::Seconds(at * record->duration)));
        view.photoLayers()->refresh();
        // A layer at rest needs no picture of itself, so the render count of 0 means something
        // only if the layer is really being moved in both frames.
        ASSERT_FALSE(effect->motion().isIdentity());
        frames.push_back(grab(view));
    }
    EXPECT_EQ(effect->renderCount(), 0) << "the layer is not painted into a picture of itself to be moved";
    // A pixel near the corner lies away from the mark and so gives the colour of the empty layer,
    // against which the pixels within the mark's bounds are compared.
    const QColor background = frames[0].pixelColor(5, 5);
    const QRect mark = progressMarkBounds(QRectF(QPointF(), QSizeF(screenSize)));
    int marked = 0;
    for (int y = mark.top(); y <= mark.bottom(); y += 2) {
        for (int x = mark.left(); x <= mark.right(); x += 2)
            marked += frames[1].pixelColor(x, y) != background;
    }
    EXPECT_GT(marked, 0) << "the waiting mark shows while the photo is on its way";
}

// Each style runs in a window of its own. Two counters have to stay at 0 for both layers: pictures
// made because a frame needed one, and layers painted by their effect.
TEST_F(SlideshowViewTest, TheFirstFrameOfATransitionDrawsBothLayersFromPicturesMadeAhead)
{
    for (const TransitionStyle style : {TransitionStyle::crossFade, TransitionStyle::kenBurns, TransitionStyle::zoom,
                                        TransitionStyle::slide, TransitionStyle::flip}) {
        SCOPED_TRACE(std::string(enumText(style)));
        auto& model = startSlideshow(redThenBlue(), settingsWith(style, 1.0));
        auto& view = showView(model);
        const auto [outgoing, incoming] = picturesMadeAhead(view);
        ASSERT_TRUE(outgoing && outgoing->hasLayerPicture());
        ASSERT_TRUE(incoming && incoming->hasLayerPicture()) << "the photo decoded ahead has its moving picture too";

        model.next(Advance::manual);
        // The view decoded ahead becomes the incoming layer within the step itself, before any
        // event is handled, so there is no moment in which a second view for the same photo could
        // be made.
        ASSERT_EQ(view.photoLayers()->itemView(Layer::secondary), incoming);
        settle();
        // The two frames are taken at about 0.05 s and 0.45 s of a transition that lasts 1 s, so
        // it is still running when the second one is grabbed.
        time.advance(0.05);
        const QImage first = grab(view);
        time.advance(0.4);
        const QImage later = grab(view);
        ASSERT_TRUE(model.isTransitioning());
        for (auto* layer : {outgoing, incoming}) {
            EXPECT_EQ(layer->layerPicturesMadeOnDemand(), 0) << "no frame waits for a layer's picture";
            EXPECT_EQ(dynamic_cast<PhotoLayerEffect*>(layer->graphicsEffect())->renderCount(), 0);
        }
        EXPECT_GT(first.pixelColor(960, 540).red(), 150) << "the outgoing photo is still on screen";
        EXPECT_NE(first, later) << "and the layers move";
        // The list of views holds plain pointers to children of the windows. It is emptied first,
        // so that it never points to views already deleted with their window.
        views.clear();
        windows.clear();
    }
}

// Counts the paint events a widget receives.
class PaintCounter final : public QObject {
public:
    // The counter listens as an event filter, which Qt drops by itself when the counter is
    // destroyed, so it can be a local in a test whose widgets live on.
    explicit PaintCounter(QWidget* watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The comparison adds 1 for a paint event and 0 for any other. Returning false lets the
        // event go on to the widget, so counting changes nothing about what is painted.
        count += event->type() == QEvent::Paint;
        return false;
    }
};

// Renders one frame in the middle of a transition and checks from two sides that a single pass
// wrote it: no widget beneath received a paint event, and no pixel of the prefilled image is left
// at the middle.
TEST_F(SlideshowViewTest, AMovingFrameIsWrittenOnceWithNothingPaintedUnderIt)
{
    host->kiosk = true;
    // Selects the drawing route through the environment before the views are made. The variable
    // belongs to the whole process and is removed again after the loop.
    qputenv("ORVELLA_LAYERS", "cpu");
    for (const TransitionStyle style : {TransitionStyle::kenBurns, TransitionStyle::flip}) {
        SCOPED_TRACE(std::string(enumText(style)));
        auto& model = startSlideshow(redThenBlue(), settingsWith(style, 1.0));
        auto& view = showView(model);
        const auto [outgoing, incoming] = picturesMadeAhead(view);
        ASSERT_TRUE(outgoing && incoming);
        model.next(Advance::manual);
        settle();
        time.advance(0.3);
        settle();
        ASSERT_TRUE(model.isTransitioning());
        // The counts below are about the single pass, so the test stops here if the layers are
        // drawn by another route, for which paint events are to be expected.
        ASSERT_TRUE(view.photoLayers()->isDrawnInOnePass());
        auto* onePass = view.photoLayers()->findChild<CpuLayerView*>();
        ASSERT_NE(onePass, nullptr);
        // The counters are installed only after the last settle, so the paint events of showing
        // and stepping are not in them and what they count comes from the render call below.
        PaintCounter window(&view);
        PaintCounter layers(view.photoLayers());
        PaintCounter below(outgoing);
        PaintCounter above(incoming);
        // The window's buffer is an image in memory, as on screen.
        QImage screen(view.size(), QImage::Format_RGB32);
        // Neither photo nor the background contains green. A pixel the pass left out would keep
        // this colour, and the check for green = 0 at the middle would find it.
        screen.fill(Qt::green);
        view.render(&screen);
        EXPECT_EQ(window.count + layers.count + below.count + above.count, 0)
            << "the background and the layers are drawn by the one pass alone";
        EXPECT_EQ(onePass->framesDrawnByQt(), 0) << "a flip is turned by the processor's resampler too";
        const QColor middle = screen.pixelColor(960, 540);
        EXPECT_EQ(middle.green(), 0);
        if (style == TransitionStyle::kenBurns) {
            EXPECT_GT(middle.red(), 30);
            EXPECT_GT(middle.blue(), 30) << "both photos, faded into each other";
        } else {
            EXPECT_GT(middle.red(), 200) << "the outgoing photo, turning away";
            // A pure red or blue pixel adds up to 255 and the black background to 0, so one sum
            // tells photo from background whichever photo is there. It looks at row 2, close to
            // the top edge, where the slant of a turned photo shows.
            const auto brightness = [&](int x) {
                const QColor corner = screen.pixelColor(x, 2);
                return corner.red() + corner.green() + corner.blue();
            };
            // Columns 2 and 1917 mirror each other across the screen. Taking the darker and the
            // brighter of them leaves open which side turns away from the viewer.
            EXPECT_LT(std::min(brightness(2), brightness(1917)), 10) << "the background beside its far edge";
            EXPECT_GT(std::max(brightness(2), brightness(1917)), 200) << "its near edge reaching past the screen";
        }
        views.clear();
        windows.clear();
    }
    qunsetenv("ORVELLA_LAYERS");
}

// Draws one moment of a transition by both routes and compares them pixel by pixel. The second
// image is put together here from the very pictures and motions the layers hold, so a difference
// can come only from the drawing.
TEST_F(SlideshowViewTest, OnX11TheGraphicsProcessorDrawsMovingLayersAsTheProcessorDoes)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "no X server";
    host->kiosk = true; // the photos alone, as both programs show them
    // Soft gradients and hard-edged squares: a difference in smoothing shows on both.
    QImage pattern(1920, 1080, QImage::Format_RGB32);
    {
        QPainter painter(&pattern);
        QLinearGradient gradient(0, 0, 1920, 1080);
        gradient.setColorAt(0, QColor(230, 120, 40));
        gradient.setColorAt(1, QColor(20, 90, 200));
        painter.fillRect(pattern.rect(), gradient);
        // A chequerboard of squares 24 wide: even rows start at x = 0 and odd rows at x = 24, and
        // each second square is left out so that the gradient shows between them.
        for (int y = 0; y < 1080; y += 24)
            for (int x = (y / 24 % 2) * 24; x < 1920; x += 48)
                painter.fillRect(x, y, 24, 24, QColor(250, 250, 240));
    }
    const std::vector<ImageItem> photos{newItem(media_fixtures::saveImage(pattern, folder / "1-pattern.png")),
                                        newItem(solidPhoto("2-portrait.png", Qt::darkGreen, {608, 1080}))};
    qputenv("ORVELLA_LAYERS", "gpu");
    for (const TransitionStyle style : {TransitionStyle::crossFade, TransitionStyle::kenBurns, TransitionStyle::zoom}) {
        SCOPED_TRACE(std::string(enumText(style)));
        auto& model = startSlideshow(photos, settingsWith(style, 1.0));
        auto& view = showView(model);
        const auto [outgoing, incoming] = picturesMadeAhead(view);
        ASSERT_TRUE(outgoing && outgoing->hasLayerPicture());
        ASSERT_TRUE(incoming && incoming->hasLayerPicture());
        time.advance(2); // the outgoing photo drifts
        model.next(Advance::manual);
        settle();
        time.advance(0.45);
        // A sharper decode may still be on its way; both routes must draw the same picture.
        settle();
        ASSERT_TRUE(model.isTransitioning());
        ASSERT_TRUE(view.photoLayers()->isDrawnOnGpu());
        // Both images need the same 32-bit format, since pixels are copied from one to the other
        // and compared channel by channel below.
        QImage byGpu = grab(view).convertToFormat(QImage::Format_RGB32);

        // The same layers, pictures and motions by the processor's route.
        QImage byCpu(view.size(), QImage::Format_RGB32);
        byCpu.fill(Qt::black);
        std::vector<QRectF> outlines;
        {
            QPainter painter(&byCpu);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // The outgoing photo is drawn first and the incoming one over it. With layers that are
            // partly transparent the order changes the result, so it has to be the order in which
            // the screen stacks them.
            for (const auto& [layer, still] : {std::pair{Layer::primary, outgoing}, std::pair{Layer::secondary, incoming}}) {
                const PhotoLayerEffect::Motion motion = view.photoLayers()->motion(layer);
                const LayerPicture picture = still->layerPicture();
                painter.setOpacity(motion.opacity);
                const QTransform placing = PhotoLayerEffect::transform(motion, QSizeF(view.size()));
                painter.setWorldTransform(placing);
                // The compositor answers whether it drew the layer itself. A refusal ends the
                // test, because an image with a layer missing would then be compared as if it were
                // complete.
                ASSERT_TRUE(LayerCompositor(testing_support::processLayerBands()).draw(painter, picture.image, picture.offset));
                // Keeps where the layer's rectangle ended up on screen; the comparison below needs
                // these edges to find the lines on which the two rasterizers may rightly disagree.
                outlines.push_back(placing.mapRect(QRectF(picture.offset, QSizeF(picture.image.size()))));
            }
        }
        // A layer's edge that passes within Qt's fixed-point step (1/64 px) of a line of pixel
        // centres leaves each rasterizer its own rounding: that line may be in the layer for one
        // and out of it for the other, so it is not compared.
        const auto tiedLine = [](double edge) { return std::abs(edge - std::floor(edge) - 0.5) < 1.0 / 64; };
        // Copies the processor's pixels over the lines that are not to be compared. An edge at
        // 656.495 is 0.005 from a pixel centre, under 1/64 = 0.0156, so column 656 is copied; an
        // edge at 656.3 is 0.2 away and its column stays in the comparison.
        for (const QRectF& outline : outlines) {
            // The outline is rounded outwards and cut to the screen, because a scaled photo
            // reaches past it. This gives only the length of a line; its column or row can still
            // lie outside the image and is tested for that in the loops.
            const QRect spans = outline.toAlignedRect().intersected(byGpu.rect());
            for (const double edge : {outline.left(), outline.right()}) {
                const int column = static_cast<int>(std::floor(edge));
                // The test for a tie stands in the loop's condition, so for an edge without one
                // the loop ends before its first pixel. The same holds for the rows below.
                for (int y = spans.top(); tiedLine(edge) && column >= 0 && column < byGpu.width() && y <= spans.bottom(); ++y)
                    byGpu.setPixel(column, y, byCpu.pixel(column, y));
            }
            for (const double edge : {outline.top(), outline.bottom()}) {
                const int row = static_cast<int>(std::floor(edge));
                for (int x = spans.left(); tiedLine(edge) && row >= 0 && row < byGpu.height() && x <= spans.right(); ++x)
                    byGpu.setPixel(x, row, byCpu.pixel(x, row));
            }
        }
        const auto difference = media_fixtures::difference(byGpu, byCpu);
        EXPECT_LE(difference.worst, 6);
        // On a screen of 1920 x 1080 this allows 2073 pixels, a thousandth of the image, to differ
        // by more than two steps; none may differ by more than six.
        EXPECT_LE(difference.pixelsOverTwo, view.width() * view.height() / 1000);
        EXPECT_GT(byGpu.pixelColor(960, 540).green(), 40) << "the incoming photo shows";
        EXPECT_EQ(outgoing->layerPicturesMadeOnDemand() + incoming->layerPicturesMadeOnDemand(), 0);
        views.clear();
        windows.clear();
    }
    qunsetenv("ORVELLA_LAYERS");
}

// Goes from a photo to a GIF and from the GIF to a photo. After either step there is no second
// layer and no transition, and the new item is the primary layer's view straight away.
TEST_F(SlideshowViewTest, AStepToOrFromAGifShowsTheNewItemAtOnce)
{
    // One green pixel; Qt writes no GIFs.
    const auto gif = folder / "2-loop.gif";
    static const char bytes[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\xFF\x00\x00\x00\x00"
                                "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B";
    // The data contains zero bytes, so its length is given and not found by a search for the end.
    // The 1 taken off is the zero that the compiler adds after a string literal.
    testing_support::writeFile(gif, std::string(bytes, sizeof bytes - 1));
    auto items = redThenBlue();
    items.insert(items.begin() + 1, newItem(gif, "2-loop.gif", 0, true, AnimationType::gif));
    auto& model = startSlideshow(items, settingsWith(TransitionStyle::crossFade, 1.0));
    auto& view = showView(model);

    model.next(Advance::manual);
    settle();
    EXPECT_FALSE(model.isTransitioning());
    EXPECT_EQ(view.photoLayers()->itemView(Layer::secondary), nullptr);
    auto* shown = view.photoLayers()->itemView(Layer::primary);
    ASSERT_NE(dynamic_cast<SlideshowGIFView*>(shown), nullptr);
    EXPECT_EQ(shown->imageItem().url, gif);

    model.next(Advance::manual);
    settle();
    EXPECT_FALSE(model.isTransitioning());
    EXPECT_EQ(view.photoLayers()->itemView(Layer::secondary), nullptr);
    ASSERT_NE(dynamic_cast<SlideshowRegularImageView*>(view.photoLayers()->itemView(Layer::primary)), nullptr);
    // Blue at nearly full strength shows that the photo stands at full opacity; a fade under way
    // would still mix in something of what was there before.
    EXPECT_GT(grab(view).pixelColor(960, 540).blue(), 240);
}

// Looks through the children of the photo layers directly after each step. The item left must not
// turn up in a view of the new item's kind, neither a still photo in a player of frames nor the
// GIF in a view for stills.
TEST_F(SlideshowViewTest, AStepToOrFromAnAnimationMakesNoViewOfAnotherKindForTheItemItLeaves)
{
    // A view made for the item left would decode it again (a camera photo whole, through the
    // frames' reader) beside the other windows' transitions, only to go with the step.
    const auto gif = media_fixtures::makeAnimation(folder.path(), "2-loop.gif", {Qt::green, Qt::magenta}, {160, 90}, 10);
    auto items = redThenBlue();
    items.insert(items.begin() + 1, newItem(gif, "2-loop.gif", 0, true, AnimationType::gif));
    auto& model = startSlideshow(items, settingsWith(TransitionStyle::crossFade, 1.0));
    auto& view = showView(model);
    settle();

    // The search follows the step with no settle between, because a view made for the item left
    // would be gone again once the step is complete.
    model.next(Advance::manual);
    for (const auto* player : view.photoLayers()->findChildren<SlideshowAnimatedItemView*>())
        EXPECT_NE(player->imageItem().url, items[0].url) << "no player of frames for the photo left";
    settle();
    ASSERT_NE(dynamic_cast<SlideshowGIFView*>(view.photoLayers()->itemView(Layer::primary)), nullptr);

    model.next(Advance::manual);
    for (const auto* still : view.photoLayers()->findChildren<SlideshowRegularImageView*>())
        EXPECT_NE(still->imageItem().url, gif) << "no still view for the animation left";
    settle();
    EXPECT_GT(grab(view).pixelColor(960, 540).blue(), 240);
}

TEST_F(SlideshowViewTest, AnAnimationIsDecodedBeforeItsTurnAndMovesTheMomentItShows)
{
    // A step to an animation has no transition to cover its decoding.
    auto [model, view, ahead] = showGifAhead({160, 90});
    ASSERT_NE(ahead, nullptr);
    EXPECT_GT(ahead->player().frameCount(), 1u) << "its frames are decoded ahead";
    EXPECT_FALSE(ahead->isVisible());
    // Ten frame delays pass while the view is hidden. If it played unseen, it would reach the
    // screen somewhere in the middle of its loop.
    time.advance(1.0);
    EXPECT_EQ(ahead->player().currentFrameIndex(), 0u) << "out of sight it waits on its first frame";

    // Nothing is settled between the step and the checks: the view has to be in place, visible and
    // with its first frame ready as soon as next() returns.
    model.next(Advance::manual);
    auto* shown = view.photoLayers()->itemView(Layer::primary);
    ASSERT_EQ(shown, ahead) << "the decoded view is shown, with no decode between the step and its frames";
    EXPECT_TRUE(ahead->isVisible());
    const QColor first = grab(view).pixelColor(960, 540);
    // The first frame is green. Little red is asked for as well, because the yellow frame is just
    // as strong in green and would pass the first check alone.
    EXPECT_GT(first.green(), 200);
    EXPECT_LT(first.red(), 60);
    // One and a half frame delays: far enough for the second frame, not for the third.
    time.advance(0.15);
    EXPECT_EQ(ahead->player().currentFrameIndex(), 1u) << "it moves on its own frame delays from the step";
}

// The sharpness of a vertical split shows the size at which frames were decoded, and the player's
// state shows that the step itself started no new decode.
TEST_F(SlideshowViewTest, AGifDecodedAheadShowsAtItsSizeAndPlaysOnWithoutStartingOver)
{
    // Frames split down the middle: frames decoded smaller than shown blur the split.
    const std::vector<std::pair<QColor, QColor>> halves{
        {Qt::green, Qt::magenta}, {Qt::yellow, Qt::blue}, {Qt::cyan, Qt::red}};
    // The files are numbered from 0, as the pattern "split%d.png" given to ffmpeg expects, and
    // their order is the order of the frames.
    for (std::size_t index = 0; index < halves.size(); ++index)
        media_fixtures::saveImage(media_fixtures::twoToneImage({960, 540}, halves[index].first, halves[index].second),
                                  folder / ("split" + std::to_string(index) + ".png"));
    const auto gif = folder / "2-split.gif";
    // Its own palette, undithered: every half one exact colour.
    media_fixtures::runFfmpeg({"-framerate", "10", "-i", media_fixtures::qpath(folder / "split%d.png"), "-vf",
                               "split[a][b];[a]palettegen[p];[b][p]paletteuse=dither=none", "-loop", "0",
                               media_fixtures::qpath(gif)});
    // The GIF is 960 wide and fills 1920 points, so the split falls at x = 960. The pixels read
    // lie six points to either side of it: sharp halves give their pure colours there, while
    // frames decoded much smaller would mix the two.
    const auto showsSharply = [&](SlideshowView& view, std::size_t frame) {
        const QImage shot = grab(view);
        const auto is = [](QColor pixel, QColor expected) {
            return channelNear(pixel.red(), expected.red()) < 24 && channelNear(pixel.green(), expected.green()) < 24
                && channelNear(pixel.blue(), expected.blue()) < 24;
        };
        return is(shot.pixelColor(954, 540), halves[frame].first) && is(shot.pixelColor(966, 540), halves[frame].second);
    };
    auto items = redThenBlue();
    items.insert(items.begin() + 1, newItem(gif, "2-split.gif", 0, true, AnimationType::gif));
    auto& model = startSlideshow(items, settingsWith(TransitionStyle::crossFade, 1.0));
    auto& view = showView(model);
    ASSERT_NE(dynamic_cast<SlideshowGIFView*>(view.photoLayers()->prefetchedView(1)), nullptr);

    model.next(Advance::manual);
    auto* shown = dynamic_cast<SlideshowGIFView*>(view.photoLayers()->itemView(Layer::primary));
    ASSERT_NE(shown, nullptr);
    // Asked directly after the step, before any event could finish a load, so a decode started by
    // the step would still be seen.
    EXPECT_FALSE(shown->player().isLoading()) << "nothing is decoded again as it shows";
    EXPECT_TRUE(showsSharply(view, 0));
    time.advance(0.15);
    settle();
    EXPECT_EQ(shown->player().currentFrameIndex(), 1u) << "it plays on from the frame it has reached";
    EXPECT_TRUE(showsSharply(view, 1));
}

TEST_F(SlideshowViewTest, AGifOnScreenHasItsFramesMadeAtItsSizeWhileTheComingPhotosDecode)
{
    // The coming photos' one worker spends a second on a camera photo: frames asked of it behind
    // that came too late for the picture's pace, and the painting thread scaled each one itself.
    auto [model, view, ahead] = showGifAhead({480, 270});
    ASSERT_NE(ahead, nullptr);
    ASSERT_GT(ahead->player().frameCount(), 1u);

    // A coming photo's decode holding that worker until the test ends.
    std::promise<void> decoded;
    const std::shared_future<void> decodeEnds = decoded.get_future().share();
    // Puts a task on the queue of the coming photos that does nothing but wait. Until the promise
    // is kept, work placed behind it there cannot run, so frames made meanwhile must have been
    // made elsewhere.
    lookAheadTasks().run([decodeEnds] { decodeEnds.wait(); });
    // Releases the worker on every way out of the test, a failed assertion included; otherwise it
    // would wait for ever. The guard is declared after the promise and so runs before the promise
    // is destroyed.
    const auto endDecode = qScopeGuard([&] {
        decoded.set_value();
        settle();
    });

    model.next(Advance::manual);
    ASSERT_EQ(view.photoLayers()->itemView(Layer::primary), ahead);
    // Real time, not the fixture's clock: the frames are made on other threads, which the
    // hand-driven clock does not move. The limit keeps a failure from turning into an endless
    // loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Each grab paints the GIF, and with that the player learns the size at which it is drawn.
    // Events are handled in between so that results from other threads can arrive.
    while (ahead->player().framesMadeAtDrawnSize() == 0 && std::chrono::steady_clock::now() < deadline) {
        grab(view);
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(ahead->player().framesMadeAtDrawnSize(), 0u) << "its frames are made at the size shown meanwhile";
}

// Reads the window's own buffer frame by frame instead of grabbing the view, because a grab paints
// anew and would hide that the fade had drawn nothing by itself.
TEST_F(SlideshowViewTest, AFadeIntoAVideoIsDrawnAtEveryFrameOfTheFade)
{
    host->kiosk = true; // the photos alone
    const auto video = media_fixtures::makeVideo(folder.path(), "2-video.mp4", {640, 360}, 4, Qt::blue);
    auto& preferences = platform::KeyValueStore::standard();
    for (const VideoPreviewMode mode : {VideoPreviewMode::staticFrame, VideoPreviewMode::animatedLoop}) {
        SCOPED_TRACE(std::string(enumText(mode)));
        // The mode is stored before the view is made, so the video's layer starts out in it. It is
        // a process-wide setting, so the still frame is stored again after the loop.
        storeVideoPreviewMode(mode, preferences, platform::NotificationCenter::shared());
        auto& model = startSlideshow({newItem(solidPhoto("1-red.png", Qt::red, {1920, 1080})),
                                      newItem(video, "2-video.mp4", 0, false, AnimationType::none, std::nullopt,
                                              std::nullopt, MediaType::video)},
                                     settingsWith(TransitionStyle::crossFade, 1.0));
        auto& view = showView(model);
        const auto record = stepIntoTheFade(model);
        ASSERT_TRUE(record.has_value());
        // What the window's buffer holds: what was drawn, not what a paint of it now would draw.
        QWidget& window = *view.window();
        // Handles waiting events first, so that a repaint already asked for reaches the buffer.
        // The cast to QImage is right only for a buffer that is an image in memory, which the
        // check of the device type before it reports on.
        const auto drawnBlue = [&] {
            QCoreApplication::processEvents();
            const QPaintDevice* buffer = window.backingStore()->paintDevice();
            EXPECT_EQ(buffer->devType(), QInternal::Image);
            return static_cast<const QImage*>(buffer)->pixelColor(960, 540).blue();
        };
        // Starts at 0.4 of the fade, where the blue is well on its way but far from complete, so
        // that it can still grow with each of the frames that follow.
        time.monotonicClock().moveTo(record->start + platform::toDuration(platform::Seconds(0.4 * record->duration)));
        int blue = drawnBlue();
        for (int frame = 1; frame <= 6; ++frame) {
            time.advance(1.0 / SlideshowPhotoLayers::framesPerSecond);
            const int now = drawnBlue();
            // The value has to rise from each frame to the next. If a frame was left undrawn, the
            // buffer would still hold the one before it and the two values would be equal.
            EXPECT_GT(now, blue) << "frame " << frame << " of the fade drawn";
            blue = now;
        }
        views.clear();
        windows.clear();
    }
    storeVideoPreviewMode(VideoPreviewMode::staticFrame, preferences, platform::NotificationCenter::shared());
}

TEST_F(SlideshowViewTest, TheNextTwoPhotosAreDecodedBeforeTheirTransitions)
{
    auto items = redThenBlue();
    items.emplace_back(freshItemId(), solidPhoto("4-green.png", Qt::green, {1920, 1080}));
    auto& model = startSlideshow(items, settingsWith(TransitionStyle::crossFade, 1.0));
    auto& view = showView(model);
    // Places are counted from the photo on screen: 1 is the next photo and 2 the one after it.
    auto* next = dynamic_cast<SlideshowRegularImageView*>(view.photoLayers()->prefetchedView(1));
    auto* afterThat = dynamic_cast<SlideshowRegularImageView*>(view.photoLayers()->prefetchedView(2));
    ASSERT_NE(next, nullptr);
    ASSERT_NE(afterThat, nullptr);
    EXPECT_EQ(next->imageItem().url, items[1].url);
    EXPECT_FALSE(next->cachedImage().isNull());
    EXPECT_FALSE(afterThat->cachedImage().isNull());
    EXPECT_FALSE(next->isVisible()) << "a photo decoded ahead stays out of sight";
    EXPECT_FALSE(afterThat->isVisible());
    // The hand-over is checked with no settle after the step: the view of place 1 has become the
    // incoming layer and the view of place 2 has moved up to place 1, both still the same objects.
    model.next(Advance::manual);
    EXPECT_EQ(view.photoLayers()->itemView(Layer::secondary), next) << "the decoded view is used";
    EXPECT_EQ(view.photoLayers()->prefetchedView(1), afterThat) << "and the one after it is already decoding";
}

// A window's views are made before it takes its screen's size: a photo decoded ahead then would
// be decoded at the wrong size, and again once the window shows.
TEST_F(SlideshowViewTest, NothingIsDecodedAheadBeforeTheWindowShows)
{
    auto items = redThenBlue();
    items.emplace_back(freshItemId(), solidPhoto("4-green.png", Qt::green, {1920, 1080}));
    auto& model = startSlideshow(items, settingsWith(TransitionStyle::crossFade, 1.0));
    // The window and the view are put together by hand, because this test needs the time before
    // the window is shown, which showView would already have passed.
    auto window = std::make_unique<QWidget>();
    auto* view = new SlideshowView(model, &routing, collageSettings, testing_support::processViewServices(time.scheduler()),
                                   window.get());
    settle();
    EXPECT_EQ(view->photoLayers()->prefetchedView(1), nullptr);
    EXPECT_EQ(view->photoLayers()->prefetchedView(2), nullptr);

    // The window has its size before it is shown, so the first size the view has on screen is the
    // one the photos ahead must be decoded for.
    window->resize(screenSize);
    view->setGeometry(window->rect());
    window->show();
    settle();
    for (const int ahead : {1, 2}) {
        auto* decoded = dynamic_cast<SlideshowRegularImageView*>(view->photoLayers()->prefetchedView(ahead));
        ASSERT_NE(decoded, nullptr) << "decoded ahead once shown";
        EXPECT_EQ(decoded->cachedImage().size(), QSize(1920, 1080));
        EXPECT_TRUE(decoded->hasLayerPicture());
    }
    // The fixture takes the view and its window over only now. If an assertion ends the test
    // earlier, the local pointer deletes the window and the view goes with it as its child.
    views.push_back(view);
    windows.push_back(std::move(window));
}

// Windows come up one after another, each decoding its first photo: no window decodes a photo
// ahead until every one shows its first, or until halfway to its own next step where one never
// does.
TEST_F(SlideshowViewTest, NoPhotoIsDecodedAheadUntilEveryWindowShowsItsFirst)
{
    // In the second case the wait is half of the still time between two fades, (3.0 - 0.5) / 2 =
    // 1.25 s. It counts from the first window's photo, since the other window never has one to
    // show.
    const struct {
        const char* name;
        bool laterShows; // whether the window that comes up later shows
        double heldFor;  // how long the first window's photos ahead wait
    } cases[] = {
        {"the later window shows its photo", true, 0},
        {"the later window never shows: halfway to the next step", false, (3.0 - 0.5) / 2},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto [shownFirst, shownSecond] = startTwoShows();
        SlideshowViewModel& first = *shownFirst;
        SlideshowViewModel& second = *shownSecond;
        // Both windows are made before either shows, as a program's start-up makes them.
        auto laterWindow = std::make_unique<QWidget>();
        // The second view exists before the first window shows, and that is what makes the first
        // one wait: it knows of a window whose first photo is still to come.
        auto* later = new SlideshowView(second, &routing, collageSettings,
                                        testing_support::processViewServices(time.scheduler()), laterWindow.get());
        SlideshowPhotoLayers& layers = *showView(first).photoLayers();
        auto* shown = dynamic_cast<SlideshowRegularImageView*>(layers.itemView(Layer::primary));
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->pictureHasArrived());
        // The window's own photo has arrived, so nothing in this window is left to wait for; the
        // empty place can only be due to the other one.
        EXPECT_EQ(layers.prefetchedView(1), nullptr) << "waits for the later window's photo";

        if (testCase.laterShows) {
            laterWindow->resize(screenSize);
            later->setGeometry(laterWindow->rect());
            laterWindow->show();
            settle();
        } else {
            constexpr double step = 0.05;
            // Checks from 0.05 s up to 1.20 s that nothing has started; the one step after the
            // loop then brings the wait to 1.25 s. The 1e-9 keeps the rounding of the added steps
            // from letting the loop run once more.
            for (double waited = step; waited < testCase.heldFor - 1e-9; waited += step) {
                time.advance(step);
                settle();
                ASSERT_EQ(layers.prefetchedView(1), nullptr) << "still waiting at " << waited << " s";
            }
            time.advance(step);
            settle();
        }
        for (const int ahead : {1, 2}) {
            auto* decoded = dynamic_cast<SlideshowRegularImageView*>(layers.prefetchedView(ahead));
            ASSERT_NE(decoded, nullptr);
            EXPECT_TRUE(decoded->hasLayerPicture());
        }
        if (testCase.laterShows)
            EXPECT_NE(later->photoLayers()->prefetchedView(2), nullptr);
        else
            EXPECT_EQ(later->photoLayers()->prefetchedView(1), nullptr) << "a window not shown decodes nothing ahead";
        // Handed to the fixture only to be cleared with the rest in the usual order: the views
        // before the windows they belong to, and the routing's list before the models it refers
        // to.
        views.push_back(later);
        windows.push_back(std::move(laterWindow));
        views.clear();
        windows.clear();
        routing.slideshows.clear();
        viewModels.clear();
    }
}

// A window that takes another size (a monitor changed) has its photos decoded ahead again for
// it before their transitions: hidden, their views hear nothing of a new size until shown.
TEST_F(SlideshowViewTest, PhotosDecodedAheadFollowTheWindowToANewSize)
{
    // The photos are larger than both window sizes, so the width of a decoded photo tells which
    // window it was made for: 1920 before the change and 2560 after it.
    std::vector<ImageItem> items;
    for (const auto& [name, colour] : {std::pair{"1.png", Qt::red}, {"2.png", Qt::blue}, {"3.png", Qt::green}})
        items.emplace_back(freshItemId(), solidPhoto(name, colour, {3840, 2160}));
    auto& model = startSlideshow(items, settingsWith(TransitionStyle::kenBurns, 1.0));
    auto& view = showView(model);
    auto* next = dynamic_cast<SlideshowRegularImageView*>(view.photoLayers()->prefetchedView(1));
    ASSERT_NE(next, nullptr);
    ASSERT_EQ(next->cachedImage().width(), 1920) << "decoded for the first size";

    // The window and the view are resized one after the other, as no layout ties them together
    // here; the settle then leaves time for the new decodes.
    windows.back()->resize(2560, 1440);
    view.setGeometry(windows.back()->rect());
    settle();
    for (const int ahead : {1, 2}) {
        auto* decoded = dynamic_cast<SlideshowRegularImageView*>(view.photoLayers()->prefetchedView(ahead));
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(decoded->cachedImage().width(), 2560) << "decoded again, sharper, before its turn";
        EXPECT_TRUE(decoded->hasLayerPicture()) << "its moving picture made for the new size";
    }
    model.next(Advance::manual);
    time.advance(0.05);
    grab(view);
    EXPECT_EQ(next->layerPicturesMadeOnDemand(), 0) << "no frame waits for a picture";
}

// The photo after next is decoded once the transition on screen has ended, so that no decode
// shares the cores with its frames; yet each photo is still decoded and made ready to move before
// its own transition starts, at the shortest interval the show allows too.
TEST_F(SlideshowViewTest, ThePhotoAfterNextWaitsForTheTransitionOnScreenToEnd)
{
    // A transition of at most half the interval makes the photo after next wait: 0.25 of 3.0 and
    // 0.5 of 1.0 do, 0.6 of 1.0 does not, as too little still time would be left for decoding.
    const struct {
        const char* name;
        double interval;
        double transition;
        bool held; // whether the photo after next waits while the transition runs
    } cases[] = {
        {"the programs' transition in a 3 s interval", 3.0, 0.25, true},
        {"the shortest interval, half of it a transition", 1.0, 0.5, true},
        {"a transition over half the interval gives away no time", 1.0, 0.6, false},
    };
    const QColor colours[] = {Qt::red, Qt::blue, Qt::green, Qt::yellow, Qt::cyan};
    std::vector<ImageItem> items;
    for (int index = 0; index < 5; ++index)
        items.emplace_back(freshItemId(), solidPhoto(std::to_string(index) + ".png", colours[index], {1920, 1080}));
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SlideshowSettings settings = settingsWith(TransitionStyle::kenBurns, testCase.transition);
        settings.defaultDuration = testCase.interval;
        // The show steps by its own timer on the hand-driven clock, so the decoding has to keep up
        // with the interval itself and not with steps that a test chooses.
        settings.autoAdvance = true;
        auto& model = startSlideshow(items, settings);
        auto& view = showView(model);
        SlideshowPhotoLayers& layers = *view.photoLayers();
        constexpr double step = 0.05;
        for (int slide = 0; slide < 4; ++slide) {
            SCOPED_TRACE("transition " + std::to_string(slide + 1));
            auto* next = dynamic_cast<SlideshowRegularImageView*>(layers.prefetchedView(1));
            ASSERT_NE(next, nullptr);
            // The index on screen is remembered, because the loop below can notice the automatic
            // step only by the index having changed.
            const int shown = model.currentIndex();
            // Goes on in steps of 0.05 s until the show has moved to another photo. The limit of
            // the interval plus a second ends the test if it never does.
            for (double waited = 0; model.currentIndex() == shown; waited += step) {
                ASSERT_LT(waited, testCase.interval + 1) << "the show steps on its own";
                // Before its transition the next photo is decoded and its moving picture made.
                settle();
                ASSERT_TRUE(next->hasLayerPicture());
                time.advance(step);
            }
            ASSERT_TRUE(model.isTransitioning());
            // The two layers change roles from one step to the next, so the incoming one has to be
            // asked for. The layer called active is the one that holds the new photo.
            const Layer incoming = model.isPrimaryLayerActive() ? Layer::primary : Layer::secondary;
            EXPECT_EQ(layers.itemView(incoming), next) << "the transition starts with the photo decoded ahead";
            EXPECT_EQ(next->layerPicturesMadeOnDemand(), 0);
            settle();
            // Compares two yes-or-no values: the place must be empty exactly in the cases that
            // hold the photo back, and filled in the others.
            EXPECT_EQ(layers.prefetchedView(2) == nullptr, testCase.held);
            while (model.isTransitioning()) {
                time.advance(step);
                settle();
                // The last advance may have ended the transition, and the photo after next is then
                // asked for at once; checking it as before would fail for a show that does the
                // right thing.
                if (model.isTransitioning()) {
                    EXPECT_EQ(layers.prefetchedView(2) == nullptr, testCase.held) << "while the layers move";
                }
            }
            auto* afterNext = dynamic_cast<SlideshowRegularImageView*>(layers.prefetchedView(2));
            ASSERT_NE(afterNext, nullptr) << "asked for as the transition ends";
            EXPECT_TRUE(afterNext->hasLayerPicture());
            EXPECT_FALSE(afterNext->isVisible());
        }
        // A show left running would claim the photos the next one plays.
        views.clear();
        windows.clear();
        routing.slideshows.clear();
        viewModels.clear();
    }
}

// One thread draws the frames of every window, so a photo decoded ahead in one window waits for
// the transitions of all of them; where they leave no moment free, it waits until halfway to its
// own window's next step, and is still ready, moving picture and all, when its turn comes.
TEST_F(SlideshowViewTest, PhotosAfterNextWaitForEveryWindowsTransition)
{
    // In the first case the second window steps at 0.3 s and its fade ends at about 0.8 s, some
    // 0.3 s after the first window's. In the second it steps every 0.4 s with fades of 0.5 s, so
    // it never stands still and the limit of 1.25 s applies.
    const struct {
        const char* name;
        double otherStepsEvery; // the second window steps this often from 0.3 s on
        double heldFor; // how long after the first window's transition its photo after next waits
    } cases[] = {
        {"the other window's one transition ends", 10.0, 0.3},
        {"the other window always moves: halfway to the next step", 0.4, (3.0 - 0.5) / 2},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto [shownFirst, shownSecond] = startTwoShows();
        SlideshowViewModel& first = *shownFirst;
        SlideshowViewModel& second = *shownSecond;
        SlideshowPhotoLayers& layers = *showView(first).photoLayers();
        showView(second);
        // Both windows are at rest here, so the photo after next is there. The step that follows
        // moves it up and leaves its place empty, which is where the wait begins.
        ASSERT_NE(layers.prefetchedView(2), nullptr);

        auto* next = dynamic_cast<SlideshowRegularImageView*>(layers.prefetchedView(1));
        ASSERT_NE(next, nullptr);
        first.next(Advance::manual);
        constexpr double step = 0.05;
        double now = 0;
        // Stays below 0 until the first window has been seen at rest after its step; the wait is
        // counted from that moment.
        double firstSettledAt = -1;
        double otherStepAt = 0.3;
        while (now < 2.5) {
            // The small allowance makes a step due at 0.3 s happen at 0.3 s, even if the sum of
            // the 0.05 s steps falls a hair short of it.
            if (now >= otherStepAt - 1e-9) {
                second.next(Advance::manual);
                otherStepAt += testCase.otherStepsEvery;
            }
            time.advance(step);
            now += step;
            settle();
            if (firstSettledAt < 0 && !first.isTransitioning())
                firstSettledAt = now;
            const bool started = layers.prefetchedView(2) != nullptr;
            if (first.isTransitioning() || second.isTransitioning()) {
                // From this moment on the decode may start although the other window still moves.
                // Before it, any start while a window moves is a failure.
                const bool pastTheLongestWait = firstSettledAt >= 0 && now >= firstSettledAt + testCase.heldFor - 1e-9;
                if (!pastTheLongestWait) {
                    ASSERT_FALSE(started) << "asked for at " << now << " s while a window moves";
                }
            }
            // One more step of the loop is granted, since a start due exactly at the limit may be
            // seen only on the next round. After that the photo must have been asked for, whatever
            // the other window does.
            if (firstSettledAt >= 0 && now >= firstSettledAt + testCase.heldFor + step) {
                ASSERT_TRUE(started) << "still waiting at " << now << " s";
            }
        }
        auto* afterNext = dynamic_cast<SlideshowRegularImageView*>(layers.prefetchedView(2));
        ASSERT_NE(afterNext, nullptr);
        EXPECT_TRUE(afterNext->hasLayerPicture());
        // It is the photo two steps on.
        for (int stepped = 0; stepped < 2; ++stepped) {
            // Each further step waits for the transition before it to end. The first brings up the
            // photo in between, the second the one whose view was remembered.
            while (first.isTransitioning())
                time.advance(step);
            first.next(Advance::manual);
            settle();
        }
        ASSERT_TRUE(first.isTransitioning());
        const Layer incoming = first.isPrimaryLayerActive() ? Layer::primary : Layer::secondary;
        EXPECT_EQ(layers.itemView(incoming), afterNext) << "its transition starts with the photo decoded ahead";
        EXPECT_EQ(afterNext->layerPicturesMadeOnDemand(), 0);
        views.clear();
        windows.clear();
        routing.slideshows.clear();
        viewModels.clear();
    }
}

// Screens that never show a photo together each decode ahead the photos the others leave to
// them, so that every transition on every screen starts with its photo decoded and its moving
// picture made; and no screen starts a decode ahead while any of them moves, where it would take
// the cores from the frames they all share.
TEST_F(SlideshowViewTest, EachScreenDecodesAheadWhatItShowsNextAndNothingWhileAnyMoves)
{
    const struct {
        const char* name;
        int screens;
    } cases[] = {{"one screen", 1}, {"three screens stepping together", 3}};
    // All screens play the same 14 photos, so keeping a photo off two screens at once is up to the
    // shows and does not follow from separate lists as in the tests with two shows.
    std::vector<ImageItem> items;
    for (int index = 0; index < 14; ++index)
        items.emplace_back(freshItemId(),
                           solidPhoto(std::to_string(index) + ".png", QColor::fromHsv(index * 25, 200, 200), {640, 360}));
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SlideshowSettings settings = settingsWith(TransitionStyle::crossFade, 0.5);
        settings.defaultDuration = 3.0;
        std::vector<SlideshowViewModel*> models;
        std::vector<SlideshowPhotoLayers*> layers;
        // The screens start one after another, each on the first photo, and step in that order.
        for (int screen = 0; screen < testCase.screens; ++screen) {
            // The manager is told the new number of slideshows before each start, so that a model
            // already finds the right number when it is made. The step order grows with it, in the
            // order in which the screens came up.
            manager.slideshowCount = screen + 1;
            models.push_back(&startSlideshow(items, settings));
            manager.stepOrder.push_back(models.back());
            layers.push_back(showView(*models.back()).photoLayers());
        }
        const auto anyMoving = [&] {
            return std::any_of(models.begin(), models.end(), [](auto* model) { return model->isTransitioning(); });
        };
        const auto stepAll = [&] {
            // One tick of every screen's timer, in turn.
            for (SlideshowViewModel* model : models)
                model->next(Advance::automatic);
        };
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE("step " + std::to_string(round + 1));
            std::vector<SlideshowRegularImageView*> expected;
            for (SlideshowPhotoLayers* layer : layers) {
                auto* next = dynamic_cast<SlideshowRegularImageView*>(layer->prefetchedView(1));
                ASSERT_NE(next, nullptr);
                EXPECT_TRUE(next->hasLayerPicture());
                expected.push_back(next);
                // Marks every item view that exists before the step. A view made later lacks the
                // property, which then reads as false, so a decode started during the transitions
                // can be told from those already done.
                for (QObject* view : layer->findChildren<SlideshowItemView*>())
                    view->setProperty("madeBeforeTheStep", true);
            }
            stepAll();
            // A set keeps equal ids only once, so it has as many entries as there are screens only
            // if every screen shows a photo of its own.
            std::set<QUuid> shown;
            for (std::size_t screen = 0; screen < models.size(); ++screen) {
                SlideshowViewModel& model = *models[screen];
                ASSERT_TRUE(model.isTransitioning());
                const Layer incoming = model.isPrimaryLayerActive() ? Layer::primary : Layer::secondary;
                EXPECT_EQ(layers[screen]->itemView(incoming), expected[screen])
                    << "screen " << screen << " starts its transition with the photo it decoded ahead";
                EXPECT_EQ(expected[screen]->layerPicturesMadeOnDemand(), 0);
                shown.insert(model.currentItem()->id);
            }
            EXPECT_EQ(shown.size(), models.size()) << "no photo on two screens";
            // Runs until the last screen has come to rest, not just the first, since a decode in
            // one window would disturb the frames of all the others.
            while (anyMoving()) {
                time.advance(0.05);
                settle();
                if (!anyMoving())
                    break; // the photos ahead start now
                for (SlideshowPhotoLayers* layer : layers) {
                    for (const QObject* view : layer->findChildren<SlideshowItemView*>())
                        ASSERT_TRUE(view->property("madeBeforeTheStep").toBool())
                            << "a decode ahead started while a screen moves";
                }
            }
            // With every screen at rest the photos ahead are decoded now; the next round begins by
            // asserting that they and their moving pictures are there.
            settle();
        }
        views.clear();
        windows.clear();
        routing.slideshows.clear();
        manager.stepOrder.clear();
        viewModels.clear();
    }
}

// One thread paints every window, and each paint waits for the X server to have taken the frame
// sent before it: windows that step together draw their frames a third of a frame apart, each
// still at the full rate, so that the server takes one window's frame while the next is drawn.
TEST_F(SlideshowViewTest, WindowsSteppingTogetherDrawTheirFramesAThirdOfAFrameApart)
{
    // The two styles are both covered since they change different things: a fade changes only the
    // opacity, while Ken Burns also moves and scales the picture.
    const struct {
        const char* name;
        TransitionStyle style;
    } cases[] = {{"cross-fade", TransitionStyle::crossFade}, {"Ken Burns", TransitionStyle::kenBurns}};
    std::vector<ImageItem> items;
    for (int index = 0; index < 6; ++index)
        items.emplace_back(freshItemId(),
                           solidPhoto(std::to_string(index) + ".png", QColor::fromHsv(index * 60, 200, 200), {640, 360}));
    constexpr double frame = 1.0 / SlideshowPhotoLayers::framesPerSecond;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SlideshowSettings settings = settingsWith(testCase.style, 0.5);
        settings.defaultDuration = 3.0;
        std::vector<SlideshowViewModel*> models;
        std::vector<SlideshowPhotoLayers*> layers;
        for (int screen = 0; screen < 3; ++screen) {
            manager.slideshowCount = screen + 1;
            models.push_back(&startSlideshow(items, settings));
            manager.stepOrder.push_back(models.back());
            layers.push_back(showView(*models.back()).photoLayers());
        }
        // All three models step at the same moment of the clock, so any distance between their
        // frames has to come from the drawing and not from the steps.
        for (SlideshowViewModel* model : models)
            model->next(Advance::automatic);
        // When each window's moving photo moved, in milliseconds from the step, inside its transition.
        std::vector<std::vector<int>> moved(layers.size());
        std::vector<PhotoLayerEffect::Motion> last(layers.size());
        // The clock goes on by 1 ms at a time and stops at 450 ms, inside the transition of 500
        // ms, so that its end does not appear as an uneven frame.
        for (int millisecond = 1; millisecond <= 450; ++millisecond) {
            time.advance(0.001);
            for (std::size_t screen = 0; screen < layers.size(); ++screen) {
                const Layer incoming = models[screen]->isPrimaryLayerActive() ? Layer::primary : Layer::secondary;
                const PhotoLayerEffect::Motion motion = layers[screen]->motion(incoming);
                // The first 40 ms are passed over while the transition gets under way. The last
                // motion is remembered during them too, so the first comparison made is with the
                // millisecond just before.
                if (millisecond > 40 && motion != last[screen])
                    moved[screen].push_back(millisecond);
                last[screen] = motion;
            }
        }
        for (std::size_t screen = 0; screen < layers.size(); ++screen) {
            SCOPED_TRACE("screen " + std::to_string(screen));
            // Without a fair number of moves the checks of their distances would pass on little or
            // no evidence, for instance in a window that did not draw at all.
            ASSERT_GE(moved[screen].size(), 20u);
            for (std::size_t index = 1; index < moved[screen].size(); ++index) {
                const int apart = moved[screen][index] - moved[screen][index - 1];
                // Moves are seen only at whole milliseconds, so the distance between two of them
                // can be up to 1 ms off the true length of a frame.
                EXPECT_NEAR(apart, frame * 1000, 1) << "at " << moved[screen][index] << " ms";
            }
            for (std::size_t other = 0; other < layers.size(); ++other) {
                if (other == screen)
                    continue;
                // Compares each move of this window with each one of the others. The third of a
                // frame is cut to whole milliseconds, again because the moves are known no more
                // closely than that.
                for (const int at : moved[screen]) {
                    for (const int otherAt : moved[other])
                        ASSERT_GE(std::abs(at - otherAt), int(frame * 1000 / 3)) << "with screen " << other << " at " << at << " ms";
                }
            }
        }
        views.clear();
        windows.clear();
        routing.slideshows.clear();
        manager.stepOrder.clear();
        viewModels.clear();
    }
}

// Shows a white logo on a black photo in each corner and compares both the reported rectangle and
// the pixels with the geometry function, so the drawing cannot stray from what the view says about
// it.
TEST_F(SlideshowViewTest, TheLogoSitsInEachCornerAtTheGeometrysSizeAndMargin)
{
    const auto logoFile = media_fixtures::makeSolidPhoto(folder / "logo.png", {400, 200}, Qt::white);
    const auto dark = newItem(solidPhoto("dark.png", Qt::black));
    for (const OverlayCorner corner :
         {OverlayCorner::topLeft, OverlayCorner::topRight, OverlayCorner::bottomLeft, OverlayCorner::bottomRight}) {
        SCOPED_TRACE(std::string(enumText(corner)));
        BrandOverlaySettings overlay;
        overlay.enabled = true;
        overlay.imagePath = logoFile.string();
        overlay.corner = corner;
        overlay.opacity = 1;
        overlay.sizePercent = 10;
        overlay.marginPercent = 3;
        // The overlay is set before the view is shown, because the view takes its overlay along
        // when it is made.
        chosenOverlay = overlay;
        auto& view = showView(startSlideshow({dark}, settingsWith(TransitionStyle::none)));
        time.advance(1.0); // past the fade-in
        const QRectF expected = BrandOverlayGeometry::frame(overlay, QSizeF(1920, 1080), QSizeF(400, 200));
        EXPECT_EQ(view.logoView()->logoRect(), expected);
        const QImage shot = grab(view);
        EXPECT_GT(shot.pixelColor(expected.center().toPoint()).red(), 240);
        // Reads pixels 3 points outside and 3 points inside two opposite corners. Together they
        // fix the position and the size: a logo that was shifted or scaled would fail at one of
        // the four.
        EXPECT_LT(shot.pixelColor((expected.topLeft() - QPointF(3, 3)).toPoint()).red(), 20);
        EXPECT_LT(shot.pixelColor((expected.bottomRight() + QPointF(3, 3)).toPoint()).red(), 20);
        EXPECT_GT(shot.pixelColor((expected.topLeft() + QPointF(3, 3)).toPoint()).red(), 240);
        EXPECT_GT(shot.pixelColor((expected.bottomRight() - QPointF(3, 3)).toPoint()).red(), 240);
    }
}

// A white logo of 40 x 40 at the overlay's default place and opacity.
BrandOverlaySettings whiteLogo(const std::filesystem::path& file)
{
    // Only the switch and the image are set, so a change of the defaults would change the numbers
    // in the tests that use this: they expect a full opacity of 0.6.
    BrandOverlaySettings overlay;
    overlay.enabled = true;
    overlay.imagePath = media_fixtures::makeSolidPhoto(file, {40, 40}, Qt::white).string();
    return overlay;
}

TEST_F(SlideshowViewTest, TheLogoFadesInFromInvisible)
{
    chosenOverlay = whiteLogo(folder / "fade.png");
    auto& view = showView(startSlideshow({newItem(solidPhoto("a.png", Qt::black))}, settingsWith(TransitionStyle::none)));
    EXPECT_EQ(view.logoView()->currentOpacity(), 0);
    // The easing is symmetric, so at half the time the logo has half of its final opacity, 0.6 / 2
    // = 0.3.
    time.advance(0.5); // half the transition's second, eased
    EXPECT_NEAR(view.logoView()->currentOpacity(), 0.3, 1e-6);
    time.advance(0.5);
    EXPECT_NEAR(view.logoView()->currentOpacity(), 0.6, 1e-9);
}

TEST_F(SlideshowViewTest, TheViewAnimatesOnTheSchedulerItWasHandedNotTheProcesss)
{
    // Declared before the window, and therefore destroyed after it and the view inside it, which
    // goes on using this scheduler until then.
    platform::FakeScheduler own;
    auto& model = startSlideshow({newItem(solidPhoto("a.png", Qt::black))}, settingsWith(TransitionStyle::none));
    QWidget window;
    window.resize(screenSize);
    auto services = testing_support::processViewServices(own);
    services.brandOverlay = whiteLogo(folder / "own.png");
    auto* view = new SlideshowView(model, &routing, collageSettings, std::move(services), &window);
    view->setGeometry(window.rect());
    window.show();
    settle();

    // A whole second would complete the fade if the view listened to the fixture's scheduler, so
    // an opacity of 0 shows that it does not.
    time.advance(1);
    EXPECT_EQ(view->logoView()->currentOpacity(), 0) << "the process's scheduler does not move it";
    own.advance(platform::Seconds(0.5)); // half the transition's second, eased
    EXPECT_NEAR(view->logoView()->currentOpacity(), 0.3, 1e-6);
}

TEST_F(SlideshowViewTest, AddressingRules)
{
    auto& mine = startSlideshow({newItem(solidPhoto("a.png", Qt::red))}, settingsWith(TransitionStyle::none));
    auto& view = showView(mine);
    const QUuid other = QUuid::createUuid();
    // Three answers are expected for each notification: whether this slideshow is meant at all,
    // whether this view is the one that passes the command on to the manager, and whether it
    // concerns this window itself.
    struct Case {
        const char* name;
        ControlScope scope;
        std::optional<QUuid> focused;
        nlohmann::json userInfo;
        bool addressed;
        bool command;
        bool window;
    };
    const auto named = [](const QUuid& id) { return note::addressedTo(id); };
    // Both notifications name the other slideshow. Only the real true reaches every window; the
    // text "yes" is ignored, and the notification then counts as one for the other slideshow
    // alone.
    auto forAll = named(other);
    forAll[note::applyToAllKey] = true;
    auto notABool = named(other);
    notABool[note::applyToAllKey] = "yes";
    // In the linked scope a notification for another slideshow addresses this one too, but does
    // not make it the sender of the command, which would otherwise go out once per view. Without a
    // name every view is addressed and the focused one sends. An id that is no text, such as 5, is
    // treated as if none were given.
    const std::vector<Case> cases = {
        {"mine", ControlScope::focusedOnly, other, named(mine.id()), true, true, true},
        {"another", ControlScope::focusedOnly, mine.id(), named(other), false, false, false},
        {"another, linked scope", ControlScope::all, mine.id(), named(other), true, false, false},
        {"another, mirrored", ControlScope::mirrored, mine.id(), named(other), false, false, false},
        {"for all", ControlScope::focusedOnly, other, forAll, true, false, true},
        {"applyToAll not a Bool", ControlScope::focusedOnly, other, notABool, false, false, false},
        {"none named, I have focus", ControlScope::focusedOnly, mine.id(), nlohmann::json::object(), true, true, true},
        {"none named, another has focus", ControlScope::focusedOnly, other, nlohmann::json::object(), true, false, false},
        {"none named, no focus", ControlScope::focusedOnly, std::nullopt, nlohmann::json(), true, false, false},
        {"id of another type", ControlScope::focusedOnly, mine.id(), {{"slideshowId", 5}}, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        routing.scope = c.scope;
        routing.focused = c.focused;
        EXPECT_EQ(view.isAddressedToThisSlideshow(c.userInfo), c.addressed);
        EXPECT_EQ(view.isCommandForThisSlideshow(c.userInfo), c.command);
        EXPECT_EQ(view.isForThisWindow(c.userInfo), c.window);
    }
}

// Two views listen on the same bus in the linked scope. A command for the manager must arrive
// once, while a change each view makes to its own slideshow must happen in both.
TEST_F(SlideshowViewTest, CommandsReachTheManagerThroughOneViewOnly)
{
    auto& first = startSlideshow({newItem(solidPhoto("a.png", Qt::red))}, settingsWith(TransitionStyle::none));
    auto& second = startSlideshow({newItem(solidPhoto("b.png", Qt::red))}, settingsWith(TransitionStyle::none));
    showView(first);
    showView(second);
    routing.scope = ControlScope::all;
    routing.focused = second.id();
    auto& bus = platform::NotificationCenter::shared();
    // The first notification names a slideshow and is sent on with that id, although the other one
    // has the focus. The second names none and so takes the focused one.
    bus.post(note::nextImage, note::addressedTo(first.id()));
    bus.post(note::playPause);
    EXPECT_EQ(routing.calls, (std::vector<RecordingRouting::Call>{{Command::nextImage, first.id()},
                                                                  {Command::togglePlayPause, second.id()}}));
    // Interval keys act on each addressed view's own slideshow.
    const double before = first.slideDuration();
    // The interval is not passed to the manager. Each addressed view raises its own by 1 s, so
    // both shows change after a single key.
    bus.post(note::increaseInterval, note::addressedTo(second.id()));
    EXPECT_EQ(first.slideDuration(), before + 1);
    EXPECT_EQ(second.slideDuration(), before + 1);
}

TEST_F(SlideshowViewTest, EachRoutedKeyReachesTheManagerAsItsCommandFromTheNamedOrFocusedView)
{
    auto& first = startSlideshow({newItem(solidPhoto("a.png", Qt::red))}, settingsWith(TransitionStyle::none));
    auto& second = startSlideshow({newItem(solidPhoto("b.png", Qt::red))}, settingsWith(TransitionStyle::none));
    showView(first);
    showView(second);
    routing.focused = second.id();
    const std::pair<const char*, Command> keys[] = {
        {note::previousImage, Command::previousImage}, {note::nextImage, Command::nextImage},
        {note::playPause, Command::togglePlayPause},   {note::toggleSortMode, Command::toggleSortMode},
        {note::toggleCrossFade, Command::toggleCrossFade}, {note::zoomIn, Command::zoomIn},
        {note::zoomOut, Command::zoomOut},             {note::resetZoom, Command::resetZoom},
    };
    auto& bus = platform::NotificationCenter::shared();
    // Posts each key twice, first with a name and then without. The one comparison checks the
    // command, the slideshow it is for, the order, and that neither view sent it a second time.
    for (const auto& [name, command] : keys) {
        SCOPED_TRACE(name);
        routing.calls.clear();
        bus.post(name, note::addressedTo(first.id()));
        bus.post(name);
        EXPECT_EQ(routing.calls, (std::vector<RecordingRouting::Call>{{command, first.id()}, {command, second.id()}}));
    }
}

// The filter is one setting for all screens, but in the linked scope all three views are
// addressed. If each of them took the step, one key would move the filter on by three.
TEST_F(SlideshowViewTest, CyclingTheFilterOnThreeScreensStepsItOnce)
{
    std::vector<SlideshowViewModel*> models;
    for (int screen = 0; screen < 3; ++screen) {
        auto& model = startSlideshow({newItem(solidPhoto("s" + std::to_string(screen) + ".png", Qt::red))},
                                     settingsWith(TransitionStyle::none));
        showView(model);
        models.push_back(&model);
    }
    routing.scope = ControlScope::all;
    routing.focused = models[0]->id();
    // Starts from the last filter of the cycle, so the first key also covers the wrap to none and
    // the second the step from none to the first filter.
    storeImageFilter(ImageFilter::vintage, platform::KeyValueStore::standard(), platform::NotificationCenter::shared());
    platform::NotificationCenter::shared().post(note::cycleImageFilter, note::addressedTo(models[1]->id()));
    EXPECT_EQ(storedImageFilter(platform::KeyValueStore::standard()), ImageFilter::none) << "vintage wraps to none, once";
    platform::NotificationCenter::shared().post(note::cycleImageFilter, note::addressedTo(models[2]->id()));
    EXPECT_EQ(storedImageFilter(platform::KeyValueStore::standard()), ImageFilter::blackAndWhite);
    // The announcements are counted too: one per key, not one per screen, each with the filter
    // that was newly stored.
    EXPECT_EQ(routing.announcedFilters, (std::vector<ImageFilter>{ImageFilter::none, ImageFilter::blackAndWhite}));
}

// Covers both answers of the host. If it moves the file, the photo leaves this slideshow only; if
// it declines, the photo stays and playback goes on.
TEST_F(SlideshowViewTest, TrashActsOnTheFocusedScreenOnlyInTheLinkedScope)
{
    auto& first = startSlideshow({newItem(solidPhoto("a.png", Qt::red)), newItem(solidPhoto("b.png", Qt::red))},
                                 settingsWith(TransitionStyle::none));
    auto& second = startSlideshow({newItem(solidPhoto("c.png", Qt::red)), newItem(solidPhoto("d.png", Qt::red))},
                                  settingsWith(TransitionStyle::none));
    showView(first);
    showView(second);
    routing.scope = ControlScope::all;
    routing.focused = first.id();
    // The path is copied before the command, because afterwards another photo is the current one.
    const auto onScreen = first.currentItem()->url;
    platform::NotificationCenter::shared().post(note::moveToTrash, note::addressedTo(first.id()));
    EXPECT_EQ(host->trashed, std::vector<std::filesystem::path>{onScreen});
    EXPECT_EQ(first.images().size(), 1u);
    EXPECT_EQ(second.images().size(), 2u);
    EXPECT_TRUE(first.isPaused()) << "stays paused after the host moved it";

    host->trashAnswer = false;
    // Playing is set explicitly, so that the check below shows playback being taken up again and
    // not merely a state that was there by default.
    second.setPaused(false);
    platform::NotificationCenter::shared().post(note::moveToTrash, note::addressedTo(second.id()));
    EXPECT_EQ(second.images().size(), 2u);
    EXPECT_FALSE(second.isPaused()) << "declined: playback resumes";
}

TEST_F(SlideshowViewTest, EscapeClosesTheViewsOwnWindow)
{
    auto& first = startSlideshow({newItem(solidPhoto("a.png", Qt::red))}, settingsWith(TransitionStyle::none));
    auto& second = startSlideshow({newItem(solidPhoto("b.png", Qt::red))}, settingsWith(TransitionStyle::none));
    showView(first);
    showView(second);
    // The other window is made the active one, so a view that closed whichever window is active
    // would close the wrong one and fail here.
    windows[1]->activateWindow();
    routing.scope = ControlScope::all;
    platform::NotificationCenter::shared().post(note::escapeKey, note::addressedTo(first.id()));
    EXPECT_FALSE(windows[0]->isVisible());
    EXPECT_TRUE(windows[1]->isVisible()) << "the other window stays, whichever is active";
    EXPECT_FALSE(first.isActive());
    EXPECT_TRUE(second.isActive());
}

TEST_F(SlideshowViewTest, ExternalPlayerPausesOnlyWhatPlayedAndResumesOnlyThat)
{
    // The clip's file is never written. The item only needs its path and its type here, since the
    // launcher below merely records what it is asked to open.
    ImageItem clip = newItem(folder / "clip.mp4");
    clip.mediaType = MediaType::video;
    auto& playing = startSlideshow({clip}, settingsWith(TransitionStyle::none));
    auto& paused = startSlideshow({newItem(solidPhoto("b.png", Qt::red))}, settingsWith(TransitionStyle::none));
    auto& view = showView(playing);
    showView(paused);
    routing.scope = ControlScope::all;
    playing.setPaused(false);
    paused.setPaused(true);
    // Finds no player on the system, which leaves the launcher with the default application, and
    // notes the files instead of opening them, so the test starts no program.
    struct OpenedFiles final : ExternalPlayerEnvironment {
        std::optional<std::filesystem::path> findExecutable(const std::string&) const override { return {}; }
        bool isExecutableRegularFile(const std::filesystem::path&) const override { return false; }
        void openWithDefaultApplication(const std::filesystem::path& file) override { opened.push_back(file); }
        void startProcess(const std::filesystem::path&, const std::vector<std::string>&) override {}
        std::vector<std::filesystem::path> opened;
    };
    // Shared, so that the test can read the list of opened files while the launcher holds the same
    // object.
    auto files = std::make_shared<OpenedFiles>();
    ExternalPlayerLauncher launcher(platform::KeyValueStore::standardShared(), testing_support::ProcessSlots::analytics(), files);
    view.setExternalPlayerLauncher(&launcher);
    auto info = note::addressedTo(playing.id());
    info[note::surfaceKey] = "keyboard_O";
    platform::NotificationCenter::shared().post(note::openInExternalPlayer, info);
    EXPECT_TRUE(playing.isPaused());
    EXPECT_TRUE(paused.isPaused());
    EXPECT_TRUE(view.isAwaitingExternalReturn());
    EXPECT_EQ(files->opened, std::vector<std::filesystem::path>{clip.url});

    // Stands for the user coming back to the slideshow from the player. Only the show that the
    // opening paused is resumed, and the view then no longer waits for a return.
    view.applicationDidBecomeActive();
    EXPECT_FALSE(playing.isPaused());
    EXPECT_TRUE(paused.isPaused()) << "a screen paused before stays paused";
    EXPECT_FALSE(view.isAwaitingExternalReturn());
}

// The position is a share of the screen's width. No expected command means that a tap there must
// not step.
struct TapCase {
    const char* name;
    double x;
    std::optional<Command> expected;
};

TEST_F(SlideshowViewTest, TapZones)
{
    auto& model = startSlideshow({newItem(solidPhoto("a.png", Qt::red))}, settingsWith(TransitionStyle::none));
    auto& view = showView(model);
    const std::vector<TapCase> cases = {
        {"left", 0.3, Command::previousImage},   {"at 0.45", 0.45, std::nullopt}, {"middle", 0.5, std::nullopt},
        {"at 0.55", 0.55, std::nullopt},         {"right", 0.8, Command::nextImage},
    };
    // The borders at 0.45 and 0.55 belong to the middle, so a tap exactly on one of them does
    // nothing; only beyond them does it step.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        routing.calls.clear();
        // The movement given here is 6.9 points long in a straight line and still counts as a tap,
        // so the limit of 5 applies to each direction by itself.
        view.handleTapEnded(QPointF(4.9, -4.9), QPointF(c.x * 1920, 500));
        if (c.expected)
            EXPECT_EQ(routing.calls, (std::vector<RecordingRouting::Call>{{*c.expected, model.id()}}));
        else
            EXPECT_TRUE(routing.calls.empty());
        EXPECT_FALSE(view.gestureState().hasNavigated && !c.expected);
        // After half a second the mark left by a step is gone. That also lets the tap of the next
        // case through, which would otherwise be ignored as coming too soon.
        time.advance(0.5);
        EXPECT_FALSE(view.gestureState().hasNavigated);
    }
    routing.calls.clear();
    view.handleTapEnded(QPointF(5, 0), QPointF(100, 500));
    EXPECT_TRUE(routing.calls.empty()) << "a press that moved 5 points is no tap";
}

// The times show from when the wait counts. The taps come at 0, 0.3 and 0.6 s: the third is taken
// although only 0.3 s lie between it and the second, so an ignored tap does not start the wait
// again.
TEST_F(SlideshowViewTest, TapsWaitForTheLastStepAndZoom)
{
    auto& model = startSlideshow({newItem(solidPhoto("a.png", Qt::red))}, settingsWith(TransitionStyle::none));
    auto& view = showView(model);
    view.handleTap({0.8 * 1920, 500}, {1920, 1080});
    time.advance(0.3);
    view.handleTap({0.8 * 1920, 500}, {1920, 1080});
    EXPECT_EQ(routing.calls.size(), 1u) << "the second tap came 0.3 s after the first";
    time.advance(0.3);
    view.handleTap({0.8 * 1920, 500}, {1920, 1080});
    EXPECT_EQ(routing.calls.size(), 2u);

    time.advance(1);
    platform::NotificationCenter::shared().post(note::zoomIn, note::addressedTo(model.id()));
    // The zoom itself has been sent to the manager and recorded. It is removed so that an empty
    // list means that the tap did nothing.
    routing.calls.clear();
    view.handleTap({0.8 * 1920, 500}, {1920, 1080});
    EXPECT_TRUE(routing.calls.empty()) << "within 0.5 s of a zoom";
    platform::NotificationCenter::shared().post(note::resetZoom, note::addressedTo(model.id()));
    routing.calls.clear();
    view.handleTap({0.8 * 1920, 500}, {1920, 1080});
    EXPECT_EQ(routing.calls.size(), 1u) << "a reset at 1.0 lets taps through at once";
}

TEST_F(SlideshowViewTest, KioskModeShowsNoCardsTipsOrPointerHidingAndAClickSteps)
{
    // Set before the view is made, since the view and its pointer controller take the host's
    // answer at that time.
    host->kiosk = true;
    auto& model = startSlideshow({newItem(solidPhoto("a.png", Qt::red)), newItem(solidPhoto("b.png", Qt::blue))},
                                 settingsWith(TransitionStyle::none));
    auto& view = showView(model);
    EXPECT_FALSE(model.showControls());
    EXPECT_FALSE(view.cursorController().isMonitoring());
    platform::NotificationCenter::shared().post(note::secondSlideshowStarted);
    platform::NotificationCenter::shared().post(note::showHelp, note::addressedTo(model.id()));
    // Leaves time for anything shown with a delay; checked directly after the notifications, a tip
    // that was still to come would be missed.
    time.advance(2);
    EXPECT_FALSE(view.showsMultiMonitorTip());
    EXPECT_FALSE(view.showsShortcutCard());
    EXPECT_FALSE(view.isShowingKeyBindings());
    view.handlePointerMoved(true);
    EXPECT_FALSE(model.showControls());
    EXPECT_FALSE(view.cursorController().isMonitoring());

    // The photos take no pointer input; the click reaches the view, which steps forward.
    EXPECT_TRUE(view.photoLayers()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Asks the window which widget lies under the point, as the delivery of a real click would.
    // The answer must be the view and not something lying over it.
    QWidget* target = windows[0]->childAt(QPoint(1700, 500));
    EXPECT_EQ(target, &view);

    {
        // The point at x = 1700 is at 0.89 of the width, in the zone that steps forward. Press and
        // release are at the same place, so they count as a tap.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1700, 500), QPointF(1700, 500), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1700, 500), QPointF(1700, 500), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &press);
        QApplication::sendEvent(&view, &release);
    }
    EXPECT_EQ(routing.calls, (std::vector<RecordingRouting::Call>{{Command::nextImage, model.id()}}));
    EXPECT_FALSE(model.showControls());
}

// The sheet uses the same mark as the context menu to remember that it caused the pause, and only
// a pause so marked is lifted when the sheet goes.
TEST_F(SlideshowViewTest, HelpPausesForItsSheetAndTheSheetResumes)
{
    auto& model = startSlideshow({newItem(solidPhoto("a.png", Qt::red))}, settingsWith(TransitionStyle::none));
    auto& view = showView(model);
    model.setPaused(false);
    platform::NotificationCenter::shared().post(note::showHelp, note::addressedTo(model.id()));
    EXPECT_TRUE(view.isShowingKeyBindings());
    EXPECT_TRUE(model.isPaused());
    EXPECT_TRUE(model.pausedForContextMenu());
    EXPECT_FALSE(view.cursorController().isMonitoring()) << "the pointer stays visible over a sheet";
    // The sheet's closing is completed by the event loop, so events are handled before the state
    // is read.
    view.dismissSheets();
    QApplication::processEvents();
    EXPECT_FALSE(view.isShowingKeyBindings());
    EXPECT_FALSE(model.isPaused());
    EXPECT_FALSE(model.pausedForContextMenu());

    // Opened while paused: dismissing leaves it paused.
    model.setPaused(true);
    platform::NotificationCenter::shared().post(note::showHelp, note::addressedTo(model.id()));
    view.dismissSheets();
    QApplication::processEvents();
    EXPECT_TRUE(model.isPaused());
}

// The second half changes the settings of a running show, so it also covers that the view follows
// a change and does not only read them when it is made.
TEST_F(SlideshowViewTest, BackgroundAndLabelFollowTheSettings)
{
    auto settings = settingsWith(TransitionStyle::none);
    settings.backgroundColor = "darkGray";
    settings.alwaysShowImageInfo = true;
    // The path does not exist, so no picture covers the background. The label can still be
    // checked, as it takes the last folder and the name from the path alone.
    auto& model = startSlideshow({newItem("/nowhere/Mum/IMG_1.jpg")}, settings);
    auto& view = showView(model);
    EXPECT_EQ(grab(view).pixelColor(5, 1075), QColor(0x55, 0x55, 0x55)) << "a third of white";
    ASSERT_TRUE(view.infoLabel()->isVisible());
    EXPECT_EQ(view.infoLabel()->text(), "Mum/IMG_1.jpg");
    EXPECT_FALSE(view.infoLabel()->isAtBottom());

    // The names of colours are matched with their case: "DarkGray" is not "darkGray", and a name
    // that is not known gives black.
    settings.backgroundColor = "DarkGray";
    settings.alwaysShowImageInfo = false;
    model.setSettings(settings);
    EXPECT_EQ(grab(view).pixelColor(5, 1075), QColor(Qt::black));
    EXPECT_FALSE(view.infoLabel()->isVisible());
}

} // namespace

namespace {

// The photo is white, so the dark pill stands out against it and its place can be read from single
// pixels as well as from its rectangle.
TEST_F(SlideshowViewTest, NoticesRiseInAboveTheBottomAndLeaveDownwards)
{
    auto& view = showView(startSlideshow({newItem(solidPhoto("a.png", Qt::white, {1920, 1080}))},
                                         settingsWith(TransitionStyle::none)));
    routing.scope = ControlScope::mirrored;
    routing.scopeMessage = QStringLiteral("Mirror: every screen shows the same photo");
    // The notice appears when the routing announces its message, not when the message is set. At
    // that moment its presence is still 0, and the 0.3 s that follow bring it to 1.
    routing.announce();
    auto* notice = view.scopeNotice();
    EXPECT_EQ(notice->symbol(), "rectangle.on.rectangle");
    EXPECT_EQ(notice->presence(), 0);
    time.advance(0.3);
    EXPECT_EQ(notice->presence(), 1);
    const QRectF pill = notice->pillRect();
    EXPECT_NEAR(pill.bottom(), 1080 - SlideshowNoticeView::bottomDistance, 1e-9);
    EXPECT_NEAR(pill.center().x(), 960, 1);
    const QImage shot = grab(view);
    // One pixel lies 6 points inside the left end of the pill, the other 12 points above its top.
    // The second shows that the darkening ends with the pill.
    EXPECT_LT(shot.pixelColor(QPointF(pill.left() + 6, pill.center().y()).toPoint()).red(), 60) << "a dark pill";
    EXPECT_GT(shot.pixelColor(QPointF(pill.left() + 6, pill.top() - 12).toPoint()).red(), 200);

    routing.scopeMessage.reset();
    routing.announce();
    // Half of the 0.3 s: the notice must be partly there, neither gone at once nor still complete.
    time.advance(0.15);
    EXPECT_GT(notice->presence(), 0);
    EXPECT_LT(notice->presence(), 1);
    time.advance(0.15);
    EXPECT_EQ(notice->presence(), 0);
    EXPECT_FALSE(view.filterNotice()->message().has_value());
}

TEST_F(SlideshowViewTest, LabelTextsAndTagChips)
{
    ImageItem local = newItem("/Photos/Mum/IMG_1.jpg");
    EXPECT_EQ(SlideshowInfoLabel::infoText(local, FileDisplayFormat::folderAndFilename, {}), "Mum/IMG_1.jpg");
    EXPECT_EQ(SlideshowInfoLabel::infoText(local, FileDisplayFormat::fullPath, {}), "/Photos/Mum/IMG_1.jpg");
    // A photo from the cloud has a path in the cache that would mean nothing to a viewer. Even the
    // format with the full path therefore gives the provider and the name in its place.
    ImageItem cloud = newItem("/cache/x", "beach.png");
    cloud.cloudSource = CloudSource{};
    cloud.cloudSource->provider = CloudProviderType::dropbox;
    cloud.cloudSource->imageId = "id-1";
    EXPECT_EQ(SlideshowInfoLabel::infoText(cloud, FileDisplayFormat::fullPath, {}), "Dropbox/beach.png");
    EXPECT_EQ(SlideshowInfoLabel::infoText(cloud, FileDisplayFormat::folderAndFilename, {}), "Dropbox/beach.png");
    EXPECT_EQ(SlideshowInfoLabel::infoText(cloud, FileDisplayFormat::filenameOnly, {}), "beach.png");
    // The names passed in are looked up by the image's id and take precedence over the item's own
    // name.
    EXPECT_EQ(SlideshowInfoLabel::infoText(cloud, FileDisplayFormat::filenameOnly, {{"id-1", "Real.png"}}), "Real.png");
    // Three tags have a chip each and only the rest is counted: 5 tags give "+2", and exactly 3
    // give no text at all.
    EXPECT_EQ(SlideshowInfoLabel::moreTagsText(5), "+2");
    EXPECT_EQ(SlideshowInfoLabel::moreTagsText(3), "");

    // No image is set for this overlay. Being switched on and placed in the top-left corner is
    // enough to make the label move to the bottom.
    BrandOverlaySettings overlay;
    overlay.enabled = true;
    overlay.corner = OverlayCorner::topLeft;
    chosenOverlay = overlay;
    auto settings = settingsWith(TransitionStyle::none);
    settings.alwaysShowImageInfo = true;
    auto& view = showView(startSlideshow({newItem(solidPhoto("a.png", Qt::black))}, settings));
    EXPECT_TRUE(view.infoLabel()->isAtBottom()) << "the logo holds the top-left corner";
}

} // namespace

namespace {

TEST_F(SlideshowViewTest, TheCollageWallTakesThePhotosPlaceAndANewLayoutMakesANewWall)
{
    auto [model, view, wall] = showWall("c", 8, CollageLayout::flow);
    ASSERT_NE(wall, nullptr);
    // While a wall is up there are no photo layers, so code that asks the view for them has to
    // expect null in collage mode.
    EXPECT_EQ(view.photoLayers(), nullptr);
    EXPECT_EQ(wall->geometry(), view.rect());

    // The old wall is replaced, so the pointer taken above must not be used from here on; the host
    // is asked for again.
    model.setCollageLayout(CollageLayout::scatter);
    settle();
    EXPECT_NE(view.collageHost(), nullptr);
    EXPECT_NE(dynamic_cast<CollageWallView*>(view.collageHost()), nullptr);
    EXPECT_TRUE(model.collageWallSnapshot().has_value()) << "the flow wall saved itself as it left";

    routing.calls.clear();
    // The point lies in the zone that steps to the next photo when a single photo is shown, so the
    // empty list is due to the wall.
    view.handleTap({0.8 * 1920, 500}, {1920, 1080});
    EXPECT_TRUE(routing.calls.empty()) << "no stepping by side clicks over a wall";

    model.setDisplayMode(SlideshowDisplayMode::standard);
    settle();
    EXPECT_EQ(view.collageHost(), nullptr);
    EXPECT_NE(view.photoLayers(), nullptr);
}

} // namespace

namespace {

// Enters the wall, leaves it and enters it again, for two layouts. The photos in the slots must be
// the same ones in the same order, although the wall is a new object the second time.
TEST_F(SlideshowViewTest, AWallShowsLaidOutForItsWindowAndComesBackAsItWasLeft)
{
    auto& store = collageSettings;
    // The store outlives this test's walls, so the value found is kept and put back at the end.
    // Scrolling is off here, so that only the layout and the photos are compared.
    const bool infiniteScroll = store.flowInfiniteScroll();
    store.setFlowInfiniteScroll(false);
    for (const CollageLayout layout : {CollageLayout::flow, CollageLayout::collage}) {
        SCOPED_TRACE(static_cast<int>(layout));
        std::vector<ImageItem> items;
        for (int index = 0; index < 60; ++index)
            items.emplace_back(freshItemId(),
                               solidPhoto("r" + std::to_string(index) + ".png", QColor::fromHsv(index * 6, 200, 200)));
        auto& model = startSlideshow(items, settingsWith(TransitionStyle::none));
        // The programs start the slideshow in a window already shown, then enter the wall.
        auto& view = showView(model);
        std::vector<int> reportedColumns;
        // The connection belongs to this object and ends with it, at the end of each round. It is
        // declared after the list it fills, so it is gone before the list is.
        QObject listener;
        QObject::connect(&model, &SlideshowViewModel::changed, &listener, [&](SlideshowViewModel::Field field) {
            if (field == SlideshowViewModel::Field::collageFlowColumns)
                reportedColumns.push_back(model.collageFlowColumns());
        });
        model.setCollageLayout(layout);
        model.setDisplayMode(SlideshowDisplayMode::collage);
        settle();
        auto* wall = dynamic_cast<CollageWallView*>(view.collageHost());
        ASSERT_NE(wall, nullptr);
        // A copy, because the wall it comes from is destroyed when the mode changes below.
        const std::vector<ImageItem> shown = wall->wall().slotItems();
        ASSERT_FALSE(shown.empty());
        if (layout == CollageLayout::flow) {
            // 1920 wide: five columns of 40 tiles, never a layout for a smaller window first.
            EXPECT_EQ(reportedColumns, std::vector<int>{5});
            EXPECT_EQ(wall->wall().arrangementAs<engine::CollageFlowArrangement>().seededColumns(), 5);
            EXPECT_EQ(shown.size(), 40U);
        }

        model.setDisplayMode(SlideshowDisplayMode::standard);
        settle();
        model.setDisplayMode(SlideshowDisplayMode::collage);
        settle();
        wall = dynamic_cast<CollageWallView*>(view.collageHost());
        ASSERT_NE(wall, nullptr);
        EXPECT_EQ(wall->wall().slotItems(), shown);
    }
    store.setFlowInfiniteScroll(infiniteScroll);
}

// Adds to the test above what a scrolling wall has to bring back as well: which slots make up each
// line, the learned shapes of the photos, and the movement itself.
TEST_F(SlideshowViewTest, AScrollingFlowWallComesBackAsItWasLeftAndScrollsOn)
{
    auto& store = collageSettings;
    const bool infiniteScroll = store.flowInfiniteScroll();
    store.setFlowInfiniteScroll(true);
    store.setFlowScrollPaused(false);
    // Photos of three shapes, so the tiles' lengths depend on what the wall learned of them.
    auto [model, view, wall] = showWall("f", 60, CollageLayout::flow, {{400, 225}, {225, 400}, {300, 300}});
    ASSERT_NE(wall, nullptr);
    // A tile learns the shape of its photo when the picture arrives, and grabbing the wall paints
    // it and so asks for the pictures. Comparing before none is pending would compare walls that
    // are still changing.
    ASSERT_TRUE(testing_support::waitUntil([&] {
        wall->grab();
        return wall->pendingPictures() == 0;
    }));
    ASSERT_TRUE(wall->wall().isScrolling());
    const std::vector<ImageItem> shown = wall->wall().slotItems();
    const auto aspects = wall->wall().arrangementAs<engine::CollageFlowArrangement>().aspects();
    const int columns = wall->wall().arrangementAs<engine::CollageFlowArrangement>().seededColumns();
    ASSERT_EQ(columns, 5);
    ASSERT_GE(aspects.size(), shown.size()) << "every tile learned its photo's shape";
    // The slots of each line are noted one line at a time, since the same photos spread over the
    // lines in another way would still give an equal list of slots.
    std::vector<std::vector<int>> lines;
    for (int line = 0; line < columns; ++line)
        lines.push_back(wall->wall().arrangementAs<engine::CollageFlowArrangement>().slotsOfLine(line, columns));
    time.advance(1);
    // Only the size of the offset matters here, as a line may run in either direction.
    const double scrolled = wall->wall().arrangementAs<engine::CollageFlowArrangement>().scrollOffset(wall->wall().now());
    ASSERT_GT(std::abs(scrolled), 0);

    model.setDisplayMode(SlideshowDisplayMode::standard);
    settle();
    model.setDisplayMode(SlideshowDisplayMode::collage);
    settle();
    wall = dynamic_cast<CollageWallView*>(view.collageHost());
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->wall().slotItems(), shown);
    EXPECT_EQ(wall->wall().arrangementAs<engine::CollageFlowArrangement>().seededColumns(), columns);
    for (int line = 0; line < columns; ++line)
        EXPECT_EQ(wall->wall().arrangementAs<engine::CollageFlowArrangement>().slotsOfLine(line, columns), lines[static_cast<std::size_t>(line)]) << "line " << line;
    EXPECT_EQ(wall->wall().arrangementAs<engine::CollageFlowArrangement>().aspects(), aspects) << "the tiles keep their lengths";
    EXPECT_TRUE(wall->wall().isScrolling()) << "and the lines move on";
    // The offset is read right after the return and again a second later. It need not go on from
    // the old value; it only has to change.
    const double restarted = wall->wall().arrangementAs<engine::CollageFlowArrangement>().scrollOffset(wall->wall().now());
    time.advance(1);
    EXPECT_NE(wall->wall().arrangementAs<engine::CollageFlowArrangement>().scrollOffset(wall->wall().now()), restarted);
    store.setFlowInfiniteScroll(infiniteScroll);
}

TEST_F(SlideshowViewTest, PointerMovesOverAWallHoldItsScrollOnlyAsOftenAsTheViewAllows)
{
    auto& store = collageSettings;
    store.setPointerPausePreset("Brief"); // 0.5 s
    store.setFlowInfiniteScroll(true);
    store.setFlowScrollPaused(false);
    auto* wall = showWall("m", 12, CollageLayout::flow).wall;
    ASSERT_NE(wall, nullptr);
    ASSERT_TRUE(wall->wall().isScrolling());

    // Moves at 0, 0.1 and 0.15 s: only the first counts, so the scroll runs again at 0.5 s.
    for (int step = 0; step < 3; ++step) {
        // Each move is 40 points further on, so that it is a real change of place. The wall gets
        // it directly, together with its global position.
        const QPointF at(400 + 40 * step, 300);
        QMouseEvent move(QEvent::MouseMove, at, wall->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(wall, &move);
        EXPECT_FALSE(wall->wall().isScrolling());
        time.advance(step == 0 ? 0.1 : 0.05);
    }
    // The loop ended at 0.2 s, so the clock now stands at 0.6 s. That is past the 0.5 s counted
    // from the first move but short of 0.65 s, when a hold counted from the move at 0.15 s would
    // end.
    time.advance(0.4); // 0.55 s
    EXPECT_TRUE(wall->wall().isScrolling());
    store.setPointerPausePreset("Never");
}

TEST_F(SlideshowViewTest, ATileOpensTheHostsContextMenuForItsPhotoOutsideKioskMode)
{
    // Gives the host a menu that closes by itself, so that sending the request returns instead of
    // waiting for a choice.
    host->makeMenu = closingMenu;
    auto [model, view, wall] = showWall("x", 8, CollageLayout::collage);
    ASSERT_NE(wall, nullptr);
    // Works out the tiles from the wall's own state and time, so the point sent is the centre of
    // the first tile as it stands at this moment. That tile shows the photo in slot 0.
    const auto layout = engine::layoutCollageWall(wall->wall(), wall->size(), wall->wall().now());
    ASSERT_FALSE(layout.tiles.empty());
    const QPoint centre = layout.tiles[0].rect.center().toPoint();
    // Copied before the photo is removed, because the slot holds another photo afterwards and its
    // id is needed for the comparison.
    const ImageItem shown = wall->wall().slotItems()[0];
    QContextMenuEvent request(QContextMenuEvent::Mouse, centre, wall->mapToGlobal(centre));
    QApplication::sendEvent(wall, &request);
    ASSERT_EQ(host->menuItems.size(), 1U);
    EXPECT_EQ(host->menuItems[0].id, shown.id);

    // The menu's remove takes the photo out of the slideshow, and so off the wall.
    ASSERT_TRUE(host->removeFromMenu);
    host->removeFromMenu();
    settle();
    EXPECT_EQ(model.images().size(), 7U);
    for (const ImageItem& item : wall->wall().slotItems())
        EXPECT_NE(item.id, shown.id);

    // A wall takes the host's answer as its window opened with it.
    host->kiosk = true;
    auto [kioskModel, kioskView, kioskWall] = showWall("k", 8, CollageLayout::collage);
    ASSERT_NE(kioskWall, nullptr);
    const auto kioskLayout = engine::layoutCollageWall(kioskWall->wall(), kioskWall->size(), kioskWall->wall().now());
    ASSERT_FALSE(kioskLayout.tiles.empty());
    const QPoint kioskCentre = kioskLayout.tiles[0].rect.center().toPoint();
    QContextMenuEvent kioskRequest(QContextMenuEvent::Mouse, kioskCentre, kioskWall->mapToGlobal(kioskCentre));
    QApplication::sendEvent(kioskWall, &kioskRequest);
    EXPECT_EQ(host->menuItems.size(), 1U) << "no menu in kiosk mode";
    // The same request goes to the first wall once more while the host already answers with kiosk
    // mode. The count rises to 2, so this wall has kept the answer from its opening.
    QApplication::sendEvent(wall, &request);
    EXPECT_EQ(host->menuItems.size(), 2U) << "the wall opened outside kiosk mode keeps its menus";
}

// Files that open but do not decode: broken bytes, a JPEG cut short, a video without a frame.
std::vector<ImageItem> brokenFiles(const testing_support::TempDir& folder)
{
    // The three files fail in different ways. An eighth of a JPEG still begins like a proper one
    // and is only found to be broken while it is decoded. A second call writes the same files
    // again, so callers compare by path.
    testing_support::writeFile(folder / "corrupt.jpg", "these bytes are no picture");
    const QByteArray jpeg = media_fixtures::encoded(media_fixtures::quadrantImage({640, 480}), "JPEG");
    media_fixtures::writeBytes(folder / "truncated.jpg", jpeg.left(jpeg.size() / 8));
    testing_support::writeFile(folder / "empty.mp4", "");
    return {newItem(folder / "corrupt.jpg"), newItem(folder / "truncated.jpg"),
            newItem(folder / "empty.mp4", std::string(), 0, false, AnimationType::none, std::nullopt, std::nullopt, MediaType::video)};
}

// Files found to be undecodable are remembered for the whole process and left out of later runs.
// The record is cleared before and after each test, so that no test finds files already sorted out
// by another.
class BrokenFilesTest : public SlideshowViewTest {
protected:
    BrokenFilesTest() { testing_support::processUndecodable().clear(); }
    ~BrokenFilesTest() override { testing_support::processUndecodable().clear(); }
};

// Steps from a good photo onto a broken file, once for each kind of file and with each answer of
// the host. The kiosk drops the file from its run and goes on to the blue photo, while another
// host stays on it.
TEST_F(BrokenFilesTest, AKioskShowsTheNextPhotoInPlaceOfAFileThatDoesNotDecode)
{
    for (const ImageItem& broken : brokenFiles(folder)) {
        SCOPED_TRACE(broken.url.filename().string());
        for (const bool kiosk : {true, false}) {
            SCOPED_TRACE(kiosk ? "kiosk" : "not kiosk");
            // The kiosk's run has just recorded the file. Without clearing the record, the run
            // that follows would leave the file out from the start and never step onto it.
            testing_support::processUndecodable().clear();
            host->kiosk = kiosk;
            // In file order: the red photo, the broken file, the blue photo.
            const std::vector<ImageItem> items{newItem(solidPhoto("a-red.png", Qt::red)), broken,
                                               newItem(solidPhoto("z-blue.png", Qt::blue))};
            auto& model = startSlideshow(items, settingsWith(TransitionStyle::none));
            auto& view = showView(model);
            model.next(Advance::manual);
            settle();
            const QColor middle = grab(view).pixelColor(screenSize.width() / 2, screenSize.height() / 2);
            if (kiosk) {
                EXPECT_EQ(model.images().size(), 2U);
                ASSERT_NE(model.currentItem(), nullptr);
                EXPECT_EQ(model.currentItem()->url.filename(), "z-blue.png");
                EXPECT_TRUE(media_fixtures::near(middle, Qt::blue)) << middle.name().toStdString();
            } else {
                // Another host keeps the file in its run and shows what it can of it.
                EXPECT_EQ(model.images().size(), 3U);
                ASSERT_NE(model.currentItem(), nullptr);
                EXPECT_EQ(model.currentItem()->url, broken.url);
                EXPECT_FALSE(media_fixtures::near(middle, Qt::blue));
            }
        }
    }
}

TEST_F(BrokenFilesTest, AKioskWallNeverShowsAFileThatDoesNotDecode)
{
    host->kiosk = true;
    std::vector<ImageItem> items = brokenFiles(folder);
    for (int index = 0; index < 3; ++index)
        items.emplace_back(freshItemId(),
                           solidPhoto("w" + std::to_string(index) + ".png", QColor::fromHsv(index * 60, 200, 200)));
    auto& model = startSlideshow(items, settingsWith(TransitionStyle::none));
    auto& view = showView(model);
    // The mosaic shows its six photos at once, the broken ones among them.
    model.setCollageLayout(CollageLayout::collage);
    // Entering the wall makes it decode all its photos at once. The broken ones are found then,
    // and of the six photos three remain in the model.
    model.setDisplayMode(SlideshowDisplayMode::collage);
    settle();
    auto* wall = dynamic_cast<CollageWallView*>(view.collageHost());
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(model.images().size(), 3U);
    // Calling the helper again writes the same files and gives their paths. Each one must be in
    // the process's record and in none of the wall's slots.
    for (const ImageItem& broken : brokenFiles(folder)) {
        EXPECT_TRUE(testing_support::processUndecodable().contains(broken.url)) << broken.url;
        for (const ImageItem& shown : wall->wall().slotItems())
            EXPECT_NE(shown.url, broken.url);
    }

    // A later run, in another style, leaves them out from the start.
    auto& again = startSlideshow(items, settingsWith(TransitionStyle::none));
    EXPECT_EQ(again.images().size(), 3U);
}

} // namespace

namespace {

TEST_F(SlideshowViewTest, PointerMovementOverAWallHoldsItsScrollAtMostEveryPointTwoSeconds)
{
    auto& store = collageSettings;
    store.setPointerPausePreset("Brief");
    auto& model = startSlideshow({newItem(solidPhoto("a.png", Qt::black))}, settingsWith(TransitionStyle::none));
    auto& view = showView(model);
    model.setDisplayMode(SlideshowDisplayMode::collage);
    std::vector<platform::MonotonicTime> marks;
    for (int step = 0; step < 4; ++step) {
        // The moves come at 0, 0.1, 0.2 and 0.3 s. Only a move more than 0.2 s after the last one
        // that counted is taken, so the one at exactly 0.2 s is passed over and the next mark is
        // at 0.3 s.
        view.handlePointerMoved(true);
        // Notes the time only when it has changed, so the list has one entry for each move that
        // counted and not one for each move made.
        if (view.collageInteractionAt() && (marks.empty() || marks.back() != *view.collageInteractionAt()))
            marks.push_back(*view.collageInteractionAt());
        time.advance(0.1);
    }
    ASSERT_EQ(marks.size(), 2u) << "at 0 and at 0.3 s";
    EXPECT_NEAR(platform::Seconds(marks[1] - marks[0]).count(), 0.3, 1e-6);
    EXPECT_TRUE(model.showControls());
    // The last move was at 0.3 s and the clock stands at 0.4 s, which is within the 0.2 s asked
    // about. The monitor is told of each move, whether or not it held the scroll.
    EXPECT_TRUE(testing_support::processInputMonitor().hadGenuineMouseMove(0.2, time.monotonicClock().now()));

    store.setPointerPausePreset("Never");
    const auto before = view.collageInteractionAt();
    // A full second is far more than the 0.2 s between two marks, so the time stays unchanged only
    // because of the setting "Never".
    time.advance(1);
    view.handlePointerMoved(true);
    EXPECT_EQ(view.collageInteractionAt(), before);
}

} // namespace
