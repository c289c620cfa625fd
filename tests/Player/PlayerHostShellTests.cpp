/*
 * Pins the shell's answers: kiosk mode on, no item count override, and a request to trash an item
 * refused.
 */
#include "Player/PlayerHostShell.h"
#include "support/TestItemIds.h"

#include <gtest/gtest.h>

using testing_support::newItem;

using namespace player;

TEST(PlayerHostShell, AnswersKioskModeAndNothingElse)
{
    const auto shell = std::make_shared<PlayerHostShell>();
    EXPECT_TRUE(shell->isKioskMode());
    EXPECT_FALSE(shell->totalItemCountOverride());
    EXPECT_FALSE(shell->moveToTrash(newItem("/a.jpg")));
    bool finished = false;
    int received = 0;
    // Both flags are read right after this call, so the finish callback must run before it
    // returns.
    shell->subscribeIncomingItems([&](const engine::ImageItem&) { ++received; }, [&] { finished = true; });
    EXPECT_TRUE(finished);
    EXPECT_EQ(received, 0);
}
