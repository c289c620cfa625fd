/*
 * Tests the records behind a collage wall apart from the wall itself. CollageWallHistory groups
 * slot swaps into batches and turns the current slot items into the ones before the newest batch;
 * the drop list functions return a changed copy of the scatter table; the coordinator numbers
 * broadcasts and keeps the latest one. The tests feed them plain items, with no clock, settings or
 * random source.
 */
#include "DisplayEngine/Collage/CollageCoordinator.h"
#include "DisplayEngine/Collage/CollageDropList.h"
#include "DisplayEngine/Collage/CollageWallHistory.h"
#include "support/TestItemIds.h"

#include <gtest/gtest.h>

using testing_support::freshItemId;

using engine::CollageDrop;
using engine::CollageSlotSwap;
using engine::CollageWallHistory;
using engine::ImageItem;

namespace {

std::vector<ImageItem> photos(int count)
{
    std::vector<ImageItem> items;
    for (int index = 0; index < count; ++index)
        items.emplace_back(freshItemId(), "/wall/photo" + std::to_string(index) + ".jpg");
    return items;
}

CollageDrop card(const ImageItem& item) { return CollageDrop{QUuid::createUuid(), item, QPointF(0.5, 0.5), 0, 1}; }

TEST(CollageWallHistory, DepthIsAtLeastOneAndOldBatchesFallOff)
{
    EXPECT_EQ(CollageWallHistory(0).depth(), 1);
    EXPECT_EQ(CollageWallHistory(-3).depth(), 1);
    EXPECT_EQ(CollageWallHistory(2).depth(), 2);

    // Nine batches into a depth of 8 push out the first, so the oldest one left is the batch of
    // index 1.
    const auto items = photos(9);
    CollageWallHistory history(8);
    for (int index = 0; index < 9; ++index) {
        history.beginBatch();
        history.record({0, items[static_cast<std::size_t>(index)], items[0]});
    }
    ASSERT_EQ(history.batches().size(), 8u);
    EXPECT_EQ(history.batches().front().front().outgoing, items[1]);

    CollageWallHistory fresh;
    // A swap recorded before any beginBatch opens a batch of its own instead of being lost.
    fresh.record({2, items[0], items[1]});
    ASSERT_EQ(fresh.batches().size(), 1u);
    EXPECT_EQ(fresh.batches()[0], (std::vector<CollageSlotSwap>{{2, items[0], items[1]}}));
}

TEST(CollageWallHistory, PopSkipsEmptyBatchesAndUndoesNewestSwapFirst)
{
    const auto items = photos(6);
    const ImageItem& a = items[0];
    const ImageItem& b = items[1];
    const ImageItem& c = items[2];
    const ImageItem& d = items[3];
    CollageWallHistory history;
    history.beginBatch();
    history.record({0, a, b}); // slot 0: a -> b
    history.record({0, b, c}); // then b -> c, in the same batch
    history.beginBatch();
    history.beginBatch();

    const auto undone = history.popLastBatch({c, d});
    ASSERT_TRUE(undone);
    // Order matters because a swap is undone only where the slot still shows its incoming photo.
    // Oldest first, a -> b would be skipped as slot 0 shows c, and c -> b would then leave the
    // slot at b.
    EXPECT_EQ(undone->at(0), a); // c -> b, then b -> a
    EXPECT_EQ(undone->at(1), d);
    EXPECT_TRUE(history.batches().empty());

    CollageWallHistory empties;
    empties.beginBatch();
    empties.beginBatch();
    // With nothing but empty batches there is no result, and the empty ones are cleared away all
    // the same.
    EXPECT_FALSE(empties.popLastBatch({a}));
    EXPECT_TRUE(empties.batches().empty());
}

TEST(CollageWallHistory, PopLeavesTilesThatChangedSinceAndSlotsThatAreGone)
{
    const auto items = photos(6);
    CollageWallHistory history;
    history.beginBatch();
    history.record({0, items[0], items[1]});
    history.record({1, items[2], items[3]}); // tile 1 was stepped on to items[4] since
    history.record({-1, items[0], items[1]});
    history.record({7, items[0], items[1]});
    // Slot 0 still shows items[1], the incoming photo, and goes back to items[0]. Slot 1 shows
    // items[4] instead of items[3] and stays. Slots -1 and 7 lie outside the two tiles and must be
    // passed over, not indexed.
    const auto undone = history.popLastBatch({items[1], items[4]});
    ASSERT_TRUE(undone);
    EXPECT_EQ(*undone, (std::vector<ImageItem>{items[0], items[4]}));
}

TEST(CollageWallHistory, RetainKeepsSwapsWhoseBothPhotosStay)
{
    const auto items = photos(4);
    CollageWallHistory history;
    history.beginBatch();
    history.record({0, items[0], items[1]});
    history.beginBatch();
    history.record({1, items[2], items[3]});
    history.record({2, items[1], items[2]});
    // Of the second batch one swap brought in items[3] and goes; the other keeps the batch alive.
    history.retainSwaps([&](const ImageItem& item) { return item != items[3]; });
    ASSERT_EQ(history.batches().size(), 2u);
    EXPECT_EQ(history.batches()[1], (std::vector<CollageSlotSwap>{{2, items[1], items[2]}}));
    // This empties the first batch, and a batch left without swaps is removed, so the count drops
    // from 2 to 1.
    history.retainSwaps([&](const ImageItem& item) { return item != items[0]; });
    ASSERT_EQ(history.batches().size(), 1u);
}

TEST(CollageDropList, AppendKeepsTheCapAndBringToFrontMovesOneCard)
{
    const auto items = photos(13);
    std::vector<CollageDrop> table;
    for (int index = 0; index < 12; ++index)
        table = engine::appendDrop(std::move(table), card(items[static_cast<std::size_t>(index)]), 12);
    const QUuid oldest = table.front().id;
    const CollageDrop newest = card(items[12]);
    // The list runs from the oldest card to the topmost. At the cap of 12, adding a thirteenth
    // drops the one at the front and puts the new card at the back.
    table = engine::appendDrop(std::move(table), newest, 12);
    ASSERT_EQ(table.size(), 12u);
    EXPECT_NE(table.front().id, oldest);
    EXPECT_EQ(table.back(), newest);
    EXPECT_EQ(engine::appendDrop({card(items[0]), card(items[1]), card(items[2])}, newest, 12).size(), 4u);

    const std::vector<CollageDrop> three{card(items[0]), card(items[1]), card(items[2])};
    // "Front" means the front of the table, which is the end of the vector. The others keep their
    // order, and a card already on top or an unknown id changes nothing.
    const auto raised = engine::bringDropToFront(three, three[0].id);
    EXPECT_EQ(raised, (std::vector<CollageDrop>{three[1], three[2], three[0]}));
    EXPECT_EQ(engine::bringDropToFront(three, three[2].id), three);
    EXPECT_EQ(engine::bringDropToFront(three, QUuid::createUuid()), three);
}

TEST(CollageCoordinator, PublishCountsAndClearTellsOnlyWhenThereWasABroadcast)
{
    engine::CollageCoordinator coordinator;
    int changes = 0;
    QObject::connect(&coordinator, &engine::CollageCoordinator::mirrorChanged, [&] { ++changes; });
    coordinator.clear();
    EXPECT_EQ(changes, 0);

    const auto items = photos(2);
    coordinator.publish(engine::CollageLayout::collage, items, {}, 2, engine::CollageMutationKind::seed);
    coordinator.publish(engine::CollageLayout::collage, {items[1]}, {}, 3, engine::CollageMutationKind::reshuffleVariant);
    ASSERT_TRUE(coordinator.mirror());
    EXPECT_EQ(coordinator.mirror()->seq, 2);
    EXPECT_EQ(coordinator.mirror()->variantIndex, 3);
    EXPECT_EQ(coordinator.mirror()->kind, engine::CollageMutationKind::reshuffleVariant);
    EXPECT_EQ(coordinator.mirror()->slotItems, std::vector<ImageItem>{items[1]});

    coordinator.clear();
    EXPECT_FALSE(coordinator.mirror());
    // Two publishes and the clear that removed a broadcast make 3; the clear at the start, with
    // nothing to remove, sent no signal.
    EXPECT_EQ(changes, 3);
    coordinator.publish(engine::CollageLayout::flow, {}, {}, 0, engine::CollageMutationKind::seed);
    // Numbering goes on after a clear: two broadcasts before it, so this one is 3 and not 1.
    EXPECT_EQ(coordinator.seq(), 3);
}

} // namespace
