/*
 * Gives each test a slideshow manager that runs on fake screens, hand-driven time and recorded
 * windows, host calls and analytics. The manager asks RecordingWindowFactory for windows, and each
 * window writes to a WindowLog that the factory also keeps under the slideshow's id. Tests start
 * slideshows through ManagerTest, move time forward and then read the view models or the logs. The
 * manager has to be destroyed before the process-wide slots are reset.
 */
#pragma once

#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "support/ProcessSlots.h"
#include "DisplayEngine/Manager/SlideshowManager.h"
#include "Platform/KeyValueStore.h"
#include "Platform/NotificationCenter.h"
#include "support/ProcessPlaybackServices.h"
#include "support/RecordingHostShell.h"
#include "support/TestItemIds.h"
#include "support/TestSupport.h"
#include "support/ProcessCollageSettings.h"

#include <QWindow>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace manager_testing {

// Keeps event names and property reports in the order they arrive. The data sent along with an
// event is dropped, so a test can check only that it happened.
class RecordingSink final : public engine::AnalyticsSink {
public:
    void track(const std::string& event, const nlohmann::json&) override { events.push_back(event); }
    void trackProperties(const nlohmann::json& properties) override { propertyReports.push_back(properties); }
    std::vector<std::string> events;
    std::vector<nlohmann::json> propertyReports;
};

// A window that only records what the manager asked of it.
struct WindowLog {
    int raisedWithoutActivating = 0;
    int shown = 0;
    int raisedAndActivated = 0;
    int closed = 0;
    // The screen the window reports; a test moves it by setting another.
    engine::ScreenRef screen;
    // Never shown: it only gives the window an identity for the manager's observers.
    std::shared_ptr<QWindow> window = std::make_shared<QWindow>();
};

// Makes windows that share their log with the factory, so a test can still read what was asked of
// a window after the manager has destroyed it.
class RecordingWindowFactory final : public engine::SlideshowWindowFactory {
public:
    std::unique_ptr<engine::SlideshowWindowControlling> makeWindow(engine::SlideshowViewModel&, const QUuid& id,
                                                                   engine::ScreenRef screen) override
    {
        auto log = std::make_shared<WindowLog>();
        log->screen = screen;
        // A second window for the same id takes over the entry, and the earlier log then lives
        // only as long as its window.
        logs[id] = log;
        return std::make_unique<Window>(log);
    }
    std::map<QUuid, std::shared_ptr<WindowLog>> logs;

private:
    class Window final : public engine::SlideshowWindowControlling {
    public:
        explicit Window(std::shared_ptr<WindowLog> log) : m_log(std::move(log)) {}
        void raiseWithoutActivating() override { ++m_log->raisedWithoutActivating; }
        void showWindow() override { ++m_log->shown; }
        void raiseAndActivate() override { ++m_log->raisedAndActivated; }
        // Only counts the request: nothing is hidden or destroyed here, and the manager gets no
        // signal back.
        void close() override { ++m_log->closed; }
        // Read from the log on each call, so a test that sets another screen there moves the
        // window at once.
        engine::ScreenRef currentScreen() const override { return m_log->screen; }
        const QWindow* window() const override { return m_log->window.get(); }

    private:
        std::shared_ptr<WindowLog> m_log;
    };
};

using ScreenList = std::vector<std::shared_ptr<engine::FakeScreenHandle>>;

// The frames touch without overlapping: the second starts at 1920 and is 1280 wide, so the third
// starts at 3200. The different sizes keep the screens distinguishable.
inline ScreenList sideBySide()
{
    return {std::make_shared<engine::FakeScreenHandle>("DP-1", QRect(0, 0, 1920, 1080)),
            std::make_shared<engine::FakeScreenHandle>("DP-2", QRect(1920, 0, 1280, 1024)),
            std::make_shared<engine::FakeScreenHandle>("HDMI-1", QRect(3200, 0, 3840, 2160))};
}

// Three fake screens side by side, no windows but recorded ones, fake time and recording
// host services; each test has a manager of its own.
class ManagerTest : public ::testing::Test {
protected:
    ManagerTest()
    {
        // Clears what an earlier test may have left before this test's recorders are installed.
        testing_support::ProcessSlots::reset();
        testing_support::ProcessSlots::configure(analytics, nullptr, host);
    }
    ~ManagerTest() override
    {
        // Goes first, so that the manager shuts down while the slots still hold this test's
        // services.
        manager.reset();
        testing_support::ProcessSlots::reset();
    }

    // Paths repeat from call to call but ids do not: photos(2) gives /photos/photo0.jpg and
    // /photos/photo1.jpg each time, with new ids. Another prefix gives a slideshow photos of its
    // own.
    static std::vector<engine::ImageItem> photos(int count, const std::string& prefix = "/photos/photo")
    {
        std::vector<engine::ImageItem> items;
        for (int index = 0; index < count; ++index)
            items.emplace_back(testing_support::freshItemId(), prefix + std::to_string(index) + ".jpg");
        return items;
    }

    // Starts on the next free screen, in file order unless told otherwise.
    engine::SlideshowViewModel& start(std::vector<engine::ImageItem> items,
                                      engine::SortMode sortMode = engine::SortMode::sequential)
    {
        engine::SlideshowManager::StartRequest request;
        request.images = std::move(items);
        request.sortMode = sortMode;
        return viewModel(manager->startSlideshow(std::move(request)));
    }

    // Throws std::out_of_range for an id that isn't running. The reference is good only while
    // something still holds that slideshow's view model.
    engine::SlideshowViewModel& viewModel(const QUuid& id) { return *manager->activeSlideshows().at(id).viewModel; }

    // A manager on the fixture's screens, windows and fake scheduler, with the process's walls' settings.
    std::unique_ptr<engine::SlideshowManager> makeManager()
    {
        return std::make_unique<engine::SlideshowManager>(
            engine::SlideshowManager::Environment{testing_support::processCollageSettings(), time.shared(), screens,
                                                  windows, qGuiApp},
            testing_support::processPlaybackServices(time.scheduler(), host, analytics));
    }

    // The slideshows in screen order, left to right.
    std::vector<engine::SlideshowViewModel*> onScreens()
    {
        std::vector<engine::SlideshowViewModel*> result;
        for (const auto& screen : screens->fakeScreens()) {
            // A screen without a slideshow is skipped, so positions match screens only when each
            // screen is in use.
            if (const auto slideshow = manager->slideshow(screen))
                result.push_back(slideshow->viewModel.get());
        }
        return result;
    }

    std::filesystem::path shown(const engine::SlideshowViewModel& viewModel)
    {
        // Without a current item the path is empty, so two slideshows showing nothing compare as
        // equal.
        const engine::ImageItem* item = viewModel.currentItem();
        return item ? item->url : std::filesystem::path();
    }

    testing_support::FakeTime time;
    std::shared_ptr<RecordingSink> analytics = std::make_shared<RecordingSink>();
    std::shared_ptr<testing_support::RecordingHostShell> host = std::make_shared<testing_support::RecordingHostShell>();
    std::shared_ptr<engine::FakeScreens> screens = std::make_shared<engine::FakeScreens>(sideBySide());
    std::shared_ptr<RecordingWindowFactory> windows = std::make_shared<RecordingWindowFactory>();
    // Declared last because makeManager uses the time, recorders, screens and windows above, and
    // members are initialised in the order they are declared.
    std::unique_ptr<engine::SlideshowManager> manager = makeManager();
};

} // namespace manager_testing
