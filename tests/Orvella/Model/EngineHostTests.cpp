/*
 * Installs a brand profile over the fixture's storage root and checks the bundle of answers that
 * comes back: storage paths, host shell, settings, analytics and the display sleep reason. One
 * test takes the default profile, the other a renamed one without a storage folder name.
 */
#include "ModelTestSupport.h"

#include "Orvella/Model/EngineHost.h"
#include "support/TestItemIds.h"

#include <gtest/gtest.h>

using testing_support::newItem;

using namespace orvella;

namespace {

class EngineHostTest : public ::testing::Test {
protected:
    model_testing::StorageFixture storage;
};

TEST_F(EngineHostTest, DefaultProfileGivesTheOrvellaFolderKioskHostAndReason)
{
    const EngineHost::Answers answers =
        EngineHost::install(BrandProfile{}, platform::FixedStorageLocations(storage.root()));
    EXPECT_EQ(answers.storage.appName(), "Orvella");
    EXPECT_EQ(answers.storage.applicationSupportURL({"config.json"}), storage.root() / "data" / "Orvella" / "config.json");
    EXPECT_EQ(answers.displaySleepReason, "Orvella is showing photos");

    const auto host = answers.host;
    // A null host also fails this cast, so the assertion stops the test before the calls below
    // dereference it.
    ASSERT_TRUE(dynamic_cast<OrvellaHostShell*>(host.get()));
    EXPECT_TRUE(host->isKioskMode());
    EXPECT_FALSE(host->moveToTrash(newItem("/photos/a.jpg")));
    EXPECT_EQ(host->totalItemCountOverride(), std::nullopt);
    EXPECT_EQ(host->overlayAccessory(), nullptr);
    bool finished = false;
    // The completion callback has to run before the subscribe call returns, as the flag is read
    // straight after it.
    host->subscribeIncomingItems([](const engine::ImageItem&) { ADD_FAILURE() << "no items are pushed"; },
                                 [&] { finished = true; });
    EXPECT_TRUE(finished);

    const auto settings = answers.preferences;
    ASSERT_TRUE(dynamic_cast<ShellSettingsProvider*>(settings.get()));
    // Both setters write false and both getters must still say true: the shell's settings ignore
    // the writes, so the engine's introductions stay hidden.
    settings->setHasSeenShortcutCard(false);
    settings->setHasSeenCollageIntro(false);
    EXPECT_TRUE(settings->hasSeenShortcutCard());
    EXPECT_TRUE(settings->hasSeenCollageIntro());
    EXPECT_FALSE(settings->shouldShowShortcutCardOnStart());
    EXPECT_TRUE(dynamic_cast<NoOpAnalyticsSink*>(answers.analytics.get()));
}

TEST_F(EngineHostTest, AnEmptyStorageNameKeepsTheEnginesDefault)
{
    BrandProfile profile;
    // An empty folder name falls back to the engine's default and not to the brand name, which
    // still appears in the sleep reason.
    profile.storageFolderName = "";
    profile.name = "Harbour";
    const EngineHost::Answers answers = EngineHost::install(profile, platform::FixedStorageLocations(storage.root()));
    EXPECT_EQ(answers.storage.appName(), std::string(engine::EngineStorage::defaultAppName));
    EXPECT_EQ(answers.displaySleepReason, "Harbour is showing photos");
}

} // namespace
