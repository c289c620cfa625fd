#include "Player/PlayerHostShell.h"

#include <gtest/gtest.h>

using namespace player;

TEST(PlayerHostShell, AnswersKioskModeAndNothingElse)
{
    const auto shell = std::make_shared<PlayerHostShell>();
    EXPECT_TRUE(shell->isKioskMode());
    EXPECT_FALSE(shell->totalItemCountOverride());
    EXPECT_FALSE(shell->moveToTrash(engine::ImageItem("/a.jpg")));
    bool finished = false;
    int received = 0;
    shell->subscribeIncomingItems([&](const engine::ImageItem&) { ++received; }, [&] { finished = true; });
    EXPECT_TRUE(finished);
    EXPECT_EQ(received, 0);
}
