/*
 * Checks the answers of a host that adds nothing, the swapping of a test program's process-wide
 * slots, the folders an application name leads to, and the hold that keeps the display awake. The
 * slots are shared by the whole process, so their fixture resets them before and after each test.
 * Storage lookups create folders while they build a path, so those tests look at the real disk as
 * well as at the returned value. The power tests count calls on a fake inhibitor.
 */
#include "support/ProcessSlots.h"
#include "DisplayEngine/Core/EngineStorage.h"
#include "DisplayEngine/Core/PowerManagement.h"
#include "support/RecordingAnalyticsSink.h"
#include "support/RecordingHostShell.h"
#include "support/TestItemIds.h"
#include "support/TestSupport.h"
#include "DisplayEngine/Core/SlideshowSettings.h"
#include "Platform/DisplaySleepInhibitor.h"
#include "Platform/StorageLocations.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using testing_support::newItem;

using namespace engine;

namespace {

// The inert answers an engine gets from a host that has nothing to add, and a test program's
// slots that start with them.
class HostShellTest : public ::testing::Test {
protected:
    void SetUp() override { testing_support::ProcessSlots::reset(); }
    void TearDown() override { testing_support::ProcessSlots::reset(); }
};

TEST_F(HostShellTest, DefaultHostAnswersNothing)
{
    const auto host = std::make_shared<NullHostShell>();
    EXPECT_FALSE(host->isKioskMode());
    EXPECT_FALSE(host->totalItemCountOverride().has_value());
    EXPECT_FALSE(host->moveToTrash(newItem("/a.jpg")));
    EXPECT_EQ(host->overlayAccessory(), nullptr);
    EXPECT_EQ(host->contextMenuAccessory(newItem("/a.jpg"), nullptr, {}, {}, {}, {}), nullptr);
    EXPECT_EQ(host->newTagSheetAccessory({}, {}), nullptr);
    EXPECT_EQ(host->settingsAccessory({}), nullptr);
    EXPECT_EQ(host->modeAccessory(0, {}), nullptr);
    bool finished = false;
    // There is nothing to wait for, so the finish callback runs before the call returns and no
    // subscription comes back. A caller must therefore have its state ready before it subscribes.
    EXPECT_EQ(host->subscribeIncomingItems([](const ImageItem&) { FAIL(); }, [&] { finished = true; }), nullptr);
    EXPECT_TRUE(finished);
}

TEST_F(HostShellTest, CloudHooksAnswerNothingLaterOnTheMainThread)
{
    int answers = 0;
    const auto host = std::make_shared<NullHostShell>();
    host->imageData(CloudSource{}, [&](std::optional<std::string> bytes) {
        EXPECT_FALSE(bytes.has_value());
        ++answers;
    });
    host->realFilename("id", [&](std::optional<std::string> name) {
        EXPECT_FALSE(name.has_value());
        ++answers;
    });
    // Neither callback may run inside the call that was given it; both wait for the event loop.
    EXPECT_EQ(answers, 0);
    // Delivers both queued answers. They hold the counter by reference, so they have to run before
    // this test returns.
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 2);
}

TEST_F(HostShellTest, ConfigureReplacesOnlyTheGivenSlots)
{
    // Kept to compare by identity: a null argument to configure means leave that slot alone, not
    // empty it.
    const auto sink = testing_support::ProcessSlots::analytics();
    const auto settings = testing_support::ProcessSlots::settings();
    testing_support::ProcessSlots::configure(nullptr, nullptr, testing_support::RecordingHostShell::inKioskMode());
    EXPECT_TRUE(testing_support::ProcessSlots::hostShell()->isKioskMode());
    EXPECT_EQ(testing_support::ProcessSlots::analytics(), sink);
    EXPECT_EQ(testing_support::ProcessSlots::settings(), settings);

    auto recording = std::make_shared<testing_support::RecordingAnalyticsSink>();
    testing_support::ProcessSlots::configure(recording, nullptr, nullptr);
    testing_support::ProcessSlots::analytics()->track("x", nlohmann::json::object());
    ASSERT_EQ(recording->events.size(), 1u);
    EXPECT_EQ(recording->events[0].name, "x");
    // Replacing the analytics sink alone leaves the kiosk host from the earlier call in place.
    EXPECT_TRUE(testing_support::ProcessSlots::hostShell()->isKioskMode());

    testing_support::ProcessSlots::reset();
    EXPECT_FALSE(testing_support::ProcessSlots::hostShell()->isKioskMode());
    // A reset makes a new settings object instead of bringing back the earlier one, so a pointer
    // taken before it no longer names the slot's object.
    EXPECT_NE(testing_support::ProcessSlots::settings(), settings);
}

TEST_F(HostShellTest, BaseSettingsKeepOneTimeCardsHidden)
{
    const auto settings = std::make_shared<InertSettingsProvider>();
    // The setters have no effect on this provider: told false, it still answers that both cards
    // were seen, so a host without settings of its own does not show them at every start.
    settings->setHasSeenShortcutCard(false);
    settings->setHasSeenCollageIntro(false);
    EXPECT_TRUE(settings->hasSeenShortcutCard());
    EXPECT_TRUE(settings->hasSeenCollageIntro());
    EXPECT_FALSE(settings->shouldShowShortcutCardOnStart());
}

class EngineStorageTest : public ::testing::Test {
protected:
    static std::filesystem::path base(platform::StorageDirectory directory)
    {
        return platform::StorageLocations::current().base(directory);
    }
    static EngineStorage named(const std::string& appName)
    {
        return EngineStorage(platform::StorageLocations::current(), appName);
    }
};

TEST_F(EngineStorageTest, AppNameFallsBackToTheDefaultForNamesThatAreNotOneFolder)
{
    // A name is kept only if it is a single folder name. Empty text, ".." and names with a slash
    // fall back to the default, while "..hidden" merely begins with dots and stays.
    const struct {
        const char* given;
        const char* stored;
    } cases[] = {
        {"OrvellaPlayer", "OrvellaPlayer"}, {"", "Mistle"}, {"..", "Mistle"}, {"a/b", "Mistle"},
        {"../escape", "Mistle"}, {"/etc", "Mistle"}, {"..hidden", "..hidden"}, {"My Photos", "My Photos"},
    };
    for (const auto& testCase : cases) {
        const EngineStorage storage = named(testCase.given);
        EXPECT_EQ(storage.appName(), testCase.stored) << testCase.given;
        const auto folder = storage.applicationSupportURL({});
        // With no components the result is the application's own folder, so its parent being the
        // base shows that no given name climbs out or nests deeper.
        EXPECT_EQ(folder.parent_path(), base(platform::StorageDirectory::applicationSupport)) << testCase.given;
    }
}

TEST_F(EngineStorageTest, DirectoryCreatesEveryFolderButTheLastComponent)
{
    const EngineStorage storage = named("Tester");
    const auto root = base(platform::StorageDirectory::applicationSupport) / "Tester";
    // Removes what an earlier run left, so the folders found below must have been created by these
    // calls.
    std::filesystem::remove_all(root);

    EXPECT_EQ(storage.applicationSupportURL({}), root);
    EXPECT_TRUE(std::filesystem::is_directory(root));

    // The last component is taken as a file name: "a" and "b" are created as folders, and c.json
    // is left for the caller to write.
    const auto file = storage.applicationSupportURL({"a", "b", "c.json"});
    EXPECT_EQ(file, root / "a" / "b" / "c.json");
    EXPECT_TRUE(std::filesystem::is_directory(root / "a" / "b"));
    EXPECT_FALSE(std::filesystem::exists(file));

    EXPECT_EQ(storage.applicationSupportURL({"logo.png"}), root / "logo.png");
    EXPECT_EQ(storage.cachesURL({"x"}), base(platform::StorageDirectory::caches) / "Tester" / "x");

    // Components are appended below the folder, a leading "/" or a ".." included.
    EXPECT_EQ(storage.applicationSupportURL({"/etc", "/passwd"}), root / "etc" / "passwd");
    EXPECT_TRUE(std::filesystem::is_directory(root / "etc"));
    // Joining with the / operator of std::filesystem would let an absolute part replace everything
    // before it, so the leading slash has to be taken off first.
    EXPECT_EQ(storage.applicationSupportURL({"/x.json"}), root / "x.json");
    EXPECT_EQ(storage.applicationSupportURL({"..", "../../x.json"}), root / "x.json");
    // A ".." is dropped, not resolved: "a/../../b" keeps its "a" and gives a/b, and the "." of
    // "./c" vanishes too.
    EXPECT_EQ(storage.applicationSupportURL({"a/../../b", "./c"}), root / "a" / "b" / "c");
}

// Each program names its own folder: two storages of one process never share one.
TEST_F(EngineStorageTest, EachStorageKeepsTheFolderOfTheLocationsAndNameItWasMadeWith)
{
    testing_support::TempDir elsewhere;
    const EngineStorage player = named("OrvellaPlayer");
    // The locations object is a temporary that is gone after this statement, so the storage has to
    // keep for itself what it needs from it.
    const EngineStorage other(platform::FixedStorageLocations(elsewhere.path()), "Orvella");
    EXPECT_EQ(player.applicationSupportURL({"a.json"}),
              base(platform::StorageDirectory::applicationSupport) / "OrvellaPlayer" / "a.json");
    EXPECT_EQ(other.applicationSupportURL({"a.json"}), elsewhere.path() / "data" / "Orvella" / "a.json");
    EXPECT_EQ(other.cachesURL({"b"}), elsewhere.path() / "cache" / "Orvella" / "b");
}

class PowerManagementTest : public ::testing::Test {
protected:
    // Owned by the fixture because PowerManagement is given it by reference and still uses it in
    // its destructor.
    std::shared_ptr<platform::FakeDisplaySleepInhibitor> inhibitor =
        std::make_shared<platform::FakeDisplaySleepInhibitor>();
};

TEST_F(PowerManagementTest, HoldsAtMostOneInhibitionNamedWithTheReasonItWasGiven)
{
    PowerManagement power(*inhibitor, "Orvella is showing photos");
    EXPECT_FALSE(power.isPreventingSleep());
    // With nothing held, allowing sleep must not reach the inhibitor, which would have no hold to
    // release.
    power.allowDisplaySleep();
    EXPECT_EQ(inhibitor->releaseCalls, 0);

    EXPECT_TRUE(power.preventDisplaySleep());
    // Already holding, so this succeeds without a second request; the count below stays at one.
    EXPECT_TRUE(power.preventDisplaySleep());
    EXPECT_EQ(inhibitor->inhibitCalls, 1);
    EXPECT_EQ(inhibitor->lastReason, "Orvella is showing photos");
    EXPECT_TRUE(power.isPreventingSleep());

    // Holds are not counted: two calls to prevent sleep are ended by this single one.
    power.allowDisplaySleep();
    EXPECT_FALSE(power.assertionID().has_value());
    EXPECT_TRUE(inhibitor->held.empty());
}

TEST_F(PowerManagementTest, AFailedInhibitionReportsFalseAndALaterCallRetries)
{
    PowerManagement power(*inhibitor, "Slideshow is active");
    // Fails the next request only. The failure leaves no hold behind and is not remembered, so the
    // second attempt asks again and succeeds.
    inhibitor->failNext = true;
    EXPECT_FALSE(power.preventDisplaySleep());
    EXPECT_FALSE(power.isPreventingSleep());
    EXPECT_TRUE(power.preventDisplaySleep());
}

TEST_F(PowerManagementTest, DestroyingWhileHoldingReleases)
{
    {
        // The inner scope makes the destructor run before the checks, which expect exactly one
        // release and nothing left held.
        PowerManagement power(*inhibitor, "Slideshow is active");
        ASSERT_TRUE(power.preventDisplaySleep());
        EXPECT_EQ(inhibitor->held.size(), 1u);
    }
    EXPECT_TRUE(inhibitor->held.empty());
    EXPECT_EQ(inhibitor->releaseCalls, 1);
}

} // namespace
