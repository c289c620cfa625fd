#include "ControlWindowFixture.h"
#include "Orvella/Interface/OrvellaApp.h"
#include "Orvella/Interface/Views/ControlWindow.h"
#include "Orvella/Interface/Views/MainView.h"
#include "Orvella/Model/AppLog.h"
#include "Orvella/Model/Branding/BrandingStore.h"
#include "Orvella/Model/ConfigStore.h"
#include "Orvella/HarbourShell.h"
#include "Platform/DisplaySleepInhibitor.h"
#include "support/FirstShowings.h"
#include "support/MediaFixtures.h"

#include <nlohmann/json.hpp>

#include <QKeyEvent>
#include <QLabel>
#include <QWindow>

using namespace orvella;
using namespace orvella_testing;

namespace {

// A launch of the whole program over a storage folder of the test's own, with no shells
// (the built-in profile) and a configuration written beforehand.
class StartupTest : public ::testing::Test {
protected:
    StartupTest()
    {
        platform::StorageLocations::setCurrent(std::make_shared<platform::FixedStorageLocations>(root.path()));
        std::filesystem::create_directories(resources);
    }
    ~StartupTest() override
    {
        // The launch kept its trace in this test's folder, which goes with it.
        AppLog::keepIn({}, nullptr);
    }

    void writeConfig(std::chrono::seconds heartbeatAge)
    {
        ShellConfig config = ShellConfig::defaults(BrandProfile{});
        config.folders.push_back(FolderReference::forFolder(photoFolder(root.path(), "Family", 3)));
        config.useEveryScreen = true;
        PlaybackSession session;
        session.heartbeatUtc = platform::Clock::current().now() - heartbeatAge;
        session.startedUtc = session.heartbeatUtc - std::chrono::hours(1);
        session.presetId = "classic";
        session.folders = config.folders;
        config.session = session;
        std::filesystem::create_directories(storageFolder());
        JsonConfigStore(configFile()).save(config);
    }
    std::filesystem::path storageFolder() const { return root.path() / "data" / "Orvella"; }
    std::filesystem::path configFile() const { return storageFolder() / JsonConfigStore::fileName; }

    // Launches and waits for the launch task to finish its scan and resume decision.
    std::unique_ptr<OrvellaApp> launch()
    {
        auto app = std::make_unique<OrvellaApp>(resources);
        bool launched = false;
        const QObject listening; // ends the connection with this call
        QObject::connect(app.get(), &OrvellaApp::launched, &listening, [&launched] { launched = true; });
        app->showControlWindow();
        if (!app->hasLaunched() || app->model().isScanning()) {
            EXPECT_TRUE(testing_support::waitUntil([&launched] { return launched; }, std::chrono::seconds(30)))
                << "the launch finishes its scan and resume decision";
        }
        return app;
    }

    testing_support::TempDir root;
    std::filesystem::path resources = root.path() / "resources";
};

TEST_F(StartupTest, AFreshOpenSessionResumesTheWallOnEveryScreenOnce)
{
    writeConfig(std::chrono::minutes(3));
    auto app = launch();
    MainViewModel& model = app->model();
    EXPECT_TRUE(app->controlWindow().isVisible());
    EXPECT_EQ(model.playback().state(), WallState::playing);
    EXPECT_EQ(model.playback().screensInUse(), 3);
    EXPECT_TRUE(app->isWallUp()) << "the update service's wall test follows the wall";
    int launches = 0;
    QObject::connect(app.get(), &OrvellaApp::launched, [&launches] { ++launches; });

    // Closing the control window while the wall is up only hides it; showing it again never
    // runs the resume rule again, so the wall is neither restarted nor covered.
    app->controlWindow().close();
    EXPECT_FALSE(app->controlWindow().isVisible());
    EXPECT_EQ(model.playback().state(), WallState::playing);
    const auto session = model.config().session;
    app->showControlWindow();
    QCoreApplication::processEvents();
    EXPECT_EQ(launches, 0);
    EXPECT_EQ(model.playback().state(), WallState::playing);
    EXPECT_EQ(model.playback().holdingWindowCount(), 0u);
    EXPECT_EQ(model.config().session, session);

    // Escape on the wall takes it down and brings the control window back, as a widget that
    // is shown through and through: one visible and hidden at once could never close again.
    app->controlWindow().close();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(app->controlWindow().windowHandle(), &escape);
    EXPECT_EQ(model.playback().state(), WallState::stopped);
    ASSERT_TRUE(model.config().session);
    EXPECT_TRUE(model.config().session->stoppedUtc.has_value());
    EXPECT_TRUE(app->controlWindow().isVisible());
    EXPECT_FALSE(app->controlWindow().isHidden());
    EXPECT_TRUE(app->controlWindow().windowHandle()->isVisible());
    EXPECT_FALSE(app->escapeStopsWall(Qt::Key_Escape)) << "with the wall down Escape goes on to its window";
}

// The application the start-up hands down is the one the control window's model counts the
// screens of and the wall's key watcher hears.
TEST_F(StartupTest, TheControlWindowAndTheWallFollowTheApplicationTheStartUpHandedDown)
{
    writeConfig(std::chrono::minutes(3));
    auto app = launch();
    EXPECT_EQ(app->model().screensLine(), "3 screens connected");
    ASSERT_EQ(app->model().playback().state(), WallState::playing);
    ASSERT_TRUE(testing_support::waitUntil([] { return !testing_support::shownSlideshowWindows().empty(); }));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(testing_support::shownSlideshowWindows().front()->windowHandle(), &escape);
    EXPECT_EQ(app->model().playback().state(), WallState::stopped);
}

// What the start-up chooses reaches what reads it: the active shell's switched-off control and
// its name in the reason the display is kept awake, the family's logo over the wall's windows,
// and the workers that make each window's picture present before it first shows.
TEST_F(StartupTest, TheWallAndTheControlWindowTakeWhatTheStartUpChose)
{
    auto shell = harbourShell();
    shell["storageFolderName"] = "Orvella";
    shell["featuresOff"] = nlohmann::json::array({"AddAnotherFolder"});
    std::filesystem::create_directories(resources / "Shells" / "default");
    testing_support::writeFile(resources / "Shells" / "default" / "shell.json", shell.dump());
    writeConfig(std::chrono::minutes(3));
    const auto logo = storageFolder() / CustomerBranding::logoFolderName / "logo.png";
    std::filesystem::create_directories(logo.parent_path());
    media_fixtures::makeSolidPhoto(logo, {200, 100}, QColor(240, 200, 40), "PNG");
    CustomerBranding branding;
    branding.logoFile = std::string(CustomerBranding::logoFolderName) + "/logo.png";
    branding.overlay.enabled = true;
    testing_support::writeFile(storageFolder() / JsonBrandingStore::fileName, branding.toJson().dump());

    const testing_support::FirstShowings first;
    auto app = launch();
    ASSERT_EQ(app->model().playback().state(), WallState::playing);
    EXPECT_TRUE(app->controlWindow().view().addAnotherButton().isHidden());
    const auto* inhibitor = dynamic_cast<const platform::FakeDisplaySleepInhibitor*>(&platform::DisplaySleepInhibitor::current());
    ASSERT_TRUE(inhibitor);
    EXPECT_EQ(inhibitor->lastReason, "Harbour Light is showing photos");

    // Each window shows once its picture's memory is present.
    ASSERT_TRUE(testing_support::waitUntil([] { return testing_support::shownSlideshowWindows().size() == 3; }));
    testing_support::expectLogoOverPresentMemory(testing_support::shownSlideshowWindows(), first, logo);
    app->model().stopWall();
}

TEST_F(StartupTest, AStaleSessionShowsTheControlWindowAndNothingElse)
{
    writeConfig(std::chrono::hours(4) + std::chrono::minutes(1));
    auto app = launch();
    EXPECT_TRUE(app->hasLaunched());
    EXPECT_TRUE(app->controlWindow().isVisible());
    EXPECT_EQ(app->model().playback().state(), WallState::stopped);
    EXPECT_FALSE(app->isWallUp());
    EXPECT_EQ(app->model().photosCount(), "3 photos") << "the library is scanned at every launch";
}

// A power cut or a disk fault damages "config.json" during a service: the wall comes back from
// the last good copy, staff are told once, and nothing the damaged file still held is lost.
TEST_F(StartupTest, ADamagedConfigurationResumesTheWallFromItsLastGoodCopyAndSaysSo)
{
    const struct {
        const char* name;
        std::function<std::string(const std::string&)> damage;
    } damages[] = {
        {"cut short", [](const std::string& text) { return text.substr(0, text.size() / 2); }},
        {"empty", [](const std::string&) { return std::string(); }},
        {"half valid", [](const std::string& text) {
             auto document = nlohmann::json::parse(text);
             document["order"] = "Shuffled";
             document["session"]["heartbeatUtc"] = "yesterday";
             document["photoSeconds"] = 9; // changed after the last good copy was written
             return document.dump(2);
         }},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        writeConfig(std::chrono::minutes(3));
        const std::string written = testing_support::readFile(configFile());
        testing_support::writeFile(configFile(), damage.damage(written));
        {
            auto app = launch();
            MainViewModel& model = app->model();
            EXPECT_EQ(model.playback().state(), WallState::playing) << "the session in the last good copy resumes";
            EXPECT_EQ(model.photosCount(), "3 photos");
            EXPECT_EQ(model.config().order, PhotoOrder::shuffled);
            if (std::string_view(damage.name) == "half valid") {
                EXPECT_EQ(model.config().photoSeconds, 9.0) << "what the damaged file could still say is kept";
            }
            const QLabel& notice = app->controlWindow().view().settingsNoticeLabel();
            EXPECT_FALSE(notice.isHidden());
            EXPECT_EQ(notice.text(), "The settings file was damaged. Your settings were restored from the last good copy.");
            EXPECT_EQ(notice.textFormat(), Qt::PlainText);
            model.stopWall();
        }
        EXPECT_EQ(testing_support::readFile(storageFolder() / "config.json.damaged"), damage.damage(written))
            << "the damaged file is kept as it was found";
        std::filesystem::remove(storageFolder() / "config.json.damaged");
        // The next start reads the mended file and says nothing.
        auto again = launch();
        EXPECT_TRUE(again->controlWindow().view().settingsNoticeLabel().isHidden());
        EXPECT_FALSE(std::filesystem::exists(storageFolder() / "config.json.damaged"));
    }
}

TEST_F(StartupTest, ADamagedConfigurationWithoutAGoodCopyKeepsWhatItCanAndSaysSo)
{
    writeConfig(std::chrono::minutes(3));
    std::filesystem::remove(storageFolder() / "config.json.last-good");
    auto document = nlohmann::json::parse(testing_support::readFile(configFile()));
    document["useEveryScreen"] = "yes";
    document["session"].erase("startedUtc");
    testing_support::writeFile(configFile(), document.dump());

    auto app = launch();
    MainViewModel& model = app->model();
    EXPECT_EQ(model.photosCount(), "3 photos") << "the folders are still chosen";
    EXPECT_EQ(model.playback().state(), WallState::stopped) << "a session that cannot be read is not resumed";
    const QLabel& notice = app->controlWindow().view().settingsNoticeLabel();
    EXPECT_FALSE(notice.isHidden());
    EXPECT_EQ(notice.text(), "The settings file was damaged and could not be read. Check the chosen folders and "
                             "settings before the service.");
}

} // namespace
