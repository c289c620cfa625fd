/*
 * Tests whole collage walls: mosaic, flow and scatter layouts driven through their public calls
 * under a fake clock and scripted randomness. A wall starts at appear, and a flow wall lays its
 * tiles once setSize has given it a size; from there ticks, steps, setting changes and pool
 * changes alter its slot items or drops, which the tests compare with the state before. Walls in
 * mirror roles are linked through the fixture's coordinator. Many expected numbers rest on default
 * settings, such as a scroll speed of 18 and a change interval of 4 seconds.
 */
#include "CollageWallFixture.h"

#include "DisplayEngine/Collage/CollageFlowArrangement.h"
#include "DisplayEngine/Collage/CollageScatterArrangement.h"
#include "DisplayEngine/Collage/CollageWallLayout.h"
#include "support/TestItemIds.h"

#include <gtest/gtest.h>

#include <set>

using testing_support::newItem;

using namespace collage_testing;
using engine::CollageWallStep;
using engine::FlowOrientation;

namespace {

// The set drops repeated ids, so its size equals the number of items only when no photo appears
// twice.
std::set<QUuid> idsOf(const std::vector<ImageItem>& items)
{
    std::set<QUuid> ids;
    for (const auto& item : items)
        ids.insert(item.id);
    return ids;
}

// ---- Geometry ---------------------------------------------------------------------------------

TEST(CollageWallGeometry, MosaicTilesOfEveryVariantAt1920x1080)
{
    struct Case {
        int variant;
        int slot;
        QSizeF size;
        QPointF centre;
    };
    // Variants are rectangles in fractions of the wall. Tile 0 of variant 0 is 0.6 wide: 0.6 *
    // 1920 = 1152, less the gap of 6 gives 1146. Variant 1 mirrors it across (1920 - 576 = 1344),
    // variant 2 from top to bottom (1080 - 334.8 = 745.2) and variant 3 both ways. Index 5 wraps
    // round to variant 1.
    const Case cases[] = {
        {0, 0, {1146, 663.6}, {576, 334.8}},  {0, 1, {762, 328.8}, {1536, 167.4}},
        {0, 3, {570, 404.4}, {288, 874.8}},   {1, 0, {1146, 663.6}, {1344, 334.8}},
        {2, 0, {1146, 663.6}, {576, 745.2}},  {3, 0, {1146, 663.6}, {1344, 745.2}},
        {5, 0, {1146, 663.6}, {1344, 334.8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "variant " << c.variant << " slot " << c.slot);
        const QRectF r = CollageWall::variant(c.variant)[static_cast<std::size_t>(c.slot)];
        const double width = r.width() * 1920 - 6;
        const double height = r.height() * 1080 - 6;
        EXPECT_NEAR(width, c.size.width(), 1e-9);
        EXPECT_NEAR(height, c.size.height(), 1e-9);
        EXPECT_NEAR(r.center().x() * 1920, c.centre.x(), 1e-9);
        EXPECT_NEAR(r.center().y() * 1080, c.centre.y(), 1e-9);
    }

    WallFixture fixture;
    auto wall = fixture.make(CollageLayout::collage, photos(8));
    wall->appear();
    const auto layout = engine::layoutCollageWall(*wall, {1920, 1080}, wall->now());
    ASSERT_EQ(layout.tiles.size(), 6u);
    EXPECT_NEAR(layout.tiles[0].rect.width(), 1146, 1e-9);
    EXPECT_NEAR(layout.tiles[0].rect.center().y(), 334.8, 1e-9);
    EXPECT_EQ(idsOf(wall->slotItems()).size(), 6u);
}

TEST(CollageWallGeometry, FlowColumnsAndTileLengths)
{
    WallFixture fixture;
    auto wall = fixture.make(CollageLayout::flow, photos(60));
    wall->appear();
    wall->setSize(1920, 1080);
    // 1920 / 400 = 4.8 rounds to 5 columns, and the 40 slots are 8 for each column.
    EXPECT_EQ(fixture.reportedColumns, std::vector<int>{5});
    EXPECT_EQ(wall->slotItems().size(), 40u);
    EXPECT_EQ(idsOf(wall->slotItems()).size(), 40u);
    const auto layout = engine::layoutCollageWall(*wall, {1920, 1080}, wall->now());
    EXPECT_EQ(layout.columns, 5);
    // Five columns have six gaps of 6, the outer edges included: (1920 - 36) / 5 = 376.8. With two
    // columns, further down, it is (1920 - 18) / 2 = 951.
    EXPECT_NEAR(layout.crossSize, 376.8, 1e-9);

    // The wall follows the settings store by itself; the new column count is reported without
    // another setSize. 5 - 6 = -1 is raised to the minimum of 2.
    fixture.store.setFlowColumnAdjustment(-6);
    EXPECT_EQ(fixture.reportedColumns.back(), 2);
    EXPECT_NEAR(engine::layoutCollageWall(*wall, {1920, 1080}, wall->now()).crossSize, 951, 1e-9);
    fixture.store.setFlowColumnAdjustment(0);
    EXPECT_EQ(engine::CollageFlowArrangement::columnCount(wall->settings(), wall->isHorizontal(), 3600, 2000), 8);

    // Aspects 1.5, 0.75 and one not yet known, in one column 376.8 wide.
    const auto& items = wall->slotItems();
    wall->noteAspect(1.5, items[0].id);
    wall->noteAspect(0.75, items[1].id);
    // Length is column width over aspect: 376.8 / 1.5 = 251.2 and 376.8 / 0.75 = 502.4. A photo
    // whose aspect is not known yet counts as square.
    EXPECT_NEAR(wall->arrangementAs<engine::CollageFlowArrangement>().tileLength(items[0], 376.8), 251.2, 1e-9);
    EXPECT_NEAR(wall->arrangementAs<engine::CollageFlowArrangement>().tileLength(items[1], 376.8), 502.4, 1e-9);
    EXPECT_NEAR(wall->arrangementAs<engine::CollageFlowArrangement>().tileLength(items[2], 376.8), 376.8, 1e-9);
    // An extreme aspect is limited so that one photo cannot fill a whole column: 0.01 works as
    // 0.05, and 10 / 0.05 = 200 where 10 / 0.01 would be 1000.
    wall->noteAspect(0.01, items[3].id);
    EXPECT_NEAR(wall->arrangementAs<engine::CollageFlowArrangement>().tileLength(items[3], 10), 200, 1e-9);
    // Zero and NaN are not stored, so the photo keeps counting as unknown and no length is divided
    // by them.
    wall->noteAspect(0, items[4].id);
    wall->noteAspect(std::nan(""), items[4].id);
    EXPECT_EQ(wall->arrangementAs<engine::CollageFlowArrangement>().aspects().count(items[4].id), 0u);
}

TEST(CollageWallGeometry, ScatterCardsAndColumnsAssignment)
{
    WallFixture fixture;
    auto wall = fixture.make(CollageLayout::scatter, photos(5));
    wall->appear();
    ASSERT_EQ(wall->drops().size(), 1u);
    const auto layout = engine::layoutCollageWall(*wall, {1920, 1080}, wall->now());
    // 367.2 is 0.34 of the height 1080. A card is that base times its own scale, plus 20 points
    // that do not scale.
    EXPECT_NEAR(layout.cardBase, 367.2, 1e-9);
    const auto& drop = wall->drops()[0];
    EXPECT_NEAR(layout.tiles[0].rect.width(), 367.2 * drop.scale + 20, 1e-9);
    EXPECT_NEAR(layout.tiles[0].rect.center().x(), 1920 * drop.unit.x(), 1e-9);
    EXPECT_EQ(layout.tiles[0].rotation, drop.rotation);

    auto flow = fixture.make(CollageLayout::flow, photos(3));
    const auto items = photos(3);
    flow->noteAspect(1, items[0].id);
    flow->noteAspect(0.5, items[2].id);
    // After two photos both columns hold a length of 1, since an aspect that was not noted counts
    // as 1; the third photo is expected in the earlier column.
    EXPECT_EQ(flow->arrangementAs<engine::CollageFlowArrangement>().assignColumns(items, 2), (std::vector<int>{0, 1, 0}));
    EXPECT_TRUE(flow->arrangementAs<engine::CollageFlowArrangement>().assignColumns({}, 2).empty());
}

// ---- Heartbeat --------------------------------------------------------------------------------

TEST(CollageWallHeartbeat, IntervalFiresOnTheHeartbeatWhoseClockReachesIt)
{
    struct Case {
        double interval;
        int firstChange;
    };
    // A beat is 0.5 s. 1.5005 still fires on the third beat at 1.5 s, so the clock may fall short
    // by a hair, while 1.502 is too far off and waits for the fourth. An interval below one beat
    // fires on the first.
    for (const Case c : {Case{1.5, 3}, Case{1.5005, 3}, Case{1.502, 4}, Case{0.3, 1}, Case{4, 8}}) {
        SCOPED_TRACE(c.interval);
        WallFixture fixture;
        fixture.store.setShuffleVariedLayout(false);
        fixture.store.setImageChangeInterval(c.interval);
        auto wall = fixture.make(CollageLayout::collage, photos(12));
        wall->appear();
        // One beat short of the change, which shows that it does not come early; for the interval
        // 0.3 this runs no beat at all.
        fixture.beat(*wall, c.firstChange - 1);
        EXPECT_EQ(wall->advanceIndex(), 0);
        fixture.beat(*wall);
        EXPECT_EQ(wall->advanceIndex(), 1);
    }
}

TEST(CollageWallHeartbeat, MenusPausingAndFollowingHoldTheClocks)
{
    WallFixture fixture;
    fixture.store.setShuffleVariedLayout(false);
    auto wall = fixture.make(CollageLayout::collage, photos(12));
    wall->appear();
    fixture.beat(*wall, 4);
    int menu = 0;
    // The address of a local variable stands for the menu, so the end call must pass the same
    // pointer as the begin call.
    wall->menuBeganTracking(&menu);
    fixture.beat(*wall, 20);
    // The four beats before the menu are kept and the twenty during it do not count. Three more
    // bring the clock to 3.5, and the fourth reaches the interval of 4.
    EXPECT_EQ(wall->imageClock(), 2.0);
    wall->menuEndedTracking(&menu);
    fixture.beat(*wall, 3);
    EXPECT_EQ(wall->advanceIndex(), 0);
    fixture.beat(*wall);
    EXPECT_EQ(wall->advanceIndex(), 1);

    wall->setPaused(true);
    fixture.beat(*wall, 20);
    EXPECT_EQ(wall->advanceIndex(), 1);
    wall->setPaused(false);

    // A tile step holds the wall for two seconds.
    wall->navigateTile(2, true);
    // Three beats end 1.5 s after the step and leave the clock at 0. The fourth ends at 2.0 s,
    // where the hold is over, and counts its own 0.5.
    fixture.beat(*wall, 3);
    EXPECT_EQ(wall->imageClock(), 0);
    fixture.beat(*wall);
    EXPECT_EQ(wall->imageClock(), 0.5);
}

TEST(CollageWallHeartbeat, VariantTurnsEveryIntervalAndNeverStays)
{
    WallFixture fixture;
    // A long image interval keeps tile changes, and the random draws they would make, out of the
    // way of the scripted picks.
    fixture.store.setImageChangeInterval(1000);
    auto wall = fixture.make(CollageLayout::collage, photos(12));
    wall->appear();
    // 119 beats are 59.5 s; the next one completes the 60 s after which the variant turns.
    fixture.beat(*wall, 119);
    EXPECT_EQ(wall->variantIndex(), 0);
    fixture.random->script = {0};
    fixture.beat(*wall);
    EXPECT_EQ(wall->variantIndex(), 1); // a pick of the current variant moves on
    fixture.random->script = {3};
    wall->reshuffleVariant();
    EXPECT_EQ(wall->variantIndex(), 3);
    fixture.random->script = {3};
    wall->reshuffleVariant();
    // Picking 3 while 3 is showing moves on by one and wraps round to 0, as there are four
    // variants.
    EXPECT_EQ(wall->variantIndex(), 0);
}

// ---- Deck and changes -------------------------------------------------------------------------

TEST(CollageWallDeck, DrawsSkipExclusionsAndFallBackToTheLastItem)
{
    WallFixture fixture;
    fixture.random->highEnd = true; // the shuffle keeps pool order
    const auto items = photos(3);
    auto wall = fixture.make(CollageLayout::flow, items);
    wall->appear();
    // The wall has no size yet, so no tile has been dealt and the deck is still the full shuffle.
    ASSERT_EQ(wall->deck(), items);
    const std::set<QUuid> ab{items[0].id, items[1].id};
    // A draw takes the first photo in the deck that is not excluded and leaves the skipped ones in
    // place for later draws.
    EXPECT_EQ(wall->drawFromDeck(ab), items[2]);
    EXPECT_EQ(wall->deck(), (std::vector<ImageItem>{items[0], items[1]}));
    // Both photos left are excluded. The draw gives the last one instead of failing, so a small
    // pool still yields a photo.
    EXPECT_EQ(wall->drawFromDeck(ab), items[1]);
    EXPECT_EQ(wall->deck(), std::vector<ImageItem>{items[0]});
    EXPECT_EQ(wall->drawFromDeck({}), items[0]);
    EXPECT_EQ(wall->drawFromDeck({}), items[0]); // a fresh pass through the whole pool

    auto empty = fixture.make(CollageLayout::flow, {});
    // An empty pool is the case with no photo to give; callers must check the result.
    EXPECT_FALSE(empty->drawFromDeck({}));
}

TEST(CollageWallDeck, DealsTheShuffleFromTheEndInItsOrder)
{
    WallFixture fixture;
    fixture.random->script = {0, 1, 0}; // swap the last with the first, then the third with the second...
    const auto items = photos(4);
    auto wall = fixture.make(CollageLayout::flow, items);
    wall->appear();
    // For [0, 1, 2, 3] the draws 0, 1, 0 swap positions 3 and 0, then 2 and 1, then 1 and 0: [3,
    // 1, 2, 0], [3, 2, 1, 0], [2, 3, 1, 0].
    ASSERT_EQ(wall->deck(), (std::vector<ImageItem>{items[2], items[3], items[1], items[0]}));
    EXPECT_EQ(wall->drawFromDeck({items[2].id}), items[3]);
    // The photo skipped by the draw before is still first in the deck and comes next.
    EXPECT_EQ(wall->drawFromDeck({}), items[2]);
    EXPECT_EQ(wall->deck(), (std::vector<ImageItem>{items[1], items[0]}));
}

TEST(CollageWallDeck, MosaicChangesTilesInTurnWithPhotosNotOnTheWall)
{
    WallFixture fixture;
    auto wall = fixture.make(CollageLayout::collage, photos(20));
    wall->appear();
    for (int change = 0; change < 7; ++change) {
        const auto before = wall->slotItems();
        wall->advance(true);
        // Tiles change in slot order and start over after the sixth, so the seventh change is slot
        // 0 again.
        const int slot = change % 6;
        EXPECT_EQ(idsOf(before).count(wall->slotItems()[static_cast<std::size_t>(slot)].id), 0u) << change;
        for (int other = 0; other < 6; ++other) {
            if (other != slot) {
                EXPECT_EQ(wall->slotItems()[static_cast<std::size_t>(other)], before[static_cast<std::size_t>(other)]);
            }
        }
    }
}

TEST(CollageWallDeck, ScatterTableKeepsTwelveCardsAwayFromEachOther)
{
    WallFixture fixture;
    auto wall = fixture.make(CollageLayout::scatter, photos(3));
    wall->appear();
    const QPointF first = wall->drops()[0].unit;
    EXPECT_GE(first.x(), 0.16);
    EXPECT_LE(first.x(), 0.84);
    EXPECT_GE(first.y(), 0.18);
    EXPECT_LE(first.y(), 0.82);
    // One card from appear and twelve more make thirteen, and the cap leaves twelve.
    for (int index = 0; index < 12; ++index)
        wall->advance(true);
    EXPECT_EQ(wall->drops().size(), 12u);

    // The best of 20 candidates is the one farthest from its nearest card.
    WallFixture scripted;
    auto table = scripted.make(CollageLayout::scatter, photos(5));
    // A shuffle of five photos makes four draws; the first card then takes x, y, rotation and
    // scale in that order.
    scripted.random->script = {0, 0, 0, 0, 0.5, 0.5, 0, 1}; // shuffle, first card at the centre, no turn, scale 1
    table->appear();
    ASSERT_EQ(table->drops()[0].unit, QPointF(0.5, 0.5));
    scripted.random->script = {};
    for (int index = 0; index < 19; ++index) {
        scripted.random->script.push_back(0.5);
        scripted.random->script.push_back(0.55);
    }
    // Ten values are five x and y pairs, so this becomes the sixth candidate. The offset must be
    // even, or the pairs after it would be split. The point is about 0.47 from the centre card and
    // the other nineteen are 0.05 away.
    scripted.random->script.insert(scripted.random->script.begin() + 10, {0.16, 0.18});
    table->advance(true);
    EXPECT_EQ(table->arrangementAs<engine::CollageScatterArrangement>().lastPoint(), QPointF(0.16, 0.18));
}

TEST(CollageWallDeck, ATableKnowsThePhotoAndSizeOfTheCardItDealsNextOnlyWhereItDealsItself)
{
    // Seven photos: the four newest cards keep their photos out of the next draw, so the card
    // dealt is often not the deck's first, and the deck runs out and is shuffled again.
    // The card dealt as the deck runs out and is shuffled anew is known ahead like any other.
    WallFixture fixture;
    auto table = fixture.make(CollageLayout::scatter, photos(7));
    table->appear();
    for (int change = 0; change < 30; ++change) {
        // Asked before the card is dealt. Asking must not use up a photo or a random value, or the
        // card dealt next would differ from the one announced.
        const std::optional<engine::CollageComingCard> coming = table->comingNext();
        ASSERT_TRUE(coming) << "change " << change;
        table->advance(true);
        EXPECT_EQ(table->drops().back().item.id, coming->item.id) << "change " << change;
        EXPECT_EQ(table->drops().back().scale, coming->scale) << "change " << change;
    }

    const auto leader = fixture.make(CollageLayout::scatter, photos(7), CollageRole::mirrorLeader);
    leader->appear();
    const auto follower = fixture.make(CollageLayout::scatter, photos(7), CollageRole::mirrorFollower);
    follower->appear();
    EXPECT_TRUE(leader->comingNext().has_value());
    EXPECT_FALSE(follower->comingNext().has_value()) << "a follower deals nothing itself";
    const auto wall = fixture.make(CollageLayout::flow, photos(7));
    wall->appear();
    EXPECT_FALSE(wall->comingNext().has_value()) << "a Photo Wall's next tile is no card to decode ahead";
}

TEST(CollageWallDeck, ATableShufflesTheDeckItEmptiedAheadWithoutChangingWhatItDeals)
{
    // Every random draw a table makes, by its range: a shuffle of n photos draws in 0...n.
    WallFixture fixture;
    std::vector<std::pair<double, double>> draws;
    const auto items = photos(4);
    CollageWall::Inputs inputs;
    inputs.pool = {items[0], items[1], items[2]};
    inputs.layout = CollageLayout::scatter;
    // Built by hand and not by the fixture's make, since the random callback has to note the range
    // of each draw before passing it on.
    auto table = std::make_unique<CollageWall>(
        std::move(inputs), fixture.store, &fixture.coordinator,
        fixture.time.scheduler(), [&draws, source = fixture.random](double low, double high) {
            draws.emplace_back(low, high);
            return (*source)(low, high);
        });
    table->appear();
    // A shuffle of n photos makes n - 1 draws with the range shrinking by one, so three photos
    // give two draws.
    const auto shuffle = [](std::vector<std::pair<double, double>>& into) {
        into.insert(into.end(), {{0, 3}, {0, 2}});
    };
    // Lists the draws of one card: x and y for each candidate, the rotation, then the size of the
    // card after it. A card's size is drawn one card ahead, which lets comingNext report it; the
    // first card has no card before it and draws its own size too.
    const auto card = [](std::vector<std::pair<double, double>>& into, int candidates, bool firstScale) {
        for (int candidate = 0; candidate < candidates; ++candidate)
            into.insert(into.end(), {{0.16, 0.84}, {0.18, 0.82}});
        into.push_back({-13, 13});
        if (firstScale)
            into.push_back({0.85, 1.15});
        into.push_back({0.85, 1.15}); // the next card's size
    };
    std::vector<std::pair<double, double>> expected;
    // The list grows through the test, so each comparison covers the draws from the very start.
    // The first card has an empty table around it and needs a single candidate; later ones weigh
    // 20.
    shuffle(expected);
    card(expected, 1, true);
    EXPECT_EQ(draws, expected);
    table->advance(true);
    table->advance(true);
    // The third card emptied the deck: it is shuffled at once, after that card's own draws, in
    // the order the next draw would have shuffled it.
    card(expected, 20, false);
    card(expected, 20, false);
    shuffle(expected);
    EXPECT_EQ(draws, expected);
    std::set<QUuid> pass;
    for (const ImageItem& item : table->deck())
        pass.insert(item.id);
    EXPECT_EQ(pass, idsOf({items[0], items[1], items[2]})) << "the new pass holds the whole pool";

    // A photo that joins before the next draw is in that pass, as if the draw had shuffled.
    table->setPool(items);
    EXPECT_EQ(idsOf(table->deck()), idsOf(items));
    const auto coming = table->comingNext();
    ASSERT_TRUE(coming);
    table->advance(true);
    EXPECT_EQ(table->drops().back().item, coming->item);
}

TEST(CollageWallDeck, TileStepsWalkTheirOwnHistory)
{
    WallFixture fixture;
    fixture.random->highEnd = true;
    const auto pool = photos(12);
    auto wall = fixture.make(CollageLayout::collage, pool);
    wall->appear(); // tiles show photos 0 to 5
    // The list starts with the photo tile 0 opens with. Eighteen changes over six tiles change
    // tile 0 three times, and noting it after each round of six gives four photos in all.
    std::vector<ImageItem> shown{wall->slotItems()[0]};
    for (int change = 0; change < 18; ++change) {
        wall->advance(false);
        if (change % 6 == 5)
            shown.push_back(wall->slotItems()[0]);
    }
    ASSERT_EQ(shown.size(), 4u);
    // Three steps back go through the three changes to the first photo. The two steps forward
    // after them must follow the same trail and not draw new photos.
    for (int back = 0; back < 3; ++back)
        wall->navigateTile(0, false);
    EXPECT_EQ(wall->slotItems()[0], shown[0]);
    wall->navigateTile(0, true);
    wall->navigateTile(0, true);
    EXPECT_EQ(wall->slotItems()[0], shown[2]);
    wall->navigateTile(0, true);
    EXPECT_EQ(wall->slotItems()[0], shown[3]);
    wall->navigateTile(0, true); // nothing ahead: the next pool photo no other tile shows
    const auto next = wall->slotItems()[0];
    EXPECT_NE(next, shown[3]);
    for (int other = 1; other < 6; ++other)
        EXPECT_NE(next, wall->slotItems()[static_cast<std::size_t>(other)]);

    const double before = wall->lastInteractionAt();
    fixture.time.advance(1);
    // There is no tile 9. The step must not count as an interaction either, or it would hold the
    // wall for nothing.
    wall->navigateTile(9, true);
    EXPECT_EQ(wall->lastInteractionAt(), before);
}

// ---- Undo and staggered swaps --------------------------------------------------------------------

TEST(CollageWallUndo, StepBackSkipsTilesChangedSince)
{
    WallFixture fixture;
    auto wall = fixture.make(CollageLayout::collage, photos(20));
    wall->appear();
    const auto start = wall->slotItems();
    wall->handleWallStep(CollageWallStep::forward); // tile 0
    wall->navigateTile(0, true);                    // tile 0 again, by hand
    const auto stepped = wall->slotItems()[0];
    wall->handleWallStep(CollageWallStep::forward); // tile 1
    // Undoes the change of tile 1, the newest batch. The hand step on tile 0 made no batch of its
    // own.
    wall->handleWallStep(CollageWallStep::back);
    EXPECT_EQ(wall->slotItems()[1], start[1]);
    // This batch expects tile 0 to show the photo the first step brought in. The tile has moved on
    // since, so it stays, but the batch is used up.
    wall->handleWallStep(CollageWallStep::back);
    EXPECT_EQ(wall->slotItems()[0], stepped);
    EXPECT_TRUE(wall->wallHistory().batches().empty());
}

TEST(CollageWallUndo, StaggeredSwapsLandInTheirBatchBeforeAStepBack)
{
    WallFixture fixture;
    fixture.store.setFlowTilesPerChange(3);
    fixture.store.setImageChangeInterval(1);
    fixture.store.setFlowInfiniteScroll(false);
    auto wall = fixture.make(CollageLayout::flow, photos(80));
    wall->appear();
    wall->setSize(1920, 1080);
    const auto start = wall->slotItems();

    wall->advance(true);
    // Of three tiles per change one is swapped at once and two wait in the scheduler, so the batch
    // holds one swap so far.
    EXPECT_EQ(wall->arrangementAs<engine::CollageFlowArrangement>().pendingSwaps(), 2u);
    EXPECT_EQ(wall->wallHistory().batches().back().size(), 1u);
    wall->handleWallStep(CollageWallStep::back); // the two pending swaps land first, then all three undo
    EXPECT_EQ(wall->slotItems(), start);
    EXPECT_EQ(wall->arrangementAs<engine::CollageFlowArrangement>().pendingSwaps(), 0u);
    // Long enough for the two delayed swaps to have fired; had the step back left them scheduled,
    // they would change the tiles again here.
    fixture.time.advance(5);
    EXPECT_EQ(wall->slotItems(), start);

    // They land within 0.1 ... 0.6 s when left alone; a forward step swaps three at once.
    wall->advance(true);
    // Just short of the earliest landing at 0.1 s. The next advance brings the total to 0.6001 s,
    // just past the latest.
    fixture.time.advance(0.0999);
    EXPECT_EQ(wall->wallHistory().batches().back().size(), 1u);
    fixture.time.advance(0.5002);
    EXPECT_EQ(wall->wallHistory().batches().back().size(), 3u);
    wall->handleWallStep(CollageWallStep::forward);
    EXPECT_EQ(wall->wallHistory().batches().back().size(), 3u);
    EXPECT_EQ(wall->arrangementAs<engine::CollageFlowArrangement>().pendingSwaps(), 0u);
}

TEST(CollageWallUndo, PendingSwapsDieWithTheWall)
{
    WallFixture fixture;
    fixture.store.setFlowTilesPerChange(4);
    fixture.store.setFlowInfiniteScroll(false);
    auto wall = fixture.make(CollageLayout::flow, photos(80));
    wall->appear();
    wall->setSize(1920, 1080);
    wall->advance(true);
    ASSERT_GT(fixture.time.scheduler().pendingCount(), 0u);
    // Destroying the wall must take its scheduled swaps with it, since they would otherwise run
    // against a wall that is gone. The advance afterwards would run any that were left.
    wall.reset();
    EXPECT_EQ(fixture.time.scheduler().pendingCount(), 0u);
    fixture.time.advance(5);
}

// ---- Scroll -------------------------------------------------------------------------------------

TEST(CollageWallScroll, OffsetHoldsResumesAndReBasesWithoutJumping)
{
    WallFixture fixture;
    // With no pointer pause and one shared direction, speed, pausing and reversing are what
    // decides the offset.
    fixture.store.setFlowScrollPointerPause(0);
    fixture.store.setFlowScrollBidirectional(false);
    auto wall = fixture.make(CollageLayout::flow, photos(80));
    wall->appear();
    wall->setSize(1920, 1080);
    ASSERT_TRUE(wall->isScrolling());
    fixture.time.advance(10);
    // 10 s at the default 18 points a second.
    EXPECT_NEAR(wall->arrangementAs<engine::CollageFlowArrangement>().scrollOffset(wall->now()), 180, 1e-6);
    wall->setPaused(true);
    fixture.time.advance(3);
    EXPECT_NEAR(wall->arrangementAs<engine::CollageFlowArrangement>().scrollOffset(wall->now()), 180, 1e-6);
    fixture.store.setFlowScrollSpeed(36);
    wall->setPaused(false);
    fixture.time.advance(5);
    // The pause of 3 s adds nothing, and 5 s at the new speed of 36 add 180 to the 180 reached
    // before.
    EXPECT_NEAR(wall->arrangementAs<engine::CollageFlowArrangement>().scrollOffset(wall->now()), 360, 1e-6);
    fixture.store.setFlowScrollSpeed(9);
    // A new speed applies from this moment on. Speed times the whole scrolling time would give 9 *
    // 15 = 135 and make the wall jump back from 360.
    EXPECT_NEAR(wall->arrangementAs<engine::CollageFlowArrangement>().scrollOffset(wall->now()), 360, 1e-6);
    fixture.time.advance(2);
    EXPECT_NEAR(wall->arrangementAs<engine::CollageFlowArrangement>().scrollOffset(wall->now()), 378, 1e-6);
    fixture.store.toggleScrollReversed();
    EXPECT_NEAR(wall->arrangementAs<engine::CollageFlowArrangement>().scrollOffset(wall->now()), 378, 1e-6);
    fixture.time.advance(2);
    // Reversed, 2 s at 9 points a second take 18 off the 378.
    EXPECT_NEAR(wall->arrangementAs<engine::CollageFlowArrangement>().scrollOffset(wall->now()), 360, 1e-6);

    // Every line's phase stays within its period, also with a negative offset.
    const auto layout = engine::layoutCollageWall(*wall, {1920, 1080}, wall->now() + 1000);
    for (const auto& line : layout.lines) {
        EXPECT_GE(line.phase, 0);
        EXPECT_LT(line.phase, line.period);
        // One period more than the window is needed: a line may be shifted by nearly a whole
        // period and must still reach the far edge of the 1080 points.
        EXPECT_GE(line.copies * line.period, 1080 + line.period);
    }
}

TEST(CollageWallScroll, PointerPauseHoldsUntilThePointerRests)
{
    WallFixture fixture;
    fixture.store.setFlowScrollPointerPause(2);
    auto wall = fixture.make(CollageLayout::flow, photos(80));
    wall->appear();
    wall->setSize(1920, 1080);
    ASSERT_TRUE(wall->isScrolling());
    wall->setExternalInteractionAt(wall->now());
    EXPECT_FALSE(wall->isScrolling());
    fixture.time.advance(1);
    // A second move one second into the pause starts the two seconds anew. 1.999 s later the wall
    // still holds, and at 2.001 s it scrolls again without having been ticked.
    wall->setExternalInteractionAt(wall->now());
    fixture.time.advance(1.999);
    EXPECT_FALSE(wall->isScrolling());
    fixture.time.advance(0.002);
    EXPECT_TRUE(wall->isScrolling());

    fixture.store.setFlowScrollPointerPause(0);
    wall->setExternalInteractionAt(wall->now());
    // With a pause of 0 pointer moves no longer hold the wall, but an open menu still does.
    EXPECT_TRUE(wall->isScrolling());
    int menu = 0;
    wall->menuBeganTracking(&menu);
    EXPECT_FALSE(wall->isScrolling());
    wall->menuEndedTracking(&menu);
    EXPECT_TRUE(wall->isScrolling());
}

// ---- Reflow and recycling -----------------------------------------------------------------------

// A vertical flow wall of two columns, 400 x 1000, whose column width is 191.
struct ScrollingColumns {
    // The fixture comes first so that the wall, declared after it, is destroyed before the store
    // and clock it uses.
    WallFixture fixture;
    std::unique_ptr<CollageWall> wall;

    ScrollingColumns()
    {
        fixture.store.setFlowScrollPointerPause(0);
        fixture.store.setFlowColumnAdjustment(-6);
        wall = fixture.make(CollageLayout::flow, photos(200));
        wall->appear();
        wall->setSize(400, 1000);
    }
    // The point of the column's track that lies at the window start: the offset, signed by the
    // column's direction, less the column's anchor, which is 0 until a reflow has set one.
    double windowStart(int column) const
    {
        const auto& flow = wall->arrangementAs<engine::CollageFlowArrangement>();
        const auto& anchors = flow.trackAnchor();
        const auto found = anchors.find(column);
        return flow.directionSign(column) * flow.scrollOffset(wall->now()) - (found == anchors.end() ? 0 : found->second);
    }
};

TEST(CollageWallReflow, GrowingTileBeforeTheWindowKeepsThePhotosOnScreenStill)
{
    ScrollingColumns setup;
    auto& wall = *setup.wall;
    ASSERT_EQ(wall.arrangementAs<engine::CollageFlowArrangement>().seededColumns(), 2);
    setup.fixture.time.advance(500.0 / 18); // column 0 has moved 500 points: past its first tile
    // Stops the scroll, so a shift seen after this comes from the reflow and not from movement.
    wall.setPaused(true);
    const auto column = wall.arrangementAs<engine::CollageFlowArrangement>().slotsOfLine(0, 2);
    const double before = setup.windowStart(0);
    // 191 / aspect = 241 makes the first tile 50 points longer.
    wall.noteAspect(191.0 / 241.0, wall.slotItems()[static_cast<std::size_t>(column[0])].id);
    // The track before the window grew by 50, so the window start has to move 50 along it to keep
    // showing the same photos.
    EXPECT_NEAR(setup.windowStart(0) - before, 50, 1e-6);

    // A tile growing at the window start keeps the point at the window start where it is.
    const auto& flow = wall.arrangementAs<engine::CollageFlowArrangement>();
    const int atStart = flow.visibleTiles(0, flow.scrollOffset(wall.now()))[0];
    const double start = setup.windowStart(0);
    // Aspect 0.5 makes this tile 382 long. It reaches into the window, so its growth goes to the
    // far side and the window start does not move.
    wall.noteAspect(0.5, wall.slotItems()[static_cast<std::size_t>(atStart)].id);
    EXPECT_NEAR(setup.windowStart(0), start, 1e-6);
}

TEST(CollageWallReflow, RecyclingRenewsTheTileAboutToScrollIntoView)
{
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        ScrollingColumns setup;
        auto& wall = *setup.wall;
        if (reversed)
            setup.fixture.store.toggleScrollReversed();
        setup.fixture.time.advance(3);
        const double offset = wall.arrangementAs<engine::CollageFlowArrangement>().scrollOffset(wall.now());
        std::vector<int> expected;
        for (int column = 0; column < 2; ++column) {
            const auto tiles = wall.arrangementAs<engine::CollageFlowArrangement>().slotsOfLine(column, 2);
            const auto visible = wall.arrangementAs<engine::CollageFlowArrangement>().visibleTiles(column, offset);
            const std::set<int> shown(visible.begin(), visible.end());
            // The column's own sign times the reversal gives the direction it really moves in, and
            // with it the side where new tiles come in.
            const bool forward = wall.arrangementAs<engine::CollageFlowArrangement>().directionSign(column) * (reversed ? -1 : 1) > 0;
            for (std::size_t index = 0; index < tiles.size(); ++index) {
                // A column is a ring, so the tile after the last one is the first; without the
                // wrap, a run ending at the last tile would find no neighbour.
                const int next = tiles[(index + 1) % tiles.size()];
                if (forward && shown.count(tiles[index]) && !shown.count(next)) {
                    expected.push_back(next);
                    break;
                }
                if (!forward && !shown.count(tiles[index]) && shown.count(next)) {
                    expected.push_back(tiles[index]);
                    break;
                }
            }
            // Checks that this column gave exactly one tile, as expected.back() below would
            // otherwise belong to the column before.
            ASSERT_EQ(expected.size(), static_cast<std::size_t>(column + 1));
            // Forward it is the tile after the visible run; backward the one before it.
            const auto position = static_cast<std::size_t>(std::find(tiles.begin(), tiles.end(), expected.back()) - tiles.begin());
            const std::size_t neighbour = forward ? (position + tiles.size() - 1) % tiles.size() : (position + 1) % tiles.size();
            EXPECT_EQ(shown.count(tiles[position]), 0u);
            EXPECT_EQ(shown.count(tiles[neighbour]), 1u);
        }
        const auto before = wall.slotItems();
        wall.arrangementAs<engine::CollageFlowArrangement>().recycleScrolledTiles();
        for (std::size_t slot = 0; slot < before.size(); ++slot) {
            const bool chosen = std::find(expected.begin(), expected.end(), static_cast<int>(slot)) != expected.end();
            // Works both ways: the chosen tiles must have a new photo and the rest must keep
            // theirs.
            EXPECT_EQ(wall.slotItems()[slot] != before[slot], chosen) << slot;
        }
        // Recycling is part of scrolling and not a wall step, so it leaves no batch and a step
        // back cannot undo it.
        EXPECT_TRUE(wall.wallHistory().batches().empty());
    }
}

// ---- Saving and restoring ---------------------------------------------------------------------

TEST(CollageWallSaving, SavedWallsThatDoNotFitAreRefused)
{
    const auto pool = photos(30);
    struct Case {
        const char* name;
        std::function<void(engine::CollageWallState&, WallFixture&)> spoil;
        bool restored;
    };
    // Each case spoils one property of a state that would otherwise fit. A single photo from
    // outside the pool is enough to refuse the whole state, and so is the orientation, though this
    // wall is a mosaic.
    const Case cases[] = {
        {"fits", [](auto&, auto&) {}, true},
        {"other layout", [](auto& state, auto&) { state.layout = CollageLayout::flow; }, false},
        {"other orientation", [](auto& state, auto&) { state.flowOrientation = FlowOrientation::horizontal; }, false},
        {"older pool", [](auto& state, auto&) { state.poolGeneration = 2; }, false},
        {"empty", [](auto& state, auto&) { state.slotItems.clear(); }, false},
        {"photo left the pool", [](auto& state, auto&) { state.slotItems[2] = newItem("/elsewhere.jpg"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WallFixture fixture;
        auto first = fixture.make(CollageLayout::collage, pool, CollageRole::independent, 3);
        first->appear();
        first->setSize(1920, 1080);
        // A pick of the variant already showing moves on to 1. A wall that was not restored starts
        // at 0, which lets the check below tell the two apart.
        fixture.random->script = {0};
        first->reshuffleVariant();
        first->disappear();
        ASSERT_TRUE(fixture.saved);
        // Copied before the state is spoiled, as some cases change the slot items themselves.
        const auto savedSlots = fixture.saved->slotItems;
        c.spoil(*fixture.saved, fixture);
        auto second = fixture.make(CollageLayout::collage, pool, CollageRole::independent, 3);
        second->appear();
        EXPECT_EQ(second->slotItems() == savedSlots, c.restored);
        // Photos and variant come back together or not at all.
        EXPECT_EQ(second->variantIndex() == 1, c.restored);
    }

    // A follower never saves its wall, and an empty wall saves nothing.
    WallFixture fixture;
    auto follower = fixture.make(CollageLayout::collage, pool, CollageRole::mirrorFollower);
    follower->appear();
    follower->disappear();
    auto empty = fixture.make(CollageLayout::collage, {});
    empty->appear();
    empty->disappear();
    EXPECT_FALSE(fixture.saved);
}

// ---- Pool changes -----------------------------------------------------------------------------

TEST(CollageWallPool, RemovingAShownPhotoReplacesItsTileEverywhere)
{
    WallFixture fixture;
    auto pool = photos(12);
    auto wall = fixture.make(CollageLayout::collage, pool, CollageRole::mirrorLeader);
    wall->appear();
    wall->advance(false);
    // A copy, since the tile is replaced and the pool entry erased before the id is looked up
    // again.
    const ImageItem gone = wall->slotItems()[3];
    const int seq = fixture.coordinator.seq();
    pool.erase(std::find(pool.begin(), pool.end(), gone));
    wall->setPool(pool);
    EXPECT_EQ(idsOf(wall->slotItems()).count(gone.id), 0u);
    EXPECT_EQ(idsOf(wall->deck()).count(gone.id), 0u);
    // The replacement goes out to followers as a single broadcast.
    EXPECT_EQ(fixture.coordinator.seq(), seq + 1);

    // A photo no tile shows leaves everything as it was.
    const auto slotsBefore = wall->slotItems();
    const auto deckBefore = wall->deck();
    ImageItem unseen = deckBefore.front();
    pool.erase(std::find(pool.begin(), pool.end(), unseen));
    wall->setPool(pool);
    EXPECT_EQ(wall->slotItems(), slotsBefore);
    EXPECT_EQ(wall->deck(), deckBefore);
}

// ---- Mirroring --------------------------------------------------------------------------------

TEST(CollageWallMirroring, FollowerCopiesTheLeaderAndNeverChangesOnItsOwn)
{
    WallFixture fixture;
    const auto pool = photos(40);
    auto leader = fixture.make(CollageLayout::collage, pool, CollageRole::mirrorLeader);
    auto follower = fixture.make(CollageLayout::collage, pool, CollageRole::mirrorFollower);
    leader->appear();
    // The leader publishes its wall as it appears, so the follower that comes later finds a
    // broadcast to copy.
    EXPECT_EQ(fixture.coordinator.seq(), 1);
    follower->appear();
    EXPECT_EQ(follower->slotItems(), leader->slotItems());

    fixture.store.setImageChangeInterval(0.5);
    fixture.time.advance(0.5);
    // Both walls get the same beat, but only the leader changes a tile and publishes; the number
    // rises by one and not by two.
    leader->tick();
    follower->tick();
    EXPECT_EQ(follower->slotItems(), leader->slotItems());
    EXPECT_EQ(fixture.coordinator.seq(), 2);
    // Steps on a follower are ignored, as a change of its own would set it apart from the leader.
    follower->handleWallStep(CollageWallStep::forward);
    follower->navigateTile(0, true);
    EXPECT_EQ(follower->slotItems(), leader->slotItems());
    EXPECT_EQ(fixture.coordinator.seq(), 2);

    fixture.random->script = {2};
    leader->reshuffleVariant();
    EXPECT_EQ(follower->variantIndex(), 2);
    leader->handleWallStep(CollageWallStep::back);
    EXPECT_EQ(follower->slotItems(), leader->slotItems());

    // After a clear, the next broadcast is applied whatever its number.
    fixture.coordinator.clear();
    // A clear takes away the broadcast but not the photos the follower already shows.
    EXPECT_EQ(follower->slotItems(), leader->slotItems());
    follower->setRole(CollageRole::independent);
    follower->setRole(CollageRole::mirrorLeader); // a new leader publishes its wall at once
    EXPECT_EQ(fixture.coordinator.mirror()->kind, engine::CollageMutationKind::seed);
}

TEST(CollageWallMirroring, FlowFollowerKeepsTheLeadersPhotosWhenItLaysOutItsLines)
{
    WallFixture fixture;
    fixture.store.setFlowInfiniteScroll(false);
    const auto pool = photos(200);
    auto leader = fixture.make(CollageLayout::flow, pool, CollageRole::mirrorLeader);
    auto follower = fixture.make(CollageLayout::flow, pool, CollageRole::mirrorFollower);
    leader->appear();
    leader->setSize(1920, 1080);
    follower->appear();
    follower->setSize(1280, 1024);
    EXPECT_EQ(follower->slotItems(), leader->slotItems());
    // 1280 / 400 = 3.2 gives the follower 3 columns where the leader has 5. The slot items are
    // shared, while the division into columns belongs to each wall.
    EXPECT_EQ(follower->arrangementAs<engine::CollageFlowArrangement>().seededColumns(), 3);
    fixture.store.setFlowColumnAdjustment(1); // both walls lay out again; the follower keeps the leader's photos
    EXPECT_EQ(follower->slotItems(), leader->slotItems());
    const auto layout = engine::layoutCollageWall(*follower, {1280, 1024}, follower->now());
    // With endless scrolling off the layout consists of plain tiles, and the moving lines stay
    // empty.
    EXPECT_TRUE(layout.lines.empty());
    EXPECT_FALSE(layout.tiles.empty());
    EXPECT_FALSE(follower->isScrolling());
}

TEST(CollageWallMirroring, IndependentWallsPublishNothingAndEmptyPoolsDoNothing)
{
    WallFixture fixture;
    auto wall = fixture.make(CollageLayout::scatter, photos(4));
    wall->appear();
    wall->advance(true);
    EXPECT_EQ(fixture.coordinator.seq(), 0);

    auto empty = fixture.make(CollageLayout::collage, {}, CollageRole::mirrorLeader);
    empty->appear();
    // Ten seconds pass the default interval of 4, so a change falls due and has to cope with an
    // empty pool.
    fixture.beat(*empty, 20);
    empty->handleWallStep(CollageWallStep::forward);
    EXPECT_TRUE(empty->slotItems().empty());
    // Even a leader publishes nothing while its wall is empty, so followers are not handed a blank
    // one.
    EXPECT_EQ(fixture.coordinator.seq(), 0);
}

} // namespace
