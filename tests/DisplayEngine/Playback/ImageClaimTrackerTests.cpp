/*
 * Exercises the table that lets one screen at a time hold a photo. Claims are looked up by path
 * and carry an owner id: the first claimant wins, and a release works only for that owner. Two
 * tests check these answers in sequence, and the last has several threads compete for the same
 * paths.
 */
#include "DisplayEngine/Playback/ImageClaimTracker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using engine::ImageClaimTracker;

namespace {

const std::filesystem::path photo = "/photos/a.jpg";

TEST(ImageClaimTracker, ClaimAnswersWhetherItInserted)
{
    ImageClaimTracker tracker;
    const QUuid screenA = QUuid::createUuid();
    EXPECT_TRUE(tracker.claim(photo, screenA));
    // A repeat by the holder is refused as well, so false means only that nothing new was
    // inserted.
    EXPECT_FALSE(tracker.claim(photo, screenA));
    EXPECT_FALSE(tracker.claim(photo, QUuid::createUuid()));
    EXPECT_EQ(tracker.claimedCount(), 1u);
    tracker.release(photo, screenA);
    EXPECT_TRUE(tracker.claim(photo, screenA));
}

TEST(ImageClaimTracker, OnlyTheHolderReleasesAClaim)
{
    ImageClaimTracker tracker;
    const QUuid holder = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    ASSERT_TRUE(tracker.claim(photo, holder));
    tracker.release(photo, other); // shows the photo without holding it
    EXPECT_TRUE(tracker.isClaimed(photo));
    EXPECT_FALSE(tracker.claim(photo, QUuid::createUuid()));
    tracker.release("/photos/never-claimed.jpg", holder);
    EXPECT_EQ(tracker.claimedCount(), 1u);
    tracker.release(photo, holder);
    EXPECT_FALSE(tracker.isClaimed(photo));
}

TEST(ImageClaimTracker, ConcurrentClaimsGiveEachPhotoToOneScreen)
{
    ImageClaimTracker tracker;
    constexpr int photos = 2000;
    std::atomic<int> won{0};
    auto run = [&] {
        const QUuid owner = QUuid::createUuid();
        for (int index = 0; index < photos; ++index) {
            if (tracker.claim("/p/" + std::to_string(index) + ".jpg", owner))
                ++won;
        }
    };
    std::vector<std::thread> screens;
    for (int screen = 0; screen < 4; ++screen)
        screens.emplace_back(run);
    for (auto& screen : screens)
        screen.join();
    // Four owners try each of the 2000 paths, 8000 attempts in all, and just one attempt per path
    // may succeed.
    EXPECT_EQ(won.load(), photos);
    EXPECT_EQ(tracker.claimedCount(), std::size_t(photos));
}

} // namespace
