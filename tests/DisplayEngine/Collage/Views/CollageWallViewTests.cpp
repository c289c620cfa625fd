#include "DisplayEngine/Collage/CollageFlowArrangement.h"
#include "DisplayEngine/Collage/CollageWallFixture.h"

#include "DisplayEngine/Collage/CollageHeartbeats.h"
#include "DisplayEngine/Collage/CollageWallLayout.h"
#include "DisplayEngine/Collage/Views/CollageImageLoader.h"
#include "DisplayEngine/Collage/Views/CollageWallView.h"
#include "DisplayEngine/Collage/Views/CollageWallsShown.h"
#include "support/ProcessSlots.h"
#include "DisplayEngine/Core/TagManager.h"
#include "DisplayEngine/Core/UndecodableMedia.h"
#include "DisplayEngine/MediaViews/AnimatedImageView.h"
#include "DisplayEngine/MediaViews/MediaTasks.h"
#include "support/BusyQtThreads.h"
#include "support/MediaFixtures.h"
#include "support/ProcessPosters.h"
#include "support/RecordingHostShell.h"
#include "Platform/Tasks.h"
#include "support/ProcessTags.h"
#include "support/ProcessUndecodable.h"
#include "support/TestItemIds.h"

#include <QApplication>
#include <QBackingStore>
#include <QPaintEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <QWidget>

#include <gtest/gtest.h>
#include <qpa/qplatformbackingstore.h>


#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>

using testing_support::freshItemId;
using testing_support::newItem;

using namespace collage_testing;
using engine::CollageImageLoader;
using engine::CollageWallView;
using engine::VideoPreviewFrameExtractor;

namespace {

// A photo whose outer 6 pixels are red around a green middle, so a crop shows as missing red.
std::string framedPhoto(const testing_support::TempDir& folder, const std::string& name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QPainter(&image).fillRect(QRect(6, 6, size.width() - 12, size.height() - 12), Qt::green);
    return media_fixtures::saveImage(image, folder / name, "PNG").string();
}

std::vector<ImageItem> framedPool(const testing_support::TempDir& folder, const std::string& prefix, int count,
                                  QSize size)
{
    std::vector<ImageItem> pool;
    for (int index = 0; index < count; ++index)
        pool.emplace_back(freshItemId(), framedPhoto(folder, prefix + std::to_string(index) + ".png", size));
    return pool;
}

// The heartbeats the walls of this program keep apart, and the walls that wait for each other,
// its own rather than the process's.
engine::CollageHeartbeats& testHeartbeats()
{
    static auto* heartbeats = new engine::CollageHeartbeats;
    return *heartbeats;
}

engine::CollageWallsShown& testWallsShown()
{
    static auto* walls = new engine::CollageWallsShown;
    return *walls;
}

// What a wall of these tests is handed: the process's stores and the engine's host, its pointer taken.
CollageWallView::Services servicesWith(CollageImageLoader& loader)
{
    return {loader,
            testing_support::processTags(),
            testing_support::processUndecodable(),
            platform::NotificationCenter::shared(),
            platform::KeyValueStore::standardShared(),
            testing_support::ProcessSlots::hostShell(),
            CollageWallView::PointerInput::taken,
            testHeartbeats(),
            testWallsShown(),
            engine::systemUniformRandom(),
            qApp};
}

int largestDifference(const QImage& one, const QImage& other);

bool reddish(QColor colour) { return colour.red() > 160 && colour.green() < 110; }
bool greenish(QColor colour) { return colour.green() > 160 && colour.red() < 110; }

// An animated WebP of 200x100 frames (or of the size given): red for 0.2 s, then blue for 0.2 s,
// over and over.
std::filesystem::path redThenBlueAnimation(const testing_support::TempDir& folder, QSize size = {200, 100})
{
    QImage red(size, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage blue(size, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    const auto file = folder / ("wave" + std::to_string(size.width()) + ".webp");
    testing_support::writeFile(file, media_fixtures::animatedWebp({{red, 200}, {blue, 200}}).toStdString());
    return file;
}

void settle(CollageImageLoader& loader, CollageWallView& view)
{
    for (int round = 0; round < 4; ++round) {
        view.grab();
        loader.waitForIdle();
    }
}

// The set-up most tests share: a wall of `layout` over `pool` with a loader of its own, shown at
// `size` with its pictures in.
struct ShownWall {
    ShownWall(WallFixture& fixture, CollageLayout layout, std::vector<ImageItem> pool, QSize size)
        : view(fixture.make(layout, std::move(pool)), servicesWith(loader))
    {
        view.resize(size);
        view.show();
        settle(loader, view);
    }
    CollageImageLoader loader{testing_support::processPosters()};
    CollageWallView view;
};

TEST(CollageWallView, PhotoWallTilesShowEachPhotoWholeOnceItsAspectIsKnown)
{
    testing_support::TempDir folder;
    WallFixture fixture;
    fixture.store.setFlowInfiniteScroll(false);
    std::vector<ImageItem> pool;
    const QSize sizes[] = {{300, 200}, {200, 300}, {320, 180}, {240, 240}};
    for (int index = 0; index < 12; ++index)
        pool.emplace_back(freshItemId(), framedPhoto(folder, "p" + std::to_string(index) + ".png", sizes[index % 4]));
    ShownWall shown(fixture, CollageLayout::flow, pool, {800, 600});
    auto& [loader, view] = shown;
    ASSERT_EQ(view.pendingPictures(), 0u);
    fixture.time.advance(1); // past the tiles' growth to their photos' lengths

    const QImage shot = view.grab().toImage();
    const auto layout = engine::layoutCollageWall(view.wall(), view.size(), view.wall().now());
    int checked = 0;
    for (const auto& tile : layout.tiles) {
        const QRect r = tile.rect.toAlignedRect().intersected(QRect(QPoint(0, 0), shot.size()).adjusted(0, 0, -1, -1));
        if (tile.rect.bottom() > shot.height() - 2)
            continue; // runs past the wall's edge
        const QPoint edges[] = {{r.center().x(), r.top() + 2}, {r.center().x(), r.bottom() - 2},
                                {r.left() + 2, r.center().y()}, {r.right() - 2, r.center().y()}};
        for (const QPoint point : edges)
            EXPECT_TRUE(reddish(shot.pixelColor(point))) << "tile " << tile.slot << " at " << point.x() << "," << point.y();
        EXPECT_TRUE(greenish(shot.pixelColor(r.center())));
        ++checked;
    }
    EXPECT_GE(checked, 3);
}

TEST(CollageWallView, AScrollingWallHasEveryPictureBeforeItScrollsInAndAsksAgainAfterBeingHidden)
{
    testing_support::TempDir folder;
    WallFixture fixture;
    CollageImageLoader loader(testing_support::processPosters(), 1);
    CollageWallView view(fixture.make(CollageLayout::flow, framedPool(folder, "s", 30, {400, 300})), servicesWith(loader));
    view.resize(800, 600);
    view.show();
    view.grab();
    view.hide(); // before the pictures came: what was on its way is dropped
    view.show();
    settle(loader, view);
    EXPECT_EQ(view.pendingPictures(), 0u);

    const auto layout = engine::layoutCollageWall(view.wall(), view.size(), view.wall().now());
    ASSERT_FALSE(layout.lines.empty());
    std::size_t offScreen = 0;
    for (const auto& line : layout.lines) {
        for (const auto& tile : line.tiles) {
            const ImageItem& item = view.wall().slotItems()[static_cast<std::size_t>(tile.slot)];
            const QSize box(qRound(tile.rect.width() * view.devicePixelRatioF()), 0);
            EXPECT_TRUE(loader.cached(item, box)) << "tile " << tile.slot;
            offScreen += tile.rect.translated(line.frame.topLeft()).top() - line.phase >= line.frame.bottom() ? 1 : 0;
        }
    }
    EXPECT_GT(offScreen, 0u); // the wall holds tiles below its window, and has them ready
}

// A flow frame fills only the gaps between its tiles: each tile covers its own pixels, also while
// it fades to a new photo, slides by fractions of a pixel or shows a photo with transparency.
TEST(CollageWallView, AFlowFrameLeavesNoPixelUnpaintedAndItsGapsBlack)
{
    testing_support::TempDir folder;
    auto pool = framedPool(folder, "f", 16, {300, 200});
    QImage seeThrough(200, 300, QImage::Format_ARGB32);
    seeThrough.fill(Qt::transparent);
    QPainter(&seeThrough).fillRect(QRect(80, 130, 40, 40), Qt::green);
    for (int index = 0; index < 4; ++index)
        pool.emplace_back(freshItemId(),
                          media_fixtures::saveImage(seeThrough, folder / ("clear" + std::to_string(index) + ".png"), "PNG"));
    const QColor unpainted(255, 0, 255);
    for (const bool scrolling : {false, true}) {
        SCOPED_TRACE(scrolling ? "scrolling lines" : "standing lines");
        WallFixture fixture;
        fixture.store.setFlowInfiniteScroll(scrolling);
        fixture.store.setImageChangeInterval(1);
        fixture.store.setFlowAutoCycleTiles(true);
        ShownWall shown(fixture, CollageLayout::flow, pool, {900, 700});
        auto& [loader, view] = shown;
        int changes = 0;
        for (int frame = 0; frame < 60; ++frame) {
            const auto before = view.wall().slotItems();
            SCOPED_TRACE("frame " + std::to_string(frame));
            fixture.time.advance(0.1);
            loader.waitForIdle();
            QImage shot(view.size(), QImage::Format_RGB32);
            shot.fill(unpainted);
            view.render(&shot, QPoint(), QRegion(), QWidget::RenderFlags());
            int holes = 0;
            for (int y = 0; y < shot.height(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
                holes += static_cast<int>(std::count(line, line + shot.width(), unpainted.rgb()));
            }
            ASSERT_EQ(holes, 0);
            const QColor gap = shot.pixelColor(1, shot.height() / 2); // left of the first line
            ASSERT_EQ(gap, QColor(Qt::black));
            changes += view.wall().slotItems() != before ? 1 : 0;
        }
        EXPECT_GT(changes, 1) << "tiles faded to new photos while the test looked";
    }
}

TEST(CollageWallView, MemoryTableCardsAreFramedInWhiteAndTheWallClipsWhatOverhangs)
{
    testing_support::TempDir folder;
    WallFixture fixture;
    const std::vector<ImageItem> pool{newItem(framedPhoto(folder, "card.png", {100, 100}))};
    CollageImageLoader loader(testing_support::processPosters());
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::blue);
    parent.setPalette(palette);
    parent.resize(500, 500);
    // A card at the very edge with no turn and scale 1.
    fixture.random->script = {0.84, 0.82, 0, 1};
    auto* view = new CollageWallView(fixture.make(CollageLayout::scatter, pool), servicesWith(loader), &parent);
    view->setGeometry(50, 50, 400, 400);
    parent.show();
    fixture.time.advance(1); // the card has landed
    settle(loader, *view);

    const QImage shot = parent.grab().toImage();
    const auto layout = engine::layoutCollageWall(view->wall(), view->size(), view->wall().now());
    ASSERT_EQ(layout.tiles.size(), 1u);
    const QRectF card = layout.tiles[0].rect.translated(50, 50);
    EXPECT_NEAR(card.width(), 400 * 0.34 + 20, 1e-9);
    EXPECT_NEAR(card.center().x(), 50 + 400 * 0.84, 1e-9);
    const QPointF inside = card.center();
    EXPECT_TRUE(greenish(shot.pixelColor(inside.toPoint())));
    // The white margin, then the photo's red edge.
    EXPECT_EQ(shot.pixelColor(QPoint(int(inside.x()), int(card.top() + 5))), QColor(Qt::white));
    EXPECT_TRUE(reddish(shot.pixelColor(QPoint(int(inside.x()), int(card.top() + 12)))));
    // The card runs past the wall's corner; nothing of it lands outside the wall.
    ASSERT_GT(card.right(), 455);
    EXPECT_EQ(shot.pixelColor(QPoint(452, int(inside.y()))), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(QPoint(int(inside.x()), 460)), QColor(Qt::blue));
}

TEST(CollageWallView, AMemoryTableCardCastsABlurredShadowEightPointsDown)
{
    testing_support::TempDir folder;
    QImage white(120, 120, QImage::Format_RGB32);
    white.fill(Qt::white);
    const std::vector<ImageItem> pool{newItem(media_fixtures::saveImage(white, folder / "white.png", "PNG").string())};
    WallFixture fixture;
    // A large card unturned below the middle, then a small one unturned above it, so that the
    // small card's shadow falls on the large card's white photo below and beside it (the next
    // card's size is drawn as a card is dealt).
    fixture.random->script = {0.5, 0.6, 0, 1.15, 0.85};
    for (int candidate = 0; candidate < 20; ++candidate)
        fixture.random->script.insert(fixture.random->script.end(), {0.5, 0.3});
    fixture.random->script.insert(fixture.random->script.end(), {0});
    CollageImageLoader loader(testing_support::processPosters());
    CollageWallView view(fixture.make(CollageLayout::scatter, pool), servicesWith(loader));
    view.resize(600, 400);
    view.show();
    fixture.time.advance(1);
    view.wall().advance(true);
    fixture.time.advance(1);
    settle(loader, view);
    const auto layout = engine::layoutCollageWall(view.wall(), view.size(), view.wall().now());
    ASSERT_EQ(layout.tiles.size(), 2u);
    const QRectF upper = layout.tiles[1].rect;
    const QImage shot = view.grab().toImage();

    // Black at 0.45, blurred over a radius of 14 (two deviations of the blur), 8 down and 0 across:
    // at the shadow's own edge the white under it is darkened by half the opacity.
    const auto lightness = [](double insideEdge) {
        return 255 * (1 - 0.45 * 0.5 * std::erfc(-insideEdge / (7 * std::sqrt(2.0))));
    };
    struct Sample {
        const char* name;
        QPointF point;
        double insideEdge; // how far inside the shadow's edge the point lies
    };
    const double middle = upper.center().y();
    const Sample samples[] = {
        {"just under the card", {upper.center().x(), upper.bottom() + 1}, 7},
        {"the shadow's lower edge, 8 down", {upper.center().x(), upper.bottom() + 8}, 0},
        {"half the radius past it", {upper.center().x(), upper.bottom() + 15}, -7},
        {"a radius past it, gone", {upper.center().x(), upper.bottom() + 22}, -14},
        {"beside the right edge, not moved across", {upper.right() + 2, middle + 40}, -2},
        {"beside the left edge, not moved across", {upper.left() - 2, middle + 40}, -2},
        {"half the radius right", {upper.right() + 7, middle + 40}, -7},
        {"half the radius left", {upper.left() - 7, middle + 40}, -7},
    };
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.name);
        const QColor seen = shot.pixelColor(QPoint(int(std::floor(sample.point.x())), int(std::floor(sample.point.y()))));
        EXPECT_NEAR(seen.red(), lightness(sample.insideEdge), 8);
        EXPECT_EQ(seen.red(), seen.blue()) << "black, not a colour";
    }
}

TEST(CollageWallView, AMemoryTableKeepsItsLandedCardsInOnePictureAndADropDrawsOnlyTheNewCard)
{
    testing_support::TempDir folder;
    WallFixture fixture;
    ShownWall shown(fixture, CollageLayout::scatter, framedPool(folder, "t", 6, {120, 90}), {600, 400});
    auto& [loader, view] = shown;
    view.wall().setPaused(true); // the test deals every card itself
    fixture.time.advance(1); // the first card has landed
    view.grab();
    const auto& table = view.tableCanvas();
    ASSERT_EQ(view.wall().drops().size(), 1u);
    EXPECT_EQ(table.cardsDrawn(), 1);
    for (int card = 2; card <= 4; ++card) {
        view.wall().advance(true);
        settle(loader, view); // frames while it falls draw it over the picture
        const int before = table.cardsDrawn();
        EXPECT_EQ(table.cardsDrawn(), card - 1) << "a falling card is not in the picture";
        fixture.time.advance(1);
        const QImage landed = view.grab().toImage();
        EXPECT_EQ(table.cardsDrawn(), before + 1) << "the card that landed, and no other";
        EXPECT_EQ(landed.convertToFormat(QImage::Format_RGB32), table.image()) << "a frame at rest is the picture";
    }
    const QImage builtCardByCard = table.image();

    // Another size draws the picture again from the bottom card up; back at the first size it is
    // the picture that was built card by card.
    view.resize(601, 400);
    view.grab();
    view.resize(600, 400);
    const int before = table.cardsDrawn();
    view.grab();
    EXPECT_EQ(table.cardsDrawn(), before + 4);
    EXPECT_EQ(table.image(), builtCardByCard);

    // A lower card raised to the top: the picture is drawn again, with that card last.
    const QUuid lowest = view.wall().drops().front().id;
    view.wall().raiseDrop(lowest);
    fixture.time.advance(1);
    const int beforeRaise = table.cardsDrawn();
    view.grab();
    EXPECT_EQ(table.cardsDrawn(), beforeRaise + 4);
    EXPECT_EQ(view.wall().drops().back().id, lowest);
}

// The first frame of a new table, as when the Photo Wall gives way to it, neither makes nor fills
// the picture of the whole wall: at 4K that held the painting thread for a tenth of a second on a
// busy computer. The ground shows until the picture comes from a worker, then the cards.
TEST(CollageWallView, ANewMemoryTableShowsItsGroundWhileItsPictureIsMadeOnAWorker)
{
    testing_support::TempDir folder;
    WallFixture fixture;
    CollageImageLoader loader(testing_support::processPosters());
    CollageWallView view(fixture.make(CollageLayout::scatter, framedPool(folder, "g", 4, {120, 90})),
                         servicesWith(loader));
    view.resize(600, 400);
    view.show();
    view.wall().setPaused(true); // the card dealt as it came, and no other
    const QImage first = view.grab().toImage();
    EXPECT_TRUE(view.tableCanvas().image().isNull()) << "the picture is not made by the first frame";
    for (const QPoint at : {QPoint(0, 0), QPoint(300, 200), QPoint(599, 399)})
        EXPECT_EQ(first.pixelColor(at), QColor(Qt::black));

    settle(loader, view);
    fixture.time.advance(1); // the first card has landed
    const QImage landed = view.grab().toImage();
    const auto& table = view.tableCanvas();
    ASSERT_FALSE(table.image().isNull());
    EXPECT_EQ(table.picturesMadeOnPaintingThread(), 0);
    ASSERT_EQ(view.wall().drops().size(), 1u);
    EXPECT_EQ(table.cards().size(), 1u) << "the landed card lies in the picture";
    EXPECT_EQ(landed.convertToFormat(QImage::Format_RGB32), table.image()) << "a frame at rest is the picture";
}

TEST(CollageWallView, AMemoryTableMakesItsNextCardWhileItRestsSoTheCardFallsWithItsPhotoAndNothingIsMadeAsItFalls)
{
    testing_support::TempDir folder;
    WallFixture fixture;
    ShownWall shown(fixture, CollageLayout::scatter, framedPool(folder, "n", 6, {120, 90}), {600, 400});
    auto& [loader, view] = shown;
    view.wall().setPaused(true); // the test deals every card itself
    // The first card's, drawn as the wall came: there was no table to rest.
    const std::size_t madeOnPaintingThread = view.cardFacesMadeOnPaintingThread();
    // Past the sixth card, whose deal empties the deck and shuffles it anew.
    for (int card = 2; card <= 8; ++card) {
        SCOPED_TRACE(card);
        fixture.time.advance(1); // the last card has landed: the table rests
        settle(loader, view);
        const std::optional<engine::CollageComingCard> coming = view.wall().comingNext();
        ASSERT_TRUE(coming.has_value());
        const int decoded = loader.decodesStarted();
        const std::size_t faces = view.cardFacesMade();
        const std::size_t turns = view.cardTurnsMade();
        const std::size_t freshTurns = view.cardTurnsIntoFreshMemory();

        view.wall().advance(true);
        ASSERT_EQ(view.wall().drops().back().item.id, coming->item.id);
        for (int frame = 0; frame < 4; ++frame) {
            view.grab();
            EXPECT_EQ(view.pendingPictures(), 0u) << "its photo was there as it was dealt";
            fixture.time.advance(0.1);
        }
        EXPECT_EQ(loader.decodesStarted(), decoded) << "no decode while a card falls";
        EXPECT_EQ(view.cardFacesMade(), faces) << "its face was made while the table rested";
        EXPECT_EQ(view.cardFacesMadeOnPaintingThread(), madeOnPaintingThread)
            << "made on a worker: the thread that paints every monitor's frames made it in 100 ms at 4K";
        fixture.time.advance(0.1);
        const QImage landed = view.grab().toImage();
        const QRectF place = engine::placeCollageCard(view.wall().drops().back(), card - 1, view.size()).rect;
        EXPECT_TRUE(greenish(landed.pixelColor(place.center().toPoint()))) << "the card shows its photo";
        EXPECT_EQ(view.cardTurnsMade(), turns + 1) << "turned once as it began to fall: scaled as it fell, laid in as it landed";
        EXPECT_EQ(view.cardTurnsIntoFreshMemory(), freshTurns) << "turned into memory touched while the table rested";
    }
    // The cards laid in as they landed are what the whole picture drawn again shows.
    const QImage laidIn = view.tableCanvas().image();
    const int drawn = view.tableCanvas().cardsDrawn();
    view.resize(601, 400);
    view.grab();
    view.resize(600, 400);
    view.grab();
    ASSERT_GE(view.tableCanvas().cardsDrawn(), drawn + 16) << "drawn again twice, each card turned as it is drawn";
    EXPECT_LE(largestDifference(laidIn, view.tableCanvas().image()), 2);
}

TEST(CollageWallView, AMemoryTableCardDealtBeforeItsFaceIsMadeLandsOnceItComesAndIsNeverShownAsAnEmptyPrint)
{
    // The face is made on the pictures' workers, held here until the test lets them go.
    struct Case {
        const char* name;
        double faceComesAfter; // seconds after the deal; none: the face is lost on its way
    };
    for (const Case& c : {Case{"the face comes", 0.5}, Case{"the face never comes", -1}}) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir folder;
        WallFixture fixture;
        platform::FakeTaskQueue workers;
        CollageImageLoader loader(testing_support::processPosters(), workers);
        CollageWallView view(fixture.make(CollageLayout::scatter, framedPool(folder, "h", 6, {120, 90})),
                             servicesWith(loader));
        view.resize(600, 400);
        view.show();
        view.wall().setPaused(true); // the test deals every card itself
        settle(loader, view);
        fixture.time.advance(1);
        settle(loader, view);
        view.wall().advance(true); // the second card, whose face was made while the table rested
        fixture.time.advance(1);
        view.grab(); // it has landed: the table rests and asks for the next card's photo
        QCoreApplication::processEvents();
        const std::size_t faces = view.cardFacesMade();
        while (view.pendingPictures() > 0 && workers.finishNext()) {
        }
        ASSERT_EQ(view.pendingPictures(), 0u) << "the next card's photo has come";
        ASSERT_GT(workers.pendingCount(), 0u) << "its face is on its way";
        ASSERT_EQ(view.cardFacesMade(), faces);

        const QImage before = view.grab().toImage();
        view.wall().advance(true);
        const QRectF place = engine::placeCollageCard(view.wall().drops().back(), 2, view.size()).rect;
        const double waited = c.faceComesAfter > 0 ? c.faceComesAfter : 1.1;
        for (double at = 0; at < waited - 0.05; at += 0.1) {
            EXPECT_EQ(largestDifference(view.grab().toImage(), before), 0)
                << "nothing of the card shows while its face is made, " << at << " s after the deal";
            fixture.time.advance(0.1);
        }
        if (c.faceComesAfter > 0)
            workers.finishAll();
        // From the moment it comes (or is no longer waited for) the card falls as any card does.
        fixture.time.advance(0.05);
        view.grab();
        EXPECT_EQ(view.cardsDrawnLastFrame(), 1u) << "it falls";
        EXPECT_EQ(view.tableCanvas().cards().size(), 2u) << "it has not landed yet";
        fixture.time.advance(0.5);
        const QImage landed = view.grab().toImage();
        EXPECT_EQ(view.tableCanvas().cards().size(), 3u);
        EXPECT_TRUE(greenish(landed.pixelColor(place.center().toPoint()))) << "it shows its photo";
        EXPECT_EQ(view.cardFacesMade(), faces + 1) << "one face, whether it came or was made at last";
        workers.finishAll(); // a face that comes too late is let go: the card does not land again
        EXPECT_EQ(largestDifference(view.grab().toImage(), landed), 0);
    }
}

TEST(CollageWallView, ATableMakesItsNextCardOnlyOnceNoOtherWallIsInTheMiddleOfAChange)
{
    // Every wall's frames are drawn by one thread: a table that made its next card while another
    // monitor's card falls would hold that card's next frame back.
    testing_support::TempDir folder;
    WallFixture fixture;
    ShownWall resting(fixture, CollageLayout::scatter, framedPool(folder, "a", 6, {120, 90}), {600, 400});
    ShownWall falling(fixture, CollageLayout::scatter, framedPool(folder, "b", 6, {120, 90}), {600, 400});
    resting.view.wall().setPaused(true);
    falling.view.wall().setPaused(true);
    fixture.time.advance(1);
    // The resting table deals a card, which lands; it asks for its next one as its next frame goes.
    resting.view.wall().advance(true);
    fixture.time.advance(1);
    settle(resting.loader, resting.view);
    const std::size_t faces = resting.view.cardFacesMade();
    ASSERT_TRUE(resting.view.wall().comingNext());

    // It already has its next card's photo; another card now falls on the other table.
    resting.view.wall().advance(true);
    fixture.time.advance(1);
    falling.view.wall().advance(true);
    settle(resting.loader, resting.view);
    testing_support::waitUntil([] { return false; }, std::chrono::milliseconds(100)); // its wait comes round a few times
    EXPECT_EQ(resting.view.cardFacesMade(), faces) << "its next card waits";

    fixture.time.advance(0.5); // the other card has landed
    EXPECT_TRUE(testing_support::waitUntil([&] { return resting.view.cardFacesMade() == faces + 1; },
                                           std::chrono::milliseconds(2000)))
        << "made once the other table rests";
}

TEST(CollageWallView, AMemoryTableCardFallsAtSixtyFramesASecondWhileTheOtherWallsChangeAtThirty)
{
    // A card falls and settles across much of the screen, where 30 frames a second step visibly;
    // a tile's cross-fade keeps the flow scroll's 30.
    struct Case {
        const char* name;
        CollageLayout layout;
        int interval;
    };
    for (const Case& c : {Case{"Memory Table", CollageLayout::scatter, 16}, Case{"Photo Wall", CollageLayout::collage, 33},
                          Case{"lines", CollageLayout::flow, 33}}) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir folder;
        WallFixture fixture;
        ShownWall shown(fixture, c.layout, framedPool(folder, "r", 8, {120, 90}), {600, 400});
        auto& view = shown.view;
        view.wall().setPaused(true);
        fixture.time.advance(5);
        view.grab();
        view.wall().advance(false);
        ASSERT_TRUE(view.isFrameTimerRunning());
        EXPECT_EQ(view.frameTimerInterval(), c.interval);
    }
}

// The paints of walls, each in a window of its own, in the order they came; each moves the walls'
// clock on a little, so that every frame the clock asks for differs from the last.
class PaintOrder : public QObject {
public:
    PaintOrder(std::vector<CollageWallView*> views, testing_support::FakeTime& time) : m_views(std::move(views)), m_time(time)
    {
        for (CollageWallView* view : m_views)
            view->installEventFilter(this);
    }
    ~PaintOrder() override
    {
        for (CollageWallView* view : m_views)
            view->removeEventFilter(this);
    }
    std::vector<std::size_t> paints; // the index of the view that painted

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        const auto view = std::find(m_views.begin(), m_views.end(), watched);
        if (view != m_views.end()) {
            paints.push_back(static_cast<std::size_t>(view - m_views.begin()));
            m_time.advance(0.005);
        }
        return false;
    }

private:
    std::vector<CollageWallView*> m_views;
    testing_support::FakeTime& m_time;
};

// Walls of every style with frames to draw: the Photo Wall's tiles and the Memory Table's cards
// in the middle of a change, lines that scroll on their own.
struct FramesCase {
    const char* name;
    CollageLayout layout;
    bool scrolls;
};
const FramesCase wallsWithFrames[] = {{"Memory Table", CollageLayout::scatter, false},
                                      {"Photo Wall", CollageLayout::collage, false},
                                      {"scrolling lines", CollageLayout::flow, true}};

// Runs `test`, for every style, with walls of `sizes` in windows of their own, their pictures in
// and their frame clocks running, started in the order given; what a wall drew before its clock
// ran has been drawn.
void withWallsOfEveryStyleRunningFrames(
    const std::vector<QSize>& sizes,
    const std::function<void(WallFixture&, const std::vector<std::unique_ptr<ShownWall>>&)>& test)
{
    testing_support::TempDir folder;
    const auto pool = framedPool(folder, "f", 8, {120, 90});
    for (const FramesCase& c : wallsWithFrames) {
        SCOPED_TRACE(c.name);
        WallFixture fixture;
        fixture.store.setFlowInfiniteScroll(c.scrolls);
        // Lines slide on whole pixels: fast enough to slide one in the little time a tick of the
        // tests takes, so that every tick draws.
        fixture.store.setFlowScrollSpeed(72);
        std::vector<std::unique_ptr<ShownWall>> walls;
        for (const QSize size : sizes) {
            walls.push_back(std::make_unique<ShownWall>(fixture, c.layout, pool, size));
            // No change of its own while the test looks; lines scroll only while the wall runs.
            walls.back()->view.wall().setPaused(!c.scrolls);
        }
        fixture.time.advance(5);
        for (auto& wall : walls)
            wall->view.grab();
        for (auto& wall : walls) {
            if (!c.scrolls)
                wall->view.wall().advance(false);
            ASSERT_TRUE(wall->view.isFrameTimerRunning());
        }
        fixture.time.advance(0.01);
        QCoreApplication::sendPostedEvents();
        test(fixture, walls);
    }
}

TEST(CollageWallView, WallsShownTogetherDrawTheirFramesAtOneTickTheSmallestFirst)
{
    // Each window's painting waits for the X server to have copied every frame sent before it: in
    // one order every tick, the smallest first, no monitor's frame waits for a 4K copy one tick
    // and not the next. Started smallest, largest, middle: clocks of their own ticked in that order.
    withWallsOfEveryStyleRunningFrames({{300, 200}, {900, 600}, {600, 400}}, [](WallFixture& fixture, const auto& walls) {
        PaintOrder order({&walls[0]->view, &walls[2]->view, &walls[1]->view}, fixture.time); // by size
        ASSERT_TRUE(testing_support::waitUntil([&] { return order.paints.size() >= 10; }));
        std::vector<std::size_t> paints(std::find(order.paints.begin(), order.paints.end(), 0u), order.paints.end());
        ASSERT_GE(paints.size(), 6u);
        for (std::size_t tick = 0; tick + 3 <= paints.size(); tick += 3) {
            SCOPED_TRACE(tick / 3);
            EXPECT_EQ(std::vector<std::size_t>(paints.begin() + static_cast<std::ptrdiff_t>(tick),
                                               paints.begin() + static_cast<std::ptrdiff_t>(tick) + 3),
                      (std::vector<std::size_t>{0, 1, 2}));
        }
    });
}

TEST(CollageWallView, AChangeBetweenTheFrameClocksTicksIsDrawnAtItsNextTickNotAtOnce)
{
    // Drawn at once, it came out of its window's turn among the monitors, and a frame more.
    withWallsOfEveryStyleRunningFrames({{600, 400}}, [](WallFixture& fixture, const auto& walls) {
        CollageWallView& view = walls[0]->view;
        PaintOrder order({&view}, fixture.time);
        view.wall().advance(false);
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(order.paints.empty()) << "nothing drawn between ticks";
        EXPECT_TRUE(testing_support::waitUntil([&] { return !order.paints.empty(); })) << "drawn at the tick";
    });
}

TEST(CollageWallView, AMemoryTableCardThatLeavesFadesOutOverAThirdOfASecondWithAnEaseOut)
{
    struct Case {
        const char* name;
        int cards;
        std::function<void(engine::CollageWall&)> leave;
    };
    const Case cases[] = {
        {"a thirteenth card pushes the oldest out", 12, [](engine::CollageWall& wall) { wall.advance(true); }},
        {"a step back takes the newest away", 1,
         [](engine::CollageWall& wall) { wall.handleWallStep(engine::CollageWallStep::back); }},
    };
    testing_support::TempDir folder;
    const std::vector<ImageItem> pool{newItem(framedPhoto(folder, "card.png", {120, 90}))};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WallFixture fixture;
        // The first card unturned at the top left, every later one at the bottom right, clear of it.
        fixture.random->script = {0.16, 0.18, 0, 1};
        fixture.random->highEnd = true;
        CollageImageLoader loader(testing_support::processPosters());
        CollageWallView view(fixture.make(CollageLayout::scatter, pool), servicesWith(loader));
        view.resize(600, 400);
        view.show();
        while (view.wall().drops().size() < static_cast<std::size_t>(c.cards)) {
            fixture.time.advance(1);
            view.wall().advance(true);
        }
        fixture.time.advance(1);
        settle(loader, view);
        const QUuid first = view.wall().drops().front().id;
        const QPoint photo(96, 72); // the middle of the first card's photo
        const auto green = [&] { return view.grab().toImage().pixelColor(photo).green(); };
        ASSERT_GT(green(), 230);

        c.leave(view.wall());
        ASSERT_TRUE(std::none_of(view.wall().drops().begin(), view.wall().drops().end(),
                                 [&](const engine::CollageDrop& drop) { return drop.id == first; }));
        EXPECT_GT(green(), 230) << "it starts where it lay, whole";
        EXPECT_TRUE(view.isFrameTimerRunning());
        fixture.time.advance(0.35 / 2);
        EXPECT_NEAR(green(), 255 * 0.25, 20) << "three quarters gone at half time";
        fixture.time.advance(0.35 / 2 + 0.01);
        EXPECT_LT(green(), 10) << "gone, the table under it";
    }
}

// A Memory Table wide enough that a card lies over a few of the others only, its twelve cards landed.
struct FullWideTable {
    explicit FullWideTable(const std::vector<ImageItem>& pool)
        : view(fixture.make(CollageLayout::scatter, pool), servicesWith(loader))
    {
        view.resize(1600, 400);
        view.show();
        view.wall().setPaused(true); // the tests deal every card themselves
        settle(loader, view);
        while (view.wall().drops().size() < 12) {
            fixture.time.advance(1);
            view.wall().advance(true);
            settle(loader, view);
        }
        fixture.time.advance(1);
    }
    WallFixture fixture;
    CollageImageLoader loader{testing_support::processPosters()};
    CollageWallView view;
};

// The two ways a card leaves a full table, and how many cards fall meanwhile.
struct TableLeave {
    const char* name;
    std::function<void(engine::CollageWall&)> leave;
    std::size_t falling;
};
const TableLeave tableLeaves[] = {
    {"a thirteenth card pushes the oldest out", [](engine::CollageWall& wall) { wall.advance(true); }, 1},
    {"a step back takes the newest away",
     [](engine::CollageWall& wall) { wall.handleWallStep(engine::CollageWallStep::back); }, 0},
};

TEST(CollageWallView, WhileACardLeavesAFullMemoryTableAFrameDrawsNoCardButTheOneFalling)
{
    testing_support::TempDir folder;
    const auto pool = framedPool(folder, "f", 4, {120, 90});
    for (const TableLeave& c : tableLeaves) {
        SCOPED_TRACE(c.name);
        FullWideTable full(pool);
        auto& [fixture, loader, view] = full;
        view.grab();
        const auto& table = view.tableCanvas();
        ASSERT_EQ(table.cards().size(), 12u);

        c.leave(view.wall());
        const int before = table.cardsDrawn();
        for (int frame = 0; frame < 4; ++frame) {
            view.grab();
            EXPECT_EQ(view.cardsDrawnLastFrame(), c.falling) << "frame " << frame;
            fixture.time.advance(0.1);
        }
        EXPECT_LT(table.cardsDrawn() - before, 11) << "only the cards where it lay are drawn again, once";

        // Where it lay is drawn again as the whole picture would be.
        fixture.time.advance(1);
        settle(loader, view);
        ASSERT_EQ(table.cards().size(), view.wall().drops().size());
        const QImage kept = table.image();
        view.resize(1601, 400);
        view.grab();
        view.resize(1600, 400);
        view.grab();
        // The same to within the smoothing of an edge where a card crosses its border; a card left
        // behind would differ by the whole white of its print.
        int worst = 0;
        for (int y = 0; y < kept.height(); ++y) {
            for (int x = 0; x < kept.width(); ++x) {
                const QColor was = kept.pixelColor(x, y);
                const QColor is = table.image().pixelColor(x, y);
                worst = std::max({worst, std::abs(was.red() - is.red()), std::abs(was.green() - is.green()),
                                  std::abs(was.blue() - is.blue())});
            }
        }
        EXPECT_LE(worst, 24);
    }
}

int largestDifference(const QImage& one, const QImage& other)
{
    const QImage a = one.convertToFormat(QImage::Format_RGB32);
    const QImage b = other.convertToFormat(QImage::Format_RGB32);
    if (a.size() != b.size()) {
        ADD_FAILURE() << "sizes " << a.width() << "x" << a.height() << " and " << b.width() << "x" << b.height();
        return 255;
    }
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* left = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* right = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            worst = std::max({worst, std::abs(qRed(left[x]) - qRed(right[x])), std::abs(qGreen(left[x]) - qGreen(right[x])),
                              std::abs(qBlue(left[x]) - qBlue(right[x]))});
        }
    }
    return worst;
}

// The frames a shown wall's window paints as its frame clock asks for them, and what its buffer
// then holds.
TEST(CollageWallView, AFullMemoryTableDrawsWhereItsOldestCardLiesWithoutItWhileItRests)
{
    testing_support::TempDir folder;
    // Five photos: the deck still holds the next card's (an empty deck is shuffled as it deals).
    FullWideTable full(framedPool(folder, "o", 5, {120, 90}));
    auto& [fixture, loader, view] = full;
    view.grab();
    settle(loader, view);
    QCoreApplication::processEvents(); // the table rests between frames
    loader.waitForIdle();              // where the oldest card lies is drawn on a worker
    const auto& table = view.tableCanvas();
    ASSERT_EQ(table.cards().size(), 12u);
    EXPECT_EQ(table.placesDrawnAheadOnPaintingThread(), 0);
    const int before = table.cardsDrawn();

    view.wall().advance(true); // a thirteenth card pushes the oldest out
    for (int frame = 0; frame < 4; ++frame) {
        view.grab();
        EXPECT_EQ(table.cardsDrawn(), before) << "frame " << frame << ": nothing drawn again as it leaves";
        fixture.time.advance(0.1);
    }
    EXPECT_EQ(table.placesCopiedIntoFreshMemory(), 0) << "its place copied into memory touched while the table rested";
    // What was drawn ahead is what the whole picture drawn again shows.
    fixture.time.advance(1);
    settle(loader, view);
    const QImage kept = table.image();
    view.resize(1601, 400);
    view.grab();
    view.resize(1600, 400);
    view.grab();
    EXPECT_LE(largestDifference(kept, table.image()), 24);
}

class LiveFrames : public QObject {
public:
    explicit LiveFrames(CollageWallView& view) : m_view(view) { view.installEventFilter(this); }
    ~LiveFrames() override { m_view.removeEventFilter(this); }

    // Waits for the window to paint; the area it painted, or nothing when no frame came. Paints
    // that came in one wait (a busy machine lets the frame clock tick again meanwhile) are counted
    // once where they overlap.
    std::optional<double> next()
    {
        m_regions.clear();
        if (!testing_support::waitUntil([&] { return !m_regions.empty(); }))
            return std::nullopt;
        QRegion painted;
        for (const QRegion& region : m_regions)
            painted += region;
        double area = 0;
        for (const QRect& rect : painted)
            area += double(rect.width()) * rect.height();
        return area;
    }
    QImage shown() const { return m_view.backingStore()->handle()->toImage().copy(m_view.rect()); }
    // How far the window's buffer is from a whole frame drawn now.
    int differenceFromWhole() { return largestDifference(shown(), m_view.grab().toImage()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_view && event->type() == QEvent::Paint)
            m_regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }

private:
    CollageWallView& m_view;
    std::vector<QRegion> m_regions;
};

TEST(CollageWallView, AMemoryTableFrameSendsOnlyWhereCardsFallOrLeaveAndTheWindowShowsTheWholeTable)
{
    testing_support::TempDir folder;
    const auto pool = framedPool(folder, "r", 4, {120, 90});
    for (const TableLeave& c : tableLeaves) {
        SCOPED_TRACE(c.name);
        FullWideTable full(pool);
        auto& [fixture, loader, view] = full;
        LiveFrames live(view);
        view.update();
        ASSERT_TRUE(live.next());
        ASSERT_EQ(live.differenceFromWhole(), 0) << "the table at rest";

        c.leave(view.wall());
        const double wall = 1600.0 * 400; // a card and its shadow falling cover a tenth of it
        // Through the fall and the fade and past them, frame by frame as the frame clock sends them.
        int frames = 0;
        for (; view.isFrameTimerRunning() && frames < 20; ++frames) {
            SCOPED_TRACE(frames);
            fixture.time.advance(0.06);
            // Everything has settled: the clock may tick on a moment, sending nothing.
            if (view.nextFrame().isEmpty())
                break;
            const auto area = live.next();
            ASSERT_TRUE(area) << "the frame clock runs";
            EXPECT_LT(*area, wall / 2) << "a frame sends where cards move, not the table";
            // Everything else is as the table was: the window shows what a whole frame would.
            EXPECT_LE(live.differenceFromWhole(), 2);
        }
        EXPECT_GE(frames, 6) << "the card falls and fades over several frames";
    }
}

// A scrolling Photo Wall's frames as the window takes them, vertical and horizontal, slow and fast,
// standing photos, tiles fading to new photos as they scroll and tiles taking photos of another
// shape, whose lines' other tiles make room.
struct ScrollingWall {
    const char* name;
    FlowOrientation orientation;
    double speed;      // points a second
    bool tilesChange;  // tiles fade to new photos while they scroll
    QSize otherPhotos; // half the photos' size, the other half 300x200
    // The share of the wall a frame draws on average while tiles change: the tiles that fade or
    // take other places, not their whole lines (which came to 0.7-0.97 of this wall).
    double meanDrawn;
};
const ScrollingWall scrollingWalls[] = {
    {"vertical, at the usual speed", FlowOrientation::vertical, 18, false, {300, 200}, 0},
    {"horizontal, fast", FlowOrientation::horizontal, 72, false, {300, 200}, 0},
    {"vertical, tiles fading to new photos", FlowOrientation::vertical, 36, true, {300, 200}, 0.6},
    {"vertical, tiles changing to photos of other lengths", FlowOrientation::vertical, 36, true, {200, 300}, 0.8},
    {"horizontal, tiles changing to photos of other lengths", FlowOrientation::horizontal, 54, true, {160, 300}, 0.6},
};

// Runs each scrolling wall frame by frame and checks that what `shown` reads of the window after
// each is what a whole frame drawn then shows.
void checkScrollingFrames(const std::function<QImage(CollageWallView&, LiveFrames&)>& shown)
{
    testing_support::TempDir folder;
    for (const ScrollingWall& c : scrollingWalls) {
        SCOPED_TRACE(c.name);
        auto pool = framedPool(folder, "s", 8, {300, 200});
        for (ImageItem& item : framedPool(folder, "o" + std::to_string(c.otherPhotos.width()), 8, c.otherPhotos))
            pool.push_back(std::move(item));
        WallFixture fixture;
        fixture.store.setFlowInfiniteScroll(true);
        fixture.store.setFlowScrollSpeed(c.speed);
        fixture.store.setImageChangeInterval(c.tilesChange ? 1 : 60);
        fixture.store.setFlowAutoCycleTiles(c.tilesChange);
        CollageImageLoader loader(testing_support::processPosters());
        CollageWallView view(fixture.make(CollageLayout::flow, pool), servicesWith(loader));
        view.setOrientationOverride(c.orientation);
        view.resize(900, 700);
        view.show();
        settle(loader, view);
        // Past the tiles' growth to their photos' lengths.
        for (int step = 0; step < 4; ++step) {
            fixture.time.advance(0.5);
            settle(loader, view);
        }
        LiveFrames live(view);
        view.update();
        ASSERT_TRUE(live.next());
        // The frame clock's first frame draws the lines it moves from then on.
        fixture.time.advance(0.1);
        ASSERT_TRUE(live.next());
        const double wall = 900.0 * 700;
        const int frames = 24;
        double drawn = 0;
        int changes = 0;
        for (int frame = 0; frame < frames; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            const auto before = view.wall().slotItems();
            // Long enough for every line to slide a pixel or more.
            fixture.time.advance(0.1);
            loader.waitForIdle();
            const auto area = live.next();
            ASSERT_TRUE(area) << "the frame clock runs while the lines scroll";
            changes += view.wall().slotItems() != before ? 1 : 0;
            drawn += *area;
            if (!c.tilesChange) {
                EXPECT_LT(*area, wall / 8) << "a frame draws what scrolls in, not the lines";
            }
            EXPECT_EQ(largestDifference(shown(view, live), view.grab().toImage()), 0)
                << "the window shows what a whole frame would";
        }
        if (c.tilesChange) {
            EXPECT_GT(changes, 1) << "tiles changed to new photos while the test looked";
            EXPECT_LT(drawn / frames, c.meanDrawn * wall) << "the frames draw the tiles that change, not their lines";
        }
    }
}

TEST(CollageWallView, AScrollingFlowFrameMovesItsLinesAsTheyAreAndDrawsOnlyWhatScrollsInOrChanges)
{
    checkScrollingFrames([](CollageWallView&, LiveFrames& live) { return live.shown(); });
}

// The same through the X server, where a line moved as it is is a copy within the server's
// picture of the window: what the server shows.
TEST(CollageWallView, AScrollingFlowFrameReachesTheServerAsAWholeFrameWouldOnX11)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server";
    checkScrollingFrames([](CollageWallView& view, LiveFrames&) {
        QApplication::sync();
        return view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    });
}

TEST(CollageWallView, AMemoryTableCardThatPlaysFramesLiesInThePictureAndAFrameSendsOnlyWhereItLies)
{
    testing_support::TempDir folder;
    const auto file = redThenBlueAnimation(folder);
    std::vector<ImageItem> pool = framedPool(folder, "m", 3, {120, 90});
    pool.emplace_back(freshItemId(), file, std::string(), 0, true, engine::AnimationType::webp);
    FullWideTable full(pool);
    auto& [fixture, loader, view] = full;
    view.grab();
    const auto& cards = view.tableCanvas().cards();
    ASSERT_EQ(cards.size(), 12u) << "every card lies in the picture, those above a moving one too";
    const auto moving = std::count_if(cards.begin(), cards.end(), [](const auto& card) { return card.moving; });
    ASSERT_GE(moving, 1);
    EXPECT_EQ(view.cardsDrawnLastFrame(), 0u);
    EXPECT_TRUE(view.isFrameTimerRunning()) << "its frames need the frame clock";
    // Nothing else moves: the clock wakes as the card's next frame is due, 0.15 s from a moment
    // 0.05 s into a frame, not at every tick of the clock, which would show a 20 frames a second
    // animation unevenly.
    fixture.time.advance(0.05);
    EXPECT_TRUE(testing_support::waitUntil([&] { return view.frameTimerInterval() > 33; }));
    EXPECT_NEAR(view.frameTimerInterval(), 151, 2);

    LiveFrames live(view);
    view.update();
    ASSERT_TRUE(live.next());
    const double wall = 1600.0 * 400;
    std::set<std::pair<std::size_t, bool>> seen; // card, and whether its middle showed red or blue
    for (int frame = 0; frame < 6; ++frame) {
        SCOPED_TRACE(frame);
        fixture.time.advance(0.2); // the next frame of the animation
        const auto area = live.next();
        ASSERT_TRUE(area);
        EXPECT_LT(*area, double(moving) * wall / 8) << "a frame sends where the moving cards lie";
        EXPECT_LE(live.differenceFromWhole(), 2) << "and the window shows the whole table at that frame";
        EXPECT_EQ(view.cardsDrawnLastFrame(), 0u);
        const QImage shown = live.shown();
        for (std::size_t index = 0; index < cards.size(); ++index) {
            const QColor middle = shown.pixelColor(cards[index].rect.center().toPoint());
            if (cards[index].moving && (reddish(middle) || (middle.blue() > 160 && middle.red() < 110)))
                seen.insert({index, reddish(middle)});
        }
    }
    const bool plays = std::any_of(seen.begin(), seen.end(), [&](const auto& entry) {
        return entry.second && seen.count({entry.first, false});
    });
    EXPECT_TRUE(plays) << "a moving card shows red, then blue, then red in the window";
    EXPECT_EQ(view.tableCanvas().layersDrawnOnPaintingThread(), 0) << "what lies under and over it came from a worker";
}

TEST(CollageWallView, TablesShownTogetherDropTheirCardsInFramesOfTheirOwnEachInItsOwnOrderAndRhythm)
{
    // Three monitors' tables come on screen at once. Their heartbeats keep a third of a frame
    // apart, so no two cards fall in one frame, while each table rests between its cards as long
    // as ever and deals them in its own deck's order.
    testing_support::TempDir folder;
    WallFixture fixture;
    fixture.store.setImageChangeInterval(3);
    const auto pool = framedPool(folder, "s", 9, {120, 90});
    std::vector<std::unique_ptr<ShownWall>> tables;
    for (int monitor = 0; monitor < 3; ++monitor)
        tables.push_back(std::make_unique<ShownWall>(fixture, CollageLayout::scatter, pool, QSize(400, 300)));
    const double shownAt = tables[0]->view.wall().now();
    struct Deal {
        double at;
        QUuid photo;
        std::optional<QUuid> expected; // what the table showed it would deal next
    };
    std::vector<std::vector<Deal>> deals(tables.size());
    std::vector<std::optional<QUuid>> coming(tables.size());
    for (std::size_t monitor = 0; monitor < tables.size(); ++monitor) {
        engine::CollageWall& wall = tables[monitor]->view.wall();
        coming[monitor] = wall.comingNext() ? std::optional(wall.comingNext()->item.id) : std::nullopt;
        QObject::connect(&wall, &engine::CollageWall::changed, &wall, [&, monitor, table = &wall] {
            deals[monitor].push_back({table->now(), table->drops().back().item.id, coming[monitor]});
            coming[monitor] = table->comingNext() ? std::optional(table->comingNext()->item.id) : std::nullopt;
        });
    }
    fixture.time.advance(20);

    const double frame = tables[0]->view.frameTimerInterval() / 1000.0;
    std::vector<double> all;
    for (std::size_t monitor = 0; monitor < tables.size(); ++monitor) {
        SCOPED_TRACE(monitor);
        ASSERT_EQ(deals[monitor].size(), 6u);
        EXPECT_LE(deals[monitor][0].at - (shownAt + 3), frame) << "the first card rests at most a frame longer";
        for (std::size_t deal = 0; deal < deals[monitor].size(); ++deal) {
            if (deal > 0) {
                EXPECT_NEAR(deals[monitor][deal].at - deals[monitor][deal - 1].at, 3, 1e-6) << "a card rests as long as ever";
            }
            EXPECT_EQ(deals[monitor][deal].expected, deals[monitor][deal].photo) << "dealt in its deck's order";
            all.push_back(deals[monitor][deal].at);
        }
    }
    std::sort(all.begin(), all.end());
    for (std::size_t index = 1; index < all.size(); ++index)
        EXPECT_GE(all[index] - all[index - 1], frame / 3 - 1e-6) << "two tables' cards fall within a third of a frame";
}

TEST(CollageWallView, AMemoryTableRunningForHoursRemembersOnlyTheCardsStillInSight)
{
    testing_support::TempDir folder;
    WallFixture fixture;
    ShownWall shown(fixture, CollageLayout::scatter, framedPool(folder, "t", 3, {120, 90}), {600, 400});
    auto& [loader, view] = shown;
    view.wall().setPaused(true); // the test deals every card itself
    for (int drop = 0; drop < 300; ++drop) {
        fixture.time.advance(5);
        view.wall().advance(true);
        view.grab();
    }
    ASSERT_EQ(view.wall().drops().size(), 12u);
    // The twelve on the table and those leaving it or just gone, not all three hundred.
    EXPECT_LE(view.rememberedCards(), 14u);
}

TEST(CollageWallView, FlowTilesGrowToTheLengthOfTheirPhotoOverTheChangesTime)
{
    testing_support::TempDir folder;
    // Photos twice as tall as wide: a tile starts square, while its photo's shape is unknown,
    // and grows to twice its width once the photo has come.
    const auto pool = framedPool(folder, "g", 12, {200, 400});
    for (const bool scrolling : {false, true}) {
        SCOPED_TRACE(scrolling ? "scrolling lines" : "standing lines");
        WallFixture fixture;
        fixture.store.setFlowInfiniteScroll(scrolling);
        fixture.store.setShuffleVariedLayout(false);
        CollageImageLoader loader(testing_support::processPosters());
        CollageWallView view(fixture.make(CollageLayout::flow, pool), servicesWith(loader));
        view.wall().setPaused(true); // no change of its own while the test looks
        view.resize(1200, 900);
        view.show();
        settle(loader, view);
        ASSERT_EQ(view.pendingPictures(), 0u);
        const auto layout = engine::layoutCollageWall(view.wall(), view.size(), view.wall().now());
        const double width = layout.crossSize;
        ASSERT_GT(width, 300);
        ASSERT_TRUE(scrolling ? !layout.lines.empty() : !layout.tiles.empty());
        const int first = scrolling ? layout.lines[0].tiles.at(0).slot : layout.tiles.at(0).slot;
        const double grown = view.wall().arrangementAs<engine::CollageFlowArrangement>().tileLength(view.wall().slotItems()[static_cast<std::size_t>(first)], width);
        ASSERT_NEAR(grown, 2 * width, 2);
        // The first column, from its top: the first tile, then the gap under it.
        const int x = qRound(6 + width / 2);
        const double shift = scrolling ? -layout.lines[0].phase : 0;
        const auto gapAt = [&](double length) { return qRound(6 + shift + length + 3); };
        const auto shows = [&](int y) { return view.grab().toImage().pixelColor(x, y).value() > 60; };

        EXPECT_FALSE(shows(gapAt(width))) << "square at first";
        EXPECT_TRUE(shows(gapAt(width) - 12));
        fixture.time.advance(0.45 / 2);
        const double halfWay = (width + grown) / 2;
        EXPECT_FALSE(shows(gapAt(halfWay))) << "half way at half time, eased in and out";
        EXPECT_TRUE(shows(gapAt(halfWay) - 12));
        EXPECT_TRUE(shows(gapAt(halfWay) + 12)) << "the next tile follows on";
        fixture.time.advance(0.45 / 2);
        EXPECT_FALSE(shows(gapAt(grown))) << "as long as its photo when it ends";
        EXPECT_TRUE(shows(gapAt(grown) - 12));
    }
}

TEST(CollageWallView, TheOpenButtonOfATilesHoverControlsOpensItsPhotoAndDoesNotStepTheTile)
{
    testing_support::TempDir folder;
    WallFixture fixture;
    fixture.store.setShowTileHoverControls(true);
    fixture.store.setShuffleVariedLayout(false);
    CollageImageLoader loader(testing_support::processPosters());
    CollageWallView view(fixture.make(CollageLayout::collage, framedPool(folder, "o", 8, {300, 200})), servicesWith(loader));
    std::vector<ImageItem> opened;
    view.setOnDrillIn([&](const ImageItem& item) { opened.push_back(item); });
    view.setGenuinePointerMoves([](double) { return true; });
    view.resize(900, 600);
    view.show();
    settle(loader, view);
    const QRectF tile = engine::layoutCollageWall(view.wall(), view.size(), view.wall().now()).tiles[0].rect;
    const ImageItem shown = view.wall().slotItems()[0];

    const QPointF over = tile.center();
    QMouseEvent move(QEvent::MouseMove, over, view.mapToGlobal(over), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    const QPointF button(tile.right() - 8 - 12, tile.top() + 8 + 12);
    QMouseEvent press(QEvent::MouseButtonPress, button, view.mapToGlobal(button), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, button, view.mapToGlobal(button), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&view, &press);
    QApplication::sendEvent(&view, &release);
    ASSERT_EQ(opened.size(), 1U);
    EXPECT_EQ(opened[0].id, shown.id);
    EXPECT_EQ(view.wall().slotItems()[0].id, shown.id);
    EXPECT_EQ(view.wall().slotHistory(0).size(), 0U);
}

// A wall of white photos, a mosaic or still scrolling lines, whose tiles show their hover controls
// on every movement.
struct HoverWall {
    testing_support::TempDir folder;
    WallFixture fixture;
    CollageImageLoader loader{testing_support::processPosters()};
    std::unique_ptr<CollageWallView> view;
    QRectF tile; // the first tile of the mosaic, or the first one whole in the first line

    explicit HoverWall(CollageLayout layout = CollageLayout::collage)
    {
        fixture.store.setShowTileHoverControls(true);
        fixture.store.setShuffleVariedLayout(false);
        fixture.store.setFlowInfiniteScroll(true);
        QImage white(300, 200, QImage::Format_RGB32);
        white.fill(Qt::white);
        std::vector<ImageItem> pool;
        for (int index = 0; index < 8; ++index)
            pool.emplace_back(freshItemId(),
                              media_fixtures::saveImage(white, folder / ("w" + std::to_string(index) + ".png"), "PNG").string());
        view = std::make_unique<CollageWallView>(fixture.make(layout, pool), servicesWith(loader));
        view->setGenuinePointerMoves([](double) { return true; });
        view->wall().setPaused(true); // lines that stand still while the test looks
        view->resize(900, 600);
        view->show();
        settle(loader, *view);
        const auto placed = engine::layoutCollageWall(view->wall(), view->size(), view->wall().now());
        if (layout == CollageLayout::collage) {
            tile = placed.tiles[0].rect;
            return;
        }
        const auto& line = placed.lines.at(0);
        for (const auto& lineTile : line.tiles) {
            const QPointF along = line.horizontal ? QPointF(-line.phase, 0) : QPointF(0, -line.phase);
            const QRectF drawn = lineTile.rect.translated(line.frame.topLeft() + along);
            if (line.frame.contains(drawn)) {
                tile = drawn;
                return;
            }
        }
    }
    void moveTo(QPointF point)
    {
        QMouseEvent move(QEvent::MouseMove, point, view->mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &move);
    }
    QColor at(QPointF point) { return view->grab().toImage().pixelColor(point.toPoint()); }
    // Inside the open button's black circle at 0.55, off its white mark.
    QPointF inOpenButton() const { return {tile.right() - 8 - 12, tile.top() + 8 + 19}; }
};

TEST(CollageWallView, ATilesHoverControlsFadeInAndOutOverNearlyAFifthOfASecondEasedInAndOut)
{
    // The open button's circle over white: 255 hidden, 185 half way, 115 shown.
    const auto shade = [](double opacity) { return 255 * (1 - 0.55 * opacity); };
    struct Case {
        const char* name;
        std::function<void(HoverWall&)> hide;
    };
    const Case cases[] = {
        {"the pointer rests over the tile",
         [&shade](HoverWall& wall) {
             wall.fixture.time.advance(2.8);
             EXPECT_NEAR(wall.at(wall.inOpenButton()).green(), shade(1), 3) << "still shown 2.88 s after the last movement";
             wall.fixture.time.advance(0.12); // 3 s after it
         }},
        {"the pointer leaves the wall",
         [](HoverWall& wall) {
             QEvent leave(QEvent::Leave);
             QApplication::sendEvent(wall.view.get(), &leave);
         }},
        {"the pointer moves to another tile",
         [](HoverWall& wall) {
             const auto tiles = engine::layoutCollageWall(wall.view->wall(), wall.view->size(), wall.view->wall().now()).tiles;
             wall.moveTo(tiles.at(1).rect.center());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HoverWall wall;
        EXPECT_NEAR(wall.at(wall.inOpenButton()).green(), shade(0), 3) << "no controls before the pointer moves";
        wall.moveTo(wall.tile.center());
        EXPECT_NEAR(wall.at(wall.inOpenButton()).green(), shade(0), 3) << "they start to come";
        EXPECT_TRUE(wall.view->isFrameTimerRunning());
        wall.fixture.time.advance(0.09);
        EXPECT_NEAR(wall.at(wall.inOpenButton()).green(), shade(0.5), 6) << "half way at half time";
        wall.fixture.time.advance(0.01);
        wall.moveTo(wall.tile.center() + QPointF(5, 0)); // moving on over the tile changes nothing
        wall.fixture.time.advance(0.08);
        EXPECT_NEAR(wall.at(wall.inOpenButton()).green(), shade(1), 3) << "shown";

        c.hide(wall);
        EXPECT_NEAR(wall.at(wall.inOpenButton()).green(), shade(1), 3) << "they start to go";
        EXPECT_TRUE(wall.view->isFrameTimerRunning());
        wall.fixture.time.advance(0.09);
        EXPECT_NEAR(wall.at(wall.inOpenButton()).green(), shade(0.5), 6) << "half gone at half time";
        wall.fixture.time.advance(0.09);
        EXPECT_NEAR(wall.at(wall.inOpenButton()).green(), shade(0), 3) << "gone";
    }
}

TEST(CollageWallView, ATileOfAScrollingLineShowsItsHoverControlsAndItsOpenButtonOpensItsPhoto)
{
    HoverWall wall(CollageLayout::flow);
    ASSERT_FALSE(wall.tile.isEmpty());
    std::vector<ImageItem> opened;
    wall.view->setOnDrillIn([&](const ImageItem& item) { opened.push_back(item); });
    wall.moveTo(wall.tile.center());
    wall.fixture.time.advance(0.2);
    EXPECT_NEAR(wall.at(wall.inOpenButton()).green(), 255 * (1 - 0.55), 3) << "the open button shows";

    const QPointF button(wall.tile.right() - 8 - 12, wall.tile.top() + 8 + 12);
    QMouseEvent press(QEvent::MouseButtonPress, button, wall.view->mapToGlobal(button), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, button, wall.view->mapToGlobal(button), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(wall.view.get(), &press);
    QApplication::sendEvent(wall.view.get(), &release);
    EXPECT_EQ(opened.size(), 1U);
}

TEST(CollageWallView, ATilesOpenButtonSaysWhatItDoesAndTheBadgesAndTagChipsCastShadowsDownwards)
{
    HoverWall wall;
    const auto toolTipAt = [&](QPointF point) {
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, point.toPoint(), wall.view->mapToGlobal(point.toPoint()));
        QApplication::sendEvent(wall.view.get(), &help);
        return help.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(toolTipAt(wall.inOpenButton()), QString()) << "no button while the controls are hidden";
    auto& tags = testing_support::processTags();
    const ImageItem photo = wall.view->wall().slotItems()[0];
    tags.assignTag(tags.createTag("Family", "#3366FF", false).id, photo.url.string());
    wall.moveTo(wall.tile.center());
    wall.fixture.time.advance(1);
    EXPECT_EQ(toolTipAt(wall.inOpenButton()), QStringLiteral("Open in a full slideshow"));
    EXPECT_EQ(toolTipAt(wall.tile.center()), QString());

    const QImage shot = wall.view->grab().toImage();
    const auto lightness = [&](double x, double y) { return shot.pixelColor(QPoint(int(x), int(y))).green(); };
    // Black at 0.4 blurred over 3 points, 1 point down: under a badge or chip the white is darker
    // than as far over it.
    const QRectF badge(wall.tile.left() + 8, wall.tile.center().y() - 14, 28, 28);
    EXPECT_EQ(lightness(badge.center().x(), badge.top() - 6), 255);
    const int under = lightness(badge.center().x(), badge.bottom() + 1.5);
    EXPECT_LT(under, lightness(badge.center().x(), badge.top() - 1.5) - 6);
    EXPECT_LT(under, 245);
    // The chip starts 8 points under the tile's top; its end is where the white comes back.
    const double chipX = wall.tile.left() + 8 + 10;
    double chipBottom = wall.tile.top() + 8;
    while (chipBottom < wall.tile.top() + 60 && lightness(chipX, chipBottom) < 200)
        ++chipBottom;
    ASSERT_GT(chipBottom, wall.tile.top() + 16) << "a chip row";
    EXPECT_LT(lightness(chipX, chipBottom + 1), lightness(chipX, wall.tile.top() + 8 - 3) - 5);
    tags.clearAllTags();
}

TEST(CollageWallView, APhotoThatCannotBeDecodedShowsThePlaceholderNotASpinner)
{
    testing_support::TempDir folder;
    testing_support::writeFile(folder / "broken.jpg", "not a picture");
    WallFixture fixture;
    fixture.store.setShuffleVariedLayout(false);
    std::vector<ImageItem> pool{newItem((folder / "broken.jpg").string())};
    for (int index = 0; index < 5; ++index)
        pool.emplace_back(freshItemId(), framedPhoto(folder, "ok" + std::to_string(index) + ".png", {200, 150}));
    ShownWall shown(fixture, CollageLayout::collage, pool, {600, 400});
    auto& [loader, view] = shown;
    EXPECT_EQ(view.pendingPictures(), 0u);
    EXPECT_FALSE(view.isFrameTimerRunning());
}

TEST(CollageWallView, TheDisplayFilterTreatsEveryPicture)
{
    testing_support::TempDir folder;
    WallFixture fixture;
    const std::vector<ImageItem> pool = framedPool(folder, "f", 6, {300, 200});
    ShownWall shown(fixture, CollageLayout::collage, pool, {600, 400});
    auto& [loader, view] = shown;
    const QPoint centre = engine::layoutCollageWall(view.wall(), view.size(), view.wall().now()).tiles[0].rect.center().toPoint();
    EXPECT_TRUE(greenish(view.grab().toImage().pixelColor(centre)));
    view.setImageFilter(engine::ImageFilter::blackAndWhite);
    settle(loader, view);
    const QColor grey = view.grab().toImage().pixelColor(centre);
    EXPECT_NEAR(grey.red(), grey.green(), 8);
    EXPECT_NEAR(grey.blue(), grey.green(), 8);
}

TEST(CollageWallView, AnAnimatedTilePlaysItsFramesFittedInsideTheTile)
{
    testing_support::TempDir folder;
    const auto file = redThenBlueAnimation(folder);
    WallFixture fixture;
    fixture.store.setShuffleVariedLayout(false);
    std::vector<ImageItem> pool{newItem(file, std::string(), 0, true, engine::AnimationType::webp)};
    for (int index = 0; index < 5; ++index)
        pool.emplace_back(freshItemId(), framedPhoto(folder, "still" + std::to_string(index) + ".png", {300, 200}));
    ShownWall shown(fixture, CollageLayout::collage, pool, {600, 400});
    auto& [loader, view] = shown;
    EXPECT_EQ(view.playingAnimations(), 1u);
    EXPECT_TRUE(view.isFrameTimerRunning()) << "a playing tile needs frames";

    const auto& wallSlots = view.wall().slotItems();
    const auto slot = std::find(wallSlots.begin(), wallSlots.end(), pool[0]) - wallSlots.begin();
    const auto layout = engine::layoutCollageWall(view.wall(), view.size(), view.wall().now());
    ASSERT_LT(slot, static_cast<long>(layout.tiles.size()));
    const QRectF tile = layout.tiles[static_cast<std::size_t>(slot)].rect;
    const QImage first = view.grab().toImage();
    EXPECT_TRUE(reddish(first.pixelColor(tile.center().toPoint())));
    // Fitted, not cropped: bars of black where the tile is longer than the 2:1 frame.
    const QSizeF fitted = QSizeF(200, 100).scaled(tile.size(), Qt::KeepAspectRatio);
    if (tile.height() - fitted.height() > 12) {
        EXPECT_EQ(first.pixelColor(QPointF(tile.center().x(), tile.top() + 4).toPoint()), QColor(Qt::black));
    } else if (tile.width() - fitted.width() > 12) {
        EXPECT_EQ(first.pixelColor(QPointF(tile.left() + 4, tile.center().y()).toPoint()), QColor(Qt::black));
    }

    fixture.time.advance(0.25);
    const QColor next = view.grab().toImage().pixelColor(tile.center().toPoint());
    EXPECT_TRUE(next.blue() > 160 && next.red() < 110) << "the second frame after its delay";
}

// What a test shows its window with, let go of in the reverse order.
struct Held {
    std::vector<std::shared_ptr<void>> objects;
    void keep(std::initializer_list<std::shared_ptr<void>> more) { objects.insert(objects.end(), more); }
    ~Held()
    {
        while (!objects.empty())
            objects.pop_back();
    }
};

// A playing picture shows a frame many times a second on every monitor, all painted on one thread:
// drawn from frames made at the pixels it is drawn at, a frame is copied, not scaled (or turned
// with a card) on Qt's shared threads while the painting thread waits for them. In each style
// that plays pictures: a Memory Table card, a Photo Wall tile and Classic's picture over the
// whole window.
TEST(CollageWallView, APlayingPicturesFramesArePaintedWithoutWaitingForQtsSharedThreadsInEveryStyle)
{
    testing_support::TempDir folder;
    const auto file = redThenBlueAnimation(folder, {1200, 600});
    const auto playing = [&file] { return newItem(file, std::string(), 0, true, engine::AnimationType::webp); };
    const auto showsAFrame = [](QColor colour) { return reddish(colour) || (colour.blue() > 160 && colour.red() < 110); };
    struct Shown {
        std::function<QImage()> paint; // the window as it shows now
        QPoint middle;                 // of the playing picture
    };
    const struct {
        const char* name;
        std::function<std::optional<Shown>(Held& held)> show;
    } styles[] = {
        {"Memory Table",
         [&](Held& held) -> std::optional<Shown> {
             auto fixture = std::make_shared<WallFixture>();
             auto loader = std::make_shared<CollageImageLoader>(testing_support::processPosters());
             std::vector<ImageItem> pool;
             for (int still = 0; still < 5; ++still) {
                 const std::string name = "grey" + std::to_string(still) + ".png";
                 pool.emplace_back(freshItemId(), media_fixtures::makeSolidPhoto(folder / name, {300, 200}, Qt::gray));
             }
             pool.push_back(playing());
             auto view = std::make_shared<CollageWallView>(fixture->make(CollageLayout::scatter, pool), servicesWith(*loader));
             held.keep({fixture, loader, view});
             view->resize(3840, 2160);
             view->show();
             view->wall().setPaused(true);
             settle(*loader, *view);
             for (int drop = 0; drop < 6; ++drop) {
                 fixture->time.advance(1);
                 view->wall().advance(true);
                 settle(*loader, *view);
             }
             // A frame on, as the card plays.
             for (int frame = 0; frame < 2; ++frame) {
                 fixture->time.advance(frame == 0 ? 1 : 0.2);
                 settle(*loader, *view);
             }
             const auto& cards = view->tableCanvas().cards();
             const auto card = std::find_if(cards.begin(), cards.end(), [](const auto& each) { return each.moving; });
             if (card == cards.end())
                 return std::nullopt;
             EXPECT_NE(card->rotation, 0) << "a turned card";
             // At the card's next frame, which is drawn over the table's picture.
             return Shown{[fixture, view] {
                              fixture->time.advance(0.2);
                              return view->grab().toImage();
                          },
                          card->rect.center().toPoint()};
         }},
        {"Photo Wall",
         [&](Held& held) -> std::optional<Shown> {
             auto fixture = std::make_shared<WallFixture>();
             fixture->store.setShuffleVariedLayout(false);
             std::vector<ImageItem> pool{playing()};
             for (const ImageItem& still : framedPool(folder, "w", 5, {300, 200}))
                 pool.push_back(still);
             auto shown = std::make_shared<ShownWall>(*fixture, CollageLayout::collage, pool, QSize(1920, 1080));
             held.keep({fixture, shown});
             CollageWallView& view = shown->view;
             settle(shown->loader, view);
             const auto& wallSlots = view.wall().slotItems();
             const auto slot = static_cast<std::size_t>(std::find(wallSlots.begin(), wallSlots.end(), pool[0]) - wallSlots.begin());
             const auto layout = engine::layoutCollageWall(view.wall(), view.size(), view.wall().now());
             if (slot >= layout.tiles.size())
                 return std::nullopt;
             return Shown{[&view] { return view.grab().toImage(); }, layout.tiles[slot].rect.center().toPoint()};
         }},
        {"Classic",
         [&](Held& held) -> std::optional<Shown> {
             auto time = std::make_shared<testing_support::FakeTime>();
             auto view = std::make_shared<engine::AnimatedWebPView>(time->scheduler(), engine::mediaTasks());
             held.keep({time, view});
             view->resize(1920, 1080);
             view->setUrl(file);
             for (int round = 0; round < 4; ++round) {
                 engine::mediaTasks().waitForIdle();
                 view->grab();
             }
             engine::mediaTasks().waitForIdle();
             return Shown{[view] { return view->grab().toImage(); }, view->rect().center()};
         }},
    };
    for (const auto& style : styles) {
        SCOPED_TRACE(style.name);
        Held held;
        const auto shown = style.show(held);
        ASSERT_TRUE(shown) << "the playing picture is shown";
        QImage painted;
        EXPECT_TRUE(testing_support::paintedWhileQtsThreadsAreBusy([&] { painted = shown->paint(); }));
        EXPECT_TRUE(showsAFrame(painted.pixelColor(shown->middle))) << "and shows its frame";
    }
}

// ---- Loader ------------------------------------------------------------------------------------

TEST(CollageImageLoader, DecodesOncePerFileAndSizeAtTheSizeATileShows)
{
    testing_support::TempDir folder;
    const ImageItem photo = newItem(framedPhoto(folder, "big.png", {1600, 1200}));
    CollageImageLoader loader(testing_support::processPosters(), 2);
    QObject receiver;
    std::vector<QSize> answers;
    for (int index = 0; index < 3; ++index)
        loader.request(photo, {200, 0}, &receiver, [&](const QImage& picture) { answers.push_back(picture.size()); });
    loader.request(photo, {400, 300}, &receiver, [&](const QImage& picture) { answers.push_back(picture.size()); });
    loader.waitForIdle();
    EXPECT_EQ(loader.decodesStarted(), 2);
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(std::count(answers.begin(), answers.end(), QSize(200, 150)), 3);
    EXPECT_EQ(std::count(answers.begin(), answers.end(), QSize(400, 300)), 1);
    EXPECT_TRUE(loader.cached(photo, {200, 0}));
    EXPECT_FALSE(loader.cached(photo, {100, 0}));

    // A decode nobody wants any more is dropped before it starts.
    CollageImageLoader single(testing_support::processPosters(), 1);
    std::vector<ImageItem> many;
    for (int index = 0; index < 6; ++index)
        many.emplace_back(freshItemId(), framedPhoto(folder, "m" + std::to_string(index) + ".png", {800, 600}));
    bool delivered = false;
    for (const ImageItem& item : many)
        single.request(item, {100, 0}, &receiver, [&](const QImage&) { delivered = true; });
    single.cancel(&receiver);
    single.waitForIdle();
    EXPECT_FALSE(delivered);
    EXPECT_GE(single.decodesDropped(), 4);
}

TEST(CollageImageLoader, CacheIsBoundedByBytesAndFailuresAreNotKept)
{
    testing_support::TempDir folder;
    const std::int64_t onePicture = 400 * 300 * 4;
    CollageImageLoader loader(testing_support::processPosters(), 2, 240, onePicture * 3);
    QObject receiver;
    for (int index = 0; index < 6; ++index) {
        const ImageItem item = newItem(framedPhoto(folder, "c" + std::to_string(index) + ".png", {400, 300}));
        loader.request(item, {400, 300}, &receiver, [](const QImage&) {});
    }
    loader.waitForIdle();
    EXPECT_LE(loader.cachedBytes(), onePicture * 3);
    EXPECT_EQ(loader.cachedCount(), 3u);

    const ImageItem missing = newItem((folder / "missing.jpg").string());
    bool failed = false;
    loader.request(missing, {100, 100}, &receiver, [&](const QImage& picture) { failed = picture.isNull(); });
    loader.waitForIdle();
    EXPECT_TRUE(failed);
    EXPECT_FALSE(loader.cached(missing, {100, 100}));
}

TEST(CollageWallView, ACloudPhotosTileShowsTheBytesOfTheHostTheWallWasHanded)
{
    testing_support::TempDir folder;
    WallFixture fixture;
    auto host = std::make_shared<testing_support::RecordingHostShell>();
    host->cloudFiles = {{"framed", framedPhoto(folder, "framed.png", {300, 200})}};
    // The name only tells the format's family; there is no such file.
    ImageItem cloud = newItem("/nowhere/framed.png");
    cloud.cloudSource = engine::CloudSource{engine::CloudProviderType::dropbox, "account", "framed"};
    CollageImageLoader loader(testing_support::processPosters());
    auto services = servicesWith(loader);
    services.host = host;
    CollageWallView view(fixture.make(CollageLayout::collage, {cloud}), services);
    view.resize(600, 400);
    view.show();
    ASSERT_TRUE(testing_support::waitUntil([&] {
        view.grab();
        loader.waitForIdle();
        return view.pendingPictures() == 0;
    }));

    const QImage shot = view.grab().toImage();
    const auto layout = engine::layoutCollageWall(view.wall(), view.size(), view.wall().now());
    ASSERT_FALSE(layout.tiles.empty());
    for (const auto& tile : layout.tiles)
        EXPECT_TRUE(greenish(shot.pixelColor(tile.rect.center().toPoint()))) << "tile " << tile.slot;
}

} // namespace
