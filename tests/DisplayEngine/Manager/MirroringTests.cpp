/*
 * Runs several slideshows under one manager and checks that, in mirrored scope, the screens show
 * what one leader shows. The first group starts slideshows, moves the leader by command or by
 * advancing the fake clock, and compares photo, zoom, pause state and photo claims on the others.
 * A follower finds the photo by its file in its own list, so lists in different orders still agree
 * and a list without the file stays where it is. The second group checks which collage wall leads
 * when walls are mirrored, and when the coordinator's broadcast is dropped. Scope and starts come
 * in a deliberate order, because a slideshow started in mirrored scope opens in the leader's
 * state.
 */
#include "ManagerFixture.h"

#include <algorithm>
#include <set>

namespace {

using engine::ControlScope;
using engine::SlideshowManager;
using engine::SlideshowViewModel;
using manager_testing::ManagerTest;

class Mirroring : public ManagerTest {
protected:
    // Set before any slideshow exists, so each start in these tests is already a mirrored one.
    Mirroring() { manager->globalSettings().setControlScope(ControlScope::mirrored); }

    // Counts the photos in this slideshow's list that it has claimed itself. The check asks the
    // tracker only whether a photo is claimed, so ownership is found by trial: release under this
    // id and see whether the claim goes. If it goes, it was this slideshow's, and it is put back
    // so that counting leaves the tracker as it was. If the photo stays claimed, the claim is
    // taken as another slideshow's and not counted.
    std::size_t claimsOf(const SlideshowViewModel& viewModel)
    {
        std::size_t count = 0;
        for (const auto& item : viewModel.images()) {
            auto& tracker = manager->imageClaimTracker();
            // A claim held by this slideshow is one it could release.
            if (tracker.isClaimed(item.url)) {
                tracker.release(item.url, viewModel.id());
                if (!tracker.isClaimed(item.url)) {
                    ++count;
                    tracker.claim(item.url, viewModel.id());
                }
            }
        }
        return count;
    }
};

TEST_F(Mirroring, FollowersShowTheLeadersPhotoAndHoldNoClaim)
{
    for (int index = 0; index < 4; ++index)
        start(photos(8), engine::SortMode::random); // each screen its own order
    // Nothing stored, and the focus names no running slideshow: the id whose text sorts
    // first leads.
    auto records = manager->activeSlideshows();
    // The last start took the focus. Dropping that record from the copy and handing the copy back
    // leaves the focus on an id with no record, so neither of the first two leader rules applies.
    // The starts above guarantee the optional is set.
    records.erase(*manager->focusedSlideshowId());
    manager->setActiveSlideshows(records);
    // Compares the ids as upper-case text instead of taking the first map entry, because the map
    // is ordered by QUuid's own comparison, which need not agree with text order.
    const auto byText = std::min_element(records.begin(), records.end(), [](const auto& a, const auto& b) {
        return a.first.toString(QUuid::WithoutBraces).toUpper() < b.first.toString(QUuid::WithoutBraces).toUpper();
    });
    ASSERT_EQ(manager->currentMirrorLeaderId(), byText->first);
    auto& leader = viewModel(byText->first);
    for (int tick = 0; tick < 6; ++tick) {
        time.advance(5);
        for (const auto& [id, slideshow] : manager->activeSlideshows()) {
            // The lists are shuffled separately, so equal photos here mean a match by file; equal
            // indices would usually give different photos.
            EXPECT_EQ(shown(*slideshow.viewModel), shown(leader)) << "tick " << tick;
            if (id != leader.id()) {
                EXPECT_EQ(claimsOf(*slideshow.viewModel), 0u);
            }
        }
    }
    // After six changes the leader still holds one claim, for the photo it shows now; those for
    // earlier photos were given back.
    EXPECT_EQ(claimsOf(leader), 1u);
}

TEST_F(Mirroring, TheLeaderRuleStoredThenFocusedThenFirstByText)
{
    auto& a = start(photos(3));
    auto& b = start(photos(3));
    auto& c = start(photos(3));
    EXPECT_EQ(manager->currentMirrorLeaderId(), c.id()) << "the focused one";
    manager->setMirrorLeader(a.id());
    EXPECT_TRUE(manager->isMirrorLeader(a.id()));
    int leaderChanges = 0;
    // Connected after the first choice of leader, so only the two calls below are counted: one
    // repeats the current leader, the other names an id that is not running. Both must leave the
    // stored id alone and send no signal.
    QObject::connect(manager.get(), &SlideshowManager::changed, [&](SlideshowManager::Field field) {
        if (field == SlideshowManager::Field::mirrorLeaderId)
            ++leaderChanges;
    });
    manager->setMirrorLeader(a.id());
    manager->setMirrorLeader(QUuid::createUuid());
    EXPECT_EQ(leaderChanges, 0);
    EXPECT_EQ(manager->mirrorLeaderId(), a.id());

    // The stored leader closes: it leads no more, and the screens keep moving.
    manager->closeSlideshow(a.id());
    // Sets the focus explicitly, so that the second rule decides the leader and the result does
    // not hang on where closing moved the focus.
    manager->focusSlideshow(b.id());
    EXPECT_EQ(manager->currentMirrorLeaderId(), b.id());
    const int before = b.currentIndex();
    time.advance(5);
    EXPECT_NE(b.currentIndex(), before);
    EXPECT_EQ(shown(c), shown(b));

    // The copied records share ownership of the view models, which keeps b usable while the
    // registry is empty. Without the copy the references above would outlive their slideshows.
    std::map<QUuid, engine::ManagedSlideshow> unfocused = manager->activeSlideshows();
    manager->setActiveSlideshows({});
    EXPECT_FALSE(manager->currentMirrorLeaderId());
    EXPECT_FALSE(manager->isMirrorLeader(b.id()));
    manager->setActiveSlideshows(unfocused);
}

TEST_F(Mirroring, TheLeaderClosingMidShowHandsTheLeadOn)
{
    auto& a = start(photos(5));
    auto& b = start(photos(5));
    auto& c = start(photos(5));
    // A manual step makes its sender the stored leader, as the next line confirms; no explicit
    // choice is needed.
    manager->nextImage(a); // a leads
    ASSERT_EQ(manager->mirrorLeaderId(), a.id());
    time.advance(5);
    ASSERT_EQ(shown(b), shown(a));
    manager->closeSlideshow(a.id());
    const auto leader = manager->currentMirrorLeaderId();
    ASSERT_TRUE(leader);
    // Either survivor may lead. The test pins only that there is a leader and that its next tick
    // moves both screens together.
    EXPECT_TRUE(*leader == b.id() || *leader == c.id());
    const auto before = shown(b);
    time.advance(5);
    EXPECT_NE(shown(b), before);
    EXPECT_EQ(shown(b), shown(c));
}

// Three lists: the leader's own order, the same files shuffled, and files under another path. The
// shuffled one must land on an index of its own that holds the leader's file and take over the
// zoom. The third has no such file, so it keeps index 0 and zoom 1.0: without a match, zoom is not
// passed on either.
TEST_F(Mirroring, AFollowerFindsThePhotoByFileAndOneWithoutItStays)
{
    auto& leader = start(photos(12));
    auto& shuffled = start(photos(12), engine::SortMode::random);
    auto& stranger = start(photos(3, "/elsewhere/photo"));
    manager->nextImage(leader);
    manager->zoomIn(leader);
    EXPECT_EQ(shown(shuffled), shown(leader));
    EXPECT_EQ(shuffled.images()[static_cast<std::size_t>(shuffled.currentIndex())].url, shown(leader));
    EXPECT_EQ(shuffled.zoomLevel(), leader.zoomLevel());
    EXPECT_EQ(stranger.currentIndex(), 0);
    EXPECT_EQ(stranger.zoomLevel(), 1.0);
}

TEST_F(Mirroring, APausedLeaderStopsItsFollowersTimers)
{
    auto& leader = start(photos(6));
    auto& follower = start(photos(6));
    manager->togglePlayPause(leader);
    EXPECT_TRUE(follower.isPaused());
    // A follower's pause is a full one: the flag is set, the slide timer is gone and the power
    // assertion is released.
    EXPECT_FALSE(follower.hasSlideTimer());
    EXPECT_FALSE(follower.powerManagement().assertionID());

    // Leaving mirrored scope, the follower stays paused and still.
    manager->setControlScope(ControlScope::focusedOnly, leader.id());
    const auto index = follower.currentIndex();
    time.advance(30);
    EXPECT_EQ(follower.currentIndex(), index);

    manager->setControlScope(ControlScope::mirrored, leader.id());
    manager->togglePlayPause(leader);
    EXPECT_FALSE(follower.isPaused());
    EXPECT_TRUE(follower.hasSlideTimer());
}

// The leader is moved two photos on, paused and zoomed before the second slideshow exists, so the
// newcomer can get these only from the leader's state at its start. The last start shares no file
// with the leader and therefore opens on its first photo, running.
TEST_F(Mirroring, AMirroredStartOpensOnTheLeadersPhoto)
{
    auto& leader = start(photos(6));
    manager->nextImage(leader);
    manager->nextImage(leader);
    manager->togglePlayPause(leader);
    manager->zoomIn(leader);
    auto& joined = start(photos(6));
    EXPECT_EQ(shown(joined), shown(leader));
    EXPECT_TRUE(joined.isPaused());
    EXPECT_FALSE(joined.hasSlideTimer());
    EXPECT_EQ(joined.zoomLevel(), leader.zoomLevel());
    auto& other = start(photos(4, "/other/photo"));
    EXPECT_EQ(other.currentIndex(), 0);
    EXPECT_FALSE(other.isPaused());
}

TEST_F(Mirroring, ReleasingAFollowersPhotoFreesItOnlyWithDuplicateAvoidance)
{
    for (const bool avoidance : {true, false}) {
        SCOPED_TRACE(avoidance);
        // Each round gets reset services and a new manager, so the claims and settings of the
        // round with avoidance on do not reach the one with it off.
        testing_support::resetProcessServices();
        manager = makeManager();
        // Independent scope lets the follower step alone, so the two show different photos until
        // the mirror image is sent by hand below.
        manager->globalSettings().setControlScope(ControlScope::focusedOnly);
        manager->globalSettings().setDuplicateAvoidance(avoidance);
        auto& leader = start(photos(4));
        auto& follower = start(photos(4));
        manager->nextImage(follower);
        const auto held = shown(follower);
        // Claimed by hand so that both rounds have a claim that could be released. With avoidance
        // on it must be gone after mirroring; with it off it must remain and the total must not
        // change.
        manager->imageClaimTracker().claim(held, follower.id()); // already its own with avoidance on
        const auto claimsBefore = manager->imageClaimTracker().claimedCount();
        manager->propagateMirrorImage(shown(leader), leader.id());
        EXPECT_EQ(shown(follower), shown(leader));
        EXPECT_EQ(manager->imageClaimTracker().isClaimed(held), !avoidance);
        if (!avoidance) {
            EXPECT_EQ(manager->imageClaimTracker().claimedCount(), claimsBefore);
        }
    }
}

} // namespace

namespace {

class WallRoles : public manager_testing::ManagerTest {};

// The same text form as the leader rule uses, so the test can work out which of two ids comes
// first.
std::string text(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper().toStdString(); }

TEST_F(WallRoles, OneWallLeadsOnlyWhenTwoOrMoreWallsAreMirrored)
{
    auto& a = start(photos(4));
    auto& b = start(photos(4));
    auto& c = start(photos(4));
    manager->enterCollage(a.id(), engine::CollageLayout::flow);
    manager->globalSettings().setControlScope(ControlScope::mirrored);
    EXPECT_EQ(manager->collageRole(a.id()), engine::CollageRole::independent) << "a single wall";

    manager->enterCollage(b.id(), engine::CollageLayout::flow);
    // The stored leader shows single photos, so the choice between the walls falls to the id whose
    // text sorts first. The slideshow without a wall is itself reported as a follower.
    manager->setMirrorLeader(c.id()); // shows single photos: no part in the walls' choice
    const auto& first = text(a.id()) < text(b.id()) ? a : b;
    // Compares addresses to pick whichever wall was not chosen as first; both names are
    // references, so no view model is copied.
    const auto& second = &first == &a ? b : a;
    EXPECT_EQ(manager->collageRole(first.id()), engine::CollageRole::mirrorLeader);
    EXPECT_EQ(manager->collageRole(second.id()), engine::CollageRole::mirrorFollower);
    EXPECT_EQ(manager->collageRole(c.id()), engine::CollageRole::mirrorFollower);

    manager->setMirrorLeader(second.id());
    EXPECT_EQ(manager->collageRole(second.id()), engine::CollageRole::mirrorLeader);
    // The stored leader is still a wall here, but outside mirrored scope its role is independent
    // again.
    manager->globalSettings().setControlScope(ControlScope::all);
    EXPECT_EQ(manager->collageRole(second.id()), engine::CollageRole::independent);
}

TEST_F(WallRoles, TheWallsMirrorIsClearedByClosingAndByLeavingMirroredScope)
{
    auto& a = start(photos(4));
    // A second slideshow stays open to the end, so the last check shows that closing one of
    // several clears the broadcast, not just closing the last.
    start(photos(4));
    auto& coordinator = manager->collageCoordinator();
    // Puts a fresh broadcast in place before each step that should clear it; otherwise a later
    // check would pass on what an earlier step had cleared.
    const auto publish = [&] {
        coordinator.publish(engine::CollageLayout::flow, photos(2), {}, 0, engine::CollageMutationKind::seed);
    };
    manager->globalSettings().setControlScope(ControlScope::focusedOnly);
    publish();
    manager->setControlScope(ControlScope::mirrored, a.id());
    EXPECT_TRUE(coordinator.mirror()) << "entering mirrored scope keeps the broadcast";
    manager->setControlScope(ControlScope::all, a.id());
    EXPECT_FALSE(coordinator.mirror());
    publish();
    // The old scope here is not mirrored, yet the broadcast still goes: what counts is that the
    // new scope is not mirrored.
    manager->setControlScope(ControlScope::focusedOnly, a.id());
    EXPECT_FALSE(coordinator.mirror());
    publish();
    manager->closeSlideshow(a.id());
    EXPECT_FALSE(coordinator.mirror());
}

} // namespace
