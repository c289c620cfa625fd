/*
 * Checks how a list of screens is turned into identities that tell them apart, and how a screen's
 * number follows from its identity. Identities are worked out for the whole list at once, because
 * whether a name is enough depends on the other screens. The tests ask for distinct results even
 * for identical descriptions, for the same results after reordering, and for a unique name to
 * stand as it is.
 */
#include "DisplayEngine/Manager/ScreenHandle.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using engine::ScreenFacts;
using engine::ScreenHandle;

// The maker is the same for each screen, so the cases can differ only in name, model, serial
// number and rectangle.
ScreenFacts screen(const char* name, const char* model = "", const char* serial = "", QRect at = {0, 0, 1920, 1080})
{
    return {QString::fromUtf8(name), QStringLiteral("Maker"), QString::fromUtf8(model), QString::fromUtf8(serial), at};
}

// The cases remove one distinguishing fact after another, from the name down to three screens
// alike in everything, where only the place in the list differs. Comparing the set's size with the
// list's catches any repeated identity.
TEST(ScreenIdentity, TellsEveryConnectedScreenApartWhateverTheirNames)
{
    struct Case {
        const char* name;
        std::vector<ScreenFacts> screens;
    };
    const Case cases[] = {
        {"distinct names", {screen("DP-1"), screen("DP-2"), screen("HDMI-1")}},
        {"one name, two serials", {screen("screen", "U2720Q", "A1"), screen("screen", "U2720Q", "B2")}},
        {"one name, two models", {screen("screen", "U2720Q"), screen("screen", "P2419H")}},
        {"one name, one model, no serial",
         {screen("screen", "U2720Q", "", {0, 0, 1920, 1080}), screen("screen", "U2720Q", "", {1920, 0, 1920, 1080})}},
        {"no names at all",
         {screen("", "", "", {0, 0, 1920, 1080}), screen("", "", "", {1920, 0, 1920, 1080}), screen("", "", "", {3840, 0, 1920, 1080})}},
        {"a name beside an empty one", {screen("DP-1"), screen("", "", "", {1920, 0, 1920, 1080})}},
        // Separate X screens, each its own desktop at 0,0, all named alike.
        {"one name, each at the origin", {screen("screen", "", "", {0, 0, 1920, 1080}), screen("screen", "", "", {0, 0, 1280, 1024})}},
        {"alike in everything", {screen("screen"), screen("screen"), screen("screen")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<QString> identities = ScreenHandle::identities(c.screens);
        ASSERT_EQ(identities.size(), c.screens.size());
        EXPECT_EQ(std::set<QString>(identities.begin(), identities.end()).size(), c.screens.size());
    }
}

TEST(ScreenIdentity, StaysTheSameAcrossARePlugAndKeepsTheNumberOfAScreenItsNameTellsApart)
{
    // Unplugged and plugged in again (listed in another order): every screen keeps its identity.
    const std::vector<ScreenFacts> before{screen("DP-1"), screen("screen", "U2720Q", "A1"), screen("screen", "U2720Q", "B2")};
    // The order becomes old 2, 0, 1, so the new index 0 must match the old 2, 1 the old 0, and 2
    // the old 1. The two screens sharing a name are told apart by serial number, not by place.
    const std::vector<ScreenFacts> after{before[2], before[0], before[1]};
    const auto first = ScreenHandle::identities(before);
    const auto second = ScreenHandle::identities(after);
    EXPECT_EQ(second[0], first[2]);
    EXPECT_EQ(second[1], first[0]);
    EXPECT_EQ(second[2], first[1]);

    // A name of its own is the whole identity: numbers saved for such a screen stay valid.
    EXPECT_EQ(first[0], QStringLiteral("DP-1"));
    engine::FakeScreens fakes({std::make_shared<engine::FakeScreenHandle>("DP-1", QRect(0, 0, 1920, 1080))});
    EXPECT_EQ(fakes.screens().front()->displayNumber(), ScreenHandle::displayNumberForName("DP-1"));
}

TEST(ScreenIdentity, FakeScreensOfOneNameAreTwoScreens)
{
    // Only the x position differs. The numbers must differ too, since a number is what the
    // first-monitor setting stores to name a screen.
    engine::FakeScreens fakes({std::make_shared<engine::FakeScreenHandle>("screen", QRect(0, 0, 1920, 1080)),
                               std::make_shared<engine::FakeScreenHandle>("screen", QRect(1920, 0, 1920, 1080))});
    const auto both = fakes.screens();
    EXPECT_FALSE(engine::sameScreen(both[0], both[1]));
    EXPECT_NE(both[0]->displayNumber(), both[1]->displayNumber());
}

} // namespace
