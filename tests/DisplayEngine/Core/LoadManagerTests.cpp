/*
 * Checks a limiter that lets four loads run at once and queues further requests in order of
 * arrival. A request hands over a callback, which is called with granted when a slot is given or
 * with cancelled when the request is dropped. Grants are delivered inside requestSlot, releaseSlot
 * or reset, so a test can check the result directly after the call. Most tests collect these calls
 * in a Journal.
 */
#include "DisplayEngine/Core/LoadManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace engine;
using Outcome = LoadManager::SlotOutcome;

namespace {

// Records which requests were let through, and how, in order.
struct Journal {
    // Cancellations are kept along with grants, so a request resumed twice would appear twice.
    std::vector<std::pair<int, Outcome>> entries;
    LoadManager::Resume request(int number)
    {
        // The callback holds a pointer to this journal. The journal must stay alive while a
        // request is waiting, because the manager's destructor still resumes waiters.
        return [this, number](Outcome outcome) { entries.emplace_back(number, outcome); };
    }
    std::vector<int> granted() const
    {
        std::vector<int> numbers;
        for (const auto& [number, outcome] : entries) {
            if (outcome == Outcome::granted)
                numbers.push_back(number);
        }
        return numbers;
    }
};

TEST(LoadManagerTest, FourSlotsThenWaitersGoThroughFirstComeFirstServed)
{
    LoadManager manager;
    Journal journal;
    for (int number = 1; number <= 7; ++number)
        manager.requestSlot(journal.request(number));
    EXPECT_EQ(journal.granted(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(manager.activeLoads(), 4);
    EXPECT_EQ(manager.waitingCount(), 3u);

    // The freed slot passes straight to request 5, the longest waiting, so the active count stays
    // at 4.
    manager.releaseSlot();
    EXPECT_EQ(journal.granted(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(manager.activeLoads(), 4);
    // A newcomer arriving now cannot overtake the two still waiting.
    manager.requestSlot(journal.request(8));
    // Requests 6, 7 and 8 are waiting now, and three releases let them through in that order.
    manager.releaseSlot();
    manager.releaseSlot();
    manager.releaseSlot();
    EXPECT_EQ(journal.granted(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(manager.activeLoads(), 4);
    EXPECT_EQ(manager.waitingCount(), 0u);
}

TEST(LoadManagerTest, ReleaseWithNobodyWaitingFreesOneSlotAndNeverGoesBelowZero)
{
    LoadManager manager;
    Journal journal;
    manager.requestSlot(journal.request(1));
    manager.requestSlot(journal.request(2));
    manager.releaseSlot();
    EXPECT_EQ(manager.activeLoads(), 1);
    manager.releaseSlot();
    // One release more than there are loads. The count must stay at 0, not drop to -1.
    manager.releaseSlot();
    EXPECT_EQ(manager.activeLoads(), 0);
    for (int number = 3; number <= 6; ++number)
        manager.requestSlot(journal.request(number));
    EXPECT_EQ(manager.waitingCount(), 0u);
}

TEST(LoadManagerTest, ResetLetsEveryWaiterThroughAndDoesNotHoldBackLaterRequests)
{
    LoadManager manager;
    Journal journal;
    for (int number = 1; number <= 6; ++number)
        manager.requestSlot(journal.request(number));
    manager.reset();
    EXPECT_EQ(journal.granted(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(manager.waitingCount(), 0u);
    // The two counted loads match the waiters 5 and 6 just let through; the four granted before
    // the reset no longer count.
    EXPECT_EQ(manager.activeLoads(), 2);

    // The loads granted before the reset finish late; that frees room rather than blocking.
    for (int release = 0; release < 6; ++release)
        manager.releaseSlot();
    EXPECT_EQ(manager.activeLoads(), 0);
    for (int number = 7; number <= 10; ++number)
        manager.requestSlot(journal.request(number));
    EXPECT_EQ(journal.granted().size(), 10u);
}

TEST(LoadManagerTest, CancelledRequestsAreResumedOnceAndSkipped)
{
    LoadManager manager;
    Journal journal;
    for (int number = 1; number <= 4; ++number)
        manager.requestSlot(journal.request(number));
    const auto fifth = manager.requestSlot(journal.request(5));
    manager.requestSlot(journal.request(6));
    EXPECT_TRUE(manager.cancelRequest(fifth));
    EXPECT_FALSE(manager.cancelRequest(fifth));
    manager.releaseSlot();
    // Entries 0 to 3 are the grants of requests 1 to 4, so the cancellation comes next, and the
    // released slot then skips to request 6.
    EXPECT_EQ(journal.entries[4], std::make_pair(5, Outcome::cancelled));
    EXPECT_EQ(journal.entries[5], std::make_pair(6, Outcome::granted));
    EXPECT_FALSE(manager.cancelRequest(1)); // already holds its slot
}

TEST(LoadManagerTest, DestroyingTheManagerCancelsEveryWaiter)
{
    Journal journal;
    {
        // The inner block ends the manager's life before the journal's, so the calls made by the
        // destructor can still be recorded.
        LoadManager manager;
        for (int number = 1; number <= 6; ++number)
            manager.requestSlot(journal.request(number));
    }
    ASSERT_EQ(journal.entries.size(), 6u);
    EXPECT_EQ(journal.entries[4], std::make_pair(5, Outcome::cancelled));
    EXPECT_EQ(journal.entries[5], std::make_pair(6, Outcome::cancelled));
}

TEST(LoadManagerTest, AResumedLoaderMayReleaseFromItsOwnResume)
{
    LoadManager manager;
    int finished = 0;
    // This callback re-enters the manager while requestSlot is still running. The slot must be
    // counted before the callback is called: otherwise the release would find a count of 0 and
    // leave it there, and the later increment would leave a load that nobody releases.
    std::function<void(Outcome)> loadAndRelease = [&](Outcome) {
        ++finished;
        manager.releaseSlot();
    };
    for (int number = 0; number < 10; ++number)
        manager.requestSlot(loadAndRelease);
    EXPECT_EQ(finished, 10);
    EXPECT_EQ(manager.activeLoads(), 0);
}

} // namespace
