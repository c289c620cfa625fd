/*
 * Builds a complete slideshow manager with real windows on three offscreen screens, so that tests
 * can start slideshows and inspect what is shown. A test makes solid-colour photos in a temporary
 * folder, starts slideshows with them and calls settle() before it looks at the outcome.
 * Slideshows are reached by id through the manager's registry, which leads to their controllers
 * and windows. The fixture's members depend on one another, so the order in which they are built
 * and torn down matters.
 */
#pragma once

#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Manager/SlideshowManager.h"
#include "DisplayEngine/Manager/Views/EngineProcess.h"
#include "DisplayEngine/Manager/Views/LiveSlideshowWindowFactory.h"
#include "DisplayEngine/Manager/Views/SlideshowWindow.h"
#include "DisplayEngine/Manager/Views/SlideshowWindowController.h"
#include "DisplayEngine/MediaViews/MediaTasks.h"
#include "DisplayEngine/Screen/SlideshowControls.h"
#include "DisplayEngine/Screen/ViewServices.h"
#include "Platform/MemoryPages.h"
#include "support/MediaFixtures.h"
#include "support/RecordingHostShell.h"
#include "support/OffscreenScreens.h"
#include "support/ProcessInputs.h"
#include "support/TestItemIds.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QScreen>
#include <gtest/gtest.h>
#include <qpa/qplatformnativeinterface.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace manager_views_testing {

using testing_support::ScreenLayout;
using testing_support::setOffscreenScreens;

// The test screens: DP-1 1920 x 1080, DP-2 1280 x 1024 and HDMI-1 3840 x 2160, side by side.
inline std::vector<ScreenLayout> unequalScreens()
{
    // Each x offset is the sum of the widths before it: 0, then 1920, then 1920 + 1280 = 3200. The
    // smallest screen is the second, so order by size differs from order in the list.
    return {{"DP-1", {0, 0, 1920, 1080}}, {"DP-2", {1920, 0, 1280, 1024}}, {"HDMI-1", {3200, 0, 3840, 2160}}};
}

// Gives null when no screen has the name. The screen belongs to the application and must not be
// deleted.
inline QScreen* screenNamed(const QString& name)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

// The controls a host outside kiosk mode gives its windows, as this program sees them: a layer
// over the window that lets the pointer through (the real ones are their own library's, tested
// there).
class PlainControls final : public engine::SlideshowControls {
public:
    explicit PlainControls(QWidget* parent) : SlideshowControls(parent)
    {
        // Without this the layer would take the clicks and moves meant for the window beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setShown(bool shown) override { setVisible(shown); }
    void setCurrentImageTags(std::vector<engine::Tag>) override {}
    void setMinimumZoomLevel(double) override {}
};

inline engine::SlideshowControlsFactory plainControls()
{
    // Every argument but the parent is ignored. The raw pointer returned is owned by that parent,
    // as with other Qt child widgets.
    return [](engine::SlideshowViewModel&, engine::SlideshowViewRouting*, engine::CollageSlideshowSettingsStore&,
              double, const engine::ViewServices&, std::function<void()>, std::function<void()>,
              QWidget* parent) -> engine::SlideshowControls* { return new PlainControls(parent); };
}

// The real manager with the live window factory on the application's screens, photos made
// for the test, fake time for the slideshows.
class ManagerWindowsTest : public ::testing::Test {
protected:
    // Members are initialised before this body runs, so both exist, and the factory is in place
    // before a test can start a slideshow.
    ManagerWindowsTest() { manager->setWindowFactory(factory); }
    ~ManagerWindowsTest() override
    {
        // Slideshows stop first, and the events this queues run while the factory and the manager
        // still exist. The factory was built on a reference to the manager, so the fixture lets go
        // of it first.
        manager->stopAllSlideshows();
        QApplication::processEvents();
        factory.reset();
        manager.reset();
        // The screens belong to the application, which outlives the test, so a test that changed
        // them must not leave its layout to the next.
        setOffscreenScreens(unequalScreens());
        QApplication::processEvents();
    }

    std::filesystem::path solidPhoto(const std::string& name, QColor colour, QSize size = {640, 360})
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const auto file = folder / name;
        // The file name's extension picks the format. PNG keeps the colour exact, which lets tests
        // look for it in what is drawn.
        image.save(QString::fromStdString(file.string()));
        return file;
    }

    // Files are named by prefix and number, such as "other-0.png", so two calls in one test need
    // different prefixes or the second overwrites the first one's photos.
    std::vector<engine::ImageItem> solidPhotos(const std::string& prefix, QColor colour, int count)
    {
        std::vector<engine::ImageItem> items;
        for (int index = 0; index < count; ++index)
            items.emplace_back(testing_support::freshItemId(),
                               solidPhoto(prefix + std::to_string(index) + ".png", colour));
        return items;
    }

    // Turns off what would change a window without a command: transitions, automatic advance and
    // starting in full screen.
    static engine::SlideshowSettings stillSettings()
    {
        engine::SlideshowSettings settings;
        settings.transitionStyle = engine::TransitionStyle::none;
        settings.autoAdvance = false;
        settings.alwaysStartFullScreen = false;
        return settings;
    }

    QUuid startOn(QScreen* screen, std::vector<engine::ImageItem> items)
    {
        engine::SlideshowManager::StartRequest request;
        request.images = std::move(items);
        request.sortMode = engine::SortMode::sequential;
        request.settings = stillSettings();
        // A null screen leaves the request without one, and the manager has to choose.
        if (screen)
            request.screen = std::make_shared<engine::LiveScreenHandle>(screen);
        const QUuid id = manager->startSlideshow(std::move(request));
        settle();
        return id;
    }

    // One slideshow per screen, each of photos of its own colour.
    std::vector<QUuid> startOnEveryScreen()
    {
        std::vector<QUuid> ids;
        const QColor colours[] = {QColor(200, 40, 40), QColor(40, 200, 40), QColor(40, 40, 200)};
        int index = 0;
        for (QScreen* screen : QGuiApplication::screens()) {
            // Colours repeat after three screens: index 3 gives 3 % 3 = 0, the first colour again.
            // The index in the prefix keeps the file names apart.
            ids.push_back(startOn(screen, solidPhotos("screen" + std::to_string(index) + "-", colours[index % 3], 4)));
            ++index;
        }
        return ids;
    }

    engine::SlideshowWindowController& controller(const QUuid& id)
    {
        // Casting to a reference throws if the controller is of another type, so a wrong factory
        // fails at once instead of passing on a null pointer.
        return dynamic_cast<engine::SlideshowWindowController&>(
            *manager->activeSlideshows().at(id).windowController);
    }
    engine::SlideshowWindow& window(const QUuid& id) { return controller(id).slideshowWindow(); }

    // Every slideshow window alive, shown or not.
    static std::set<const QWidget*> slideshowWindows()
    {
        // Qt lists hidden top-level widgets too, so a window left behind by a stopped slideshow is
        // found here.
        std::set<const QWidget*> result;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<engine::SlideshowWindow*>(widget))
                result.insert(widget);
        }
        return result;
    }
    // The registry and the windows match one to one.
    void expectRegistryMatchesWindows()
    {
        std::set<const QWidget*> registered;
        for (const auto& [id, slideshow] : manager->activeSlideshows())
            registered.insert(&window(id));
        // Comparing whole sets catches both a window without a slideshow and a slideshow whose
        // window is not among the live ones.
        EXPECT_EQ(registered, slideshowWindows());
        for (const QWidget* each : registered)
            EXPECT_TRUE(each->isVisible());
    }

    // Lets decodes finish, queued handlers run and results reach the views.
    void settle()
    {
        // Work may be under way in any of these four places, so all of them are waited for;
        // leaving one out could let a test look before its photos arrive.
        testing_support::settleUntilQuiet([this] {
            engine::mediaTasks().waitForIdle();
            engine::lookAheadTasks().waitForIdle();
            engine::playingFrameTasks().waitForIdle();
            process.memoryPages->waitForIdle();
        });
    }

    // Members are built in the order written and destroyed in reverse. The process needs the time
    // and the host, the manager needs the process, and the factory needs both, so none of these
    // can move up.
    testing_support::FakeTime time;
    testing_support::TempDir folder;
    std::shared_ptr<testing_support::RecordingHostShell> host = testing_support::RecordingHostShell::inKioskMode();
    // The process as a program's start-up makes it.
    engine::EngineProcess process = [this] {
        // The controls are replaced before the process is stored, so the manager and the factory
        // never see it without them.
        auto started = engine::EngineProcess::start(testing_support::processInputs(time.shared(), host));
        started.controls = plainControls();
        return started;
    }();
    std::unique_ptr<engine::SlideshowManager> manager = std::make_unique<engine::SlideshowManager>(
        engine::SlideshowManager::Environment{*process.collageSettings, time.shared(),
                                              std::make_shared<engine::LiveScreens>(), nullptr, process.application},
        process.playback());
    std::shared_ptr<engine::LiveSlideshowWindowFactory> factory =
        std::make_shared<engine::LiveSlideshowWindowFactory>(*manager, process);
};

} // namespace manager_views_testing
