#pragma once

#include "InterfaceTestSupport.h"
#include "Orvella/Interface/Views/ControlWindow.h"
#include "Orvella/Interface/Views/MainView.h"
#include "Orvella/Interface/Views/SettingsSheet.h"
#include "Orvella/Interface/Views/UpdateRowView.h"
#include "Orvella/Model/Branding/BrandingStore.h"
#include "Orvella/Model/ConfigStore.h"
#include "Orvella/Model/Export/ExportEnvironment.h"
#include "Orvella/Model/MainViewModel.h"
#include "Orvella/Model/Library/FolderChooser.h"
#include "Orvella/ScriptedFolderChooser.h"
#include "Orvella/Model/Wall/SlideshowWallEngine.h"
#include "Platform/Tasks.h"
#include "DisplayEngine/Core/EngineStorage.h"
#include "DisplayEngine/Core/BrandOverlayImageCache.h"
#include "Platform/KeyValueStore.h"
#include "Platform/Scheduler.h"
#include "Platform/StorageLocations.h"
#include "support/TestSupport.h"

#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

namespace orvella_testing {

using namespace orvella;

// The engine's side of the wall: slideshows that exist only as a count.
class CountingWall final : public SlideshowWallEngine {
public:
    void stopAllSlideshows() override { open = 0; }
    // Counts one slideshow for each requested screen. A further start replaces the count and does
    // not add to it.
    int start(const engine::KioskWallRequest& request) override
    {
        open = static_cast<int>(request.screens.size());
        return open;
    }
    int activeSlideshowCount() const override { return open; }
    engine::SlideshowSettings savedSettings() const override { return {}; }
    int open = 0;
};

// Photos generated into a folder of the test's own.
inline std::filesystem::path photoFolder(const std::filesystem::path& parent, const std::string& name, int count)
{
    const auto folder = parent / name;
    std::filesystem::create_directories(folder);
    for (int index = 0; index < count; ++index) {
        QImage photo(160, 120, QImage::Format_RGB32);
        // The hue moves on by 47 degrees a photo and wraps at 360: photo 7 has 329, photo 8 has
        // 376 - 360 = 16. As 47 and 360 share no factor, no hue repeats within the first 360
        // photos.
        photo.fill(QColor::fromHsv((index * 47) % 360, 180, 200));
        photo.save(QString::fromStdString((folder / ("photo" + std::to_string(index) + ".jpg")).string()), "JPEG");
    }
    return folder;
}

// The control window over a real model: in-memory stores, a counting wall, scans the test
// finishes by hand and a chooser that answers what the test says.
class ControlWindowFixture : public ::testing::Test {
protected:
    ControlWindowFixture()
    {
        // The current locations are shared by the whole process, so code that asks for them, and
        // not for a path of its own, also lands in the test's folder.
        platform::StorageLocations::setCurrent(std::make_shared<platform::FixedStorageLocations>(root.path()));
    }
    ~ControlWindowFixture() override
    {
        // The window is built on the model and must go first. Both go here, while the stores, the
        // queue and the wall they work with still exist.
        window.reset();
        model.reset();
    }

    // Call this before makeWindow: a second call destroys the model that an existing window was
    // built on.
    MainViewModel& makeModel()
    {
        MainViewModel::Services services;
        services.store = store;
        // A store in a folder takes precedence when one is set; the in-memory store is the
        // fallback.
        services.brandingStore = fileBranding ? fileBranding : std::shared_ptr<BrandingStoring>(brandingStore);
        services.playback = playback;
        services.autoStart = std::make_shared<NoAutoStart>();
        services.bundlePathProvider = [] { return std::string("/opt/orvella"); };
        services.appVersionProvider = [] { return std::string("2.3.1"); };
        services.tasks = tasks;
        services.folderChooser = chooser;
        services.logoImages = &engine::BrandOverlayImageCache::shared();
        services.scheduler = &platform::Scheduler::current();
        services.brand = &brand;
        services.application = qGuiApp;
        model = std::make_unique<MainViewModel>(std::move(services));
        return *model;
    }
    ControlWindow& makeWindow()
    {
        if (!model)
            makeModel();
        MainView::Services services;
        // The environment is read when the view asks for it, so a test may still change it after
        // the window has been made.
        services.exportEnvironment = [this] { return exportEnvironment; };
        services.folderChooser = chooser;
        services.makeSettingsSheet = [this] { return makeSettingsSheet(); };
        if (withUpdateBanner)
            services.updateBanner = new UpdateRowView(model->updateRow());
        window = std::make_unique<ControlWindow>(*model, new MainView(*model, brand, std::move(services)), brand,
                                                 platform::KeyValueStore::standard(), *qApp);
        window->show();
        return *window;
    }
    // Valid only after makeWindow, as there is no window to ask before.
    MainView& view() { return window->view(); }
    QWidget* makeSettingsSheet()
    {
        return new SettingsSheet(*model, nullptr, brand);
    }
    // Puts a new store in place whose configuration lists these folders on top of the defaults. It
    // has to come before makeModel, which hands the store to the model.
    void useFolders(std::vector<std::filesystem::path> folders)
    {
        ShellConfig config = ShellConfig::defaults(BrandProfile{});
        for (const auto& folder : folders)
            config.folders.push_back(FolderReference::forFolder(folder));
        store = std::make_shared<InMemoryConfigStore>(config);
    }

    // Declared first, because the playback controller below takes its path while the members are
    // being set up, and so that the folder is the last of them to go.
    testing_support::TempDir root;
    std::shared_ptr<InMemoryConfigStore> store = std::make_shared<InMemoryConfigStore>();
    std::shared_ptr<InMemoryBrandingStore> brandingStore = std::make_shared<InMemoryBrandingStore>();
    // When set, in place of brandingStore: a store in a folder, which logos are imported into.
    std::shared_ptr<JsonBrandingStore> fileBranding;
    // The bottom bar carries the update banner, as the program's does.
    bool withUpdateBanner = false;
    // The active shell, as the program's start-up hands it to the windows and the wall's controller.
    BrandProfile brand;
    std::shared_ptr<CountingWall> wall = std::make_shared<CountingWall>();
    // Initialised from the wall, the brand and the root folder, which must all stay declared above
    // it.
    std::shared_ptr<PlaybackController> playback = std::make_shared<PlaybackController>(
        wall, HoldingWindowFactory::headless(), brand, platform::DisplaySleepInhibitor::current(), "Orvella is showing photos",
        engine::EngineStorage(platform::FixedStorageLocations(root.path()), "Orvella"),
        std::make_shared<engine::BrandOverlayChoice>());
    std::shared_ptr<platform::FakeTaskQueue> tasks = std::make_shared<platform::FakeTaskQueue>();
    std::shared_ptr<ScriptedFolderChooser> chooser = std::make_shared<ScriptedFolderChooser>();
    OrvellaExportEnvironment exportEnvironment;
    // Empty until makeModel and makeWindow fill them in.
    std::unique_ptr<MainViewModel> model;
    std::unique_ptr<ControlWindow> window;
};

} // namespace orvella_testing
