/*
 * Builds a MainViewModel whose surroundings a test controls: stores in memory, a wall that records
 * its calls, a hand-driven task queue, fake time and a scripted folder chooser. services() bundles
 * the fixture's members as they stand, and model() constructs the one shared model from them on
 * first use. A test that needs another store or auto-start therefore replaces the member before
 * its first model() call, or builds a second model from services().
 */
#pragma once

#include "ModelTestSupport.h"
#include "RecordingWall.h"
#include "Orvella/ScriptedFolderChooser.h"

#include "Orvella/Model/MainViewModel.h"
#include "DisplayEngine/Core/BrandOverlayImageCache.h"
#include "Platform/ShutdownMonitor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace model_testing {

using namespace orvella;

using orvella_testing::ScriptedFolderChooser;

// A model over in-memory stores, a recording wall on three screens, background work the
// test finishes by hand and a power-off notice the test announces.
class MainViewModelFixture : public ::testing::Test {
protected:
    MainViewModel::Services services()
    {
        MainViewModel::Services services;
        services.store = store;
        services.brandingStore = brandingStore;
        services.playback = playback;
        services.autoStart = autoStart;
        // Read through the fixture at each call, so a test can change bundlePath under a living
        // model.
        services.bundlePathProvider = [this] { return bundlePath; };
        services.appVersionProvider = [] { return std::string("2.3.1"); };
        services.tasks = tasks;
        services.folderChooser = chooser;
        services.shutdownMonitor = shutdown;
        // Borrowed, like the scheduler and brand below: the fixture keeps ownership and must
        // outlive a model built from this.
        services.updateRow = updateRow.get();
        services.logoImages = &engine::BrandOverlayImageCache::shared();
        services.scheduler = &time.scheduler();
        services.brand = &brand;
        services.application = qGuiApp;
        services.itemIds = itemIds;
        return services;
    }
    MainViewModel& model()
    {
        if (!m_model)
            m_model = std::make_unique<MainViewModel>(services());
        return *m_model;
    }
    platform::TimePoint now() { return time.clock().now(); }

    model_testing::StorageFixture storage;
    testing_support::FakeTime time;
    std::shared_ptr<RecordingHoldingFactory> factory = std::make_shared<RecordingHoldingFactory>();
    std::shared_ptr<InMemoryConfigStore> store = std::make_shared<InMemoryConfigStore>();
    std::shared_ptr<BrandingStoring> brandingStore = std::make_shared<InMemoryBrandingStore>();
    std::shared_ptr<RecordingWallEngine> engine = std::make_shared<RecordingWallEngine>();
    // The active shell, as the program's start-up hands it down.
    const BrandProfile brand;
    // Members are initialised in the order they are declared, so storage, factory, engine and
    // brand must stay above this one.
    std::shared_ptr<PlaybackController> playback = std::make_shared<PlaybackController>(
        engine, factory, brand, platform::DisplaySleepInhibitor::current(), "Orvella is showing photos",
        storage.engineStorage(), std::make_shared<engine::BrandOverlayChoice>());
    std::shared_ptr<NoAutoStart> autoStart = std::make_shared<NoAutoStart>();
    std::shared_ptr<platform::FakeTaskQueue> tasks = std::make_shared<platform::FakeTaskQueue>();
    std::shared_ptr<ScriptedFolderChooser> chooser = std::make_shared<ScriptedFolderChooser>();
    std::shared_ptr<platform::FakeShutdownMonitor> shutdown = std::make_shared<platform::FakeShutdownMonitor>();
    std::string bundlePath = "/opt/orvella";
    // The items' ids, as the start-up hands them down: keyed, so that a test can tell them.
    static constexpr std::uint64_t itemIdKey = 50;
    std::shared_ptr<engine::ImageItemIds> itemIds = std::make_shared<engine::ImageItemIds>(itemIdKey);
    std::unique_ptr<UpdateRowController> updateRow = UpdateRowController::inert();

private:
    // Last, so it is destroyed first, while updateRow, time and brand, to which it was given plain
    // pointers, still exist.
    std::unique_ptr<MainViewModel> m_model;
};

} // namespace model_testing
