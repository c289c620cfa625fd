/*
 * Drives a leader and a follower wall through one step forward and one back for three layouts, and
 * compares the photos they show. Only the leader is stepped, so a matching follower proves that
 * the change reached it. What a wall shows is flattened to a list of ids, and the lists are
 * compared place by place.
 */
#include "CollageWallFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace collage_testing;
using engine::CollageWallStep;

namespace {

std::vector<QUuid> shownIds(const CollageWall& wall)
{
    std::vector<QUuid> ids;
    for (const auto& item : wall.slotItems())
        ids.push_back(item.id);
    for (const auto& drop : wall.drops())
        ids.push_back(drop.id);
    return ids;
}

// Counts changed places plus the difference in length: from one card to the same card and a new
// one is 0 + 1 = 1. A card put in front of the others would shift them and count them as changed
// too.
std::size_t differing(const std::vector<QUuid>& before, const std::vector<QUuid>& after)
{
    // The smaller size is taken from the larger because unsigned subtraction would wrap round.
    std::size_t count = before.size() > after.size() ? before.size() - after.size() : after.size() - before.size();
    for (std::size_t index = 0; index < std::min(before.size(), after.size()); ++index)
        count += before[index] != after[index] ? 1 : 0;
    return count;
}

// Each layout through the live wall, as its view and the manager drive it: a step forward changes
// the wall by that layout's own rule, a follower shows the same, and a step back brings back
// exactly what was shown before.
TEST(CollageArrangement, EachLayoutStepsForwardAndBackThroughTheLiveWall)
{
    struct Case {
        std::string name;
        CollageLayout layout;
        std::size_t shownAtStart;
        std::size_t changedByAStep;
    };
    const std::vector<Case> cases{
        {"mosaic: six tiles, one changes", CollageLayout::collage, 6, 1},
        {"flow: seeded lines, three tiles change", CollageLayout::flow, 40, 3},
        {"scatter: the first card, one more lands", CollageLayout::scatter, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WallFixture fixture;
        // This is where the flow case gets its three changes per step.
        fixture.store.setFlowTilesPerChange(3);
        const auto pool = photos(120);
        auto leader = fixture.make(c.layout, pool, CollageRole::mirrorLeader);
        auto follower = fixture.make(c.layout, pool, CollageRole::mirrorFollower);
        for (CollageWall* wall : {leader.get(), follower.get()}) {
            wall->appear();
            wall->setSize(1920, 1080);
        }
        const std::vector<QUuid> start = shownIds(*leader);
        ASSERT_EQ(start.size(), c.shownAtStart);
        EXPECT_EQ(shownIds(*follower), start);

        leader->handleWallStep(CollageWallStep::forward);
        EXPECT_EQ(differing(start, shownIds(*leader)), c.changedByAStep);
        EXPECT_EQ(shownIds(*follower), shownIds(*leader));

        leader->handleWallStep(CollageWallStep::back);
        EXPECT_EQ(shownIds(*leader), start);
        EXPECT_EQ(shownIds(*follower), start);
    }
}

} // namespace
