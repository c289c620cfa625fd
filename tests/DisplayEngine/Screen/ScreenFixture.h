/*
 * Builds slideshow windows for tests, from generated photos through a view model to a shown view,
 * on a fake clock that the test moves by hand. ScreenTest fills the process slots, starts models
 * with startSlideshow and shows them with showView, which waits until decoding is quiet. The views
 * send their requests to RecordingRouting, which notes most of them and carries out a few, such as
 * pausing, so a test can read what was asked. Models and views share the clock's scheduler, and
 * teardown deletes the windows before the slots are reset.
 */
#pragma once

#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Core/BrandOverlaySettings.h"
#include "support/ProcessSlots.h"
#include "DisplayEngine/MediaViews/MediaTasks.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"
#include "DisplayEngine/Screen/SlideshowView.h"
#include "DisplayEngine/Screen/SlideshowViewRouting.h"
#include "support/IndependentScreenRouting.h"
#include "support/MediaFixtures.h"
#include "support/ProcessPlaybackServices.h"
#include "support/ProcessViewServices.h"
#include "support/RecordingHostShell.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QImage>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace screen_testing {

using Command = engine::SlideshowViewRouting::Command;

// Records what the views ask of the manager; scope, focus and notices are the test's to set.
class RecordingRouting final : public engine::SlideshowViewRouting {
public:
    // Keeps a reference, so the store must outlive this object.
    explicit RecordingRouting(engine::CollageSlideshowSettingsStore& walls) : m_walls(walls) {}

    // Holds the sender's id instead of a pointer, so a record stays readable after the view model
    // is gone.
    struct Call {
        Command command;
        QUuid sender;
        bool operator==(const Call&) const = default;
    };

    std::optional<QUuid> focusedSlideshowId() const override { return focused; }
    engine::ControlScope controlScope() const override { return scope; }
    int activeSlideshowCount() const override { return static_cast<int>(slideshows.size()); }
    std::optional<QString> scopeChangeMessage() const override { return scopeMessage; }
    std::optional<QString> filterChangeMessage() const override { return filterMessage; }
    // No coordinator and the independent role below go together: these slideshows take part in no
    // collage.
    engine::CollageCoordinator* collageCoordinator() override { return nullptr; }
    engine::CollageRole collageRole(const QUuid&) const override { return engine::CollageRole::independent; }
    void route(Command command, engine::SlideshowViewModel& sender) override
    {
        // Noted and not carried out; a test that needs the command's effect has to cause it
        // itself.
        calls.push_back({command, sender.id()});
    }
    void setTransitionStyle(engine::TransitionStyle style, engine::SlideshowViewModel&) override
    {
        transitionStyles.push_back(style);
    }
    void setImageFilter(engine::ImageFilter filter) override { announcedFilters.push_back(filter); }
    // Takes effect at once, unlike the recorded calls: controlScope() and pausePlayingSlideshows()
    // read the new value next.
    void setControlScope(engine::ControlScope value, const QUuid&) override { scope = value; }
    void setDisplayMode(bool collage, engine::CollageLayout layout, engine::SlideshowViewModel&) override
    {
        displayModes.emplace_back(collage, layout);
    }
    void startSlideshow(engine::SlideshowViewModel::StartRequest request) override
    {
        started.push_back(std::move(request));
    }
    // Every wall follows the shared orientation, as in the linked scopes.
    engine::FlowOrientation flowOrientation(const engine::SlideshowViewModel&) const override
    {
        return m_walls.flowOrientation();
    }
    std::optional<engine::FlowOrientation> flowOrientationOverride(const engine::SlideshowViewModel&) const override
    {
        // No slideshow has an orientation of its own here, which agrees with the shared one
        // returned above.
        return std::nullopt;
    }
    void setFlowOrientation(engine::FlowOrientation orientation, engine::SlideshowViewModel&) override
    {
        // Writes the store that flowOrientation() reads, so a change from one view holds for the
        // others too.
        m_walls.setFlowOrientation(orientation);
    }
    std::vector<QUuid> pausePlayingSlideshows(engine::SlideshowViewModel& sender) override
    {
        std::vector<QUuid> paused;
        for (auto* slideshow : slideshows) {
            // Under focusedOnly just the sender is reached, under the other scopes the whole list.
            const bool reached = scope != engine::ControlScope::focusedOnly || slideshow == &sender;
            if (reached && !slideshow->isPaused()) {
                slideshow->setPaused(true);
                // Only those paused here are returned. With A playing and B already paused, the
                // result is A alone, so resuming later leaves B paused.
                paused.push_back(slideshow->id());
            }
        }
        return paused;
    }
    void resumeSlideshows(const std::vector<QUuid>& ids) override
    {
        for (auto* slideshow : slideshows) {
            // Ids that are no longer in the list are passed over, and a slideshow resumed in the
            // meantime is not touched again.
            if (std::find(ids.begin(), ids.end(), slideshow->id()) != ids.end() && slideshow->isPaused())
                slideshow->setPaused(false);
        }
    }
    // Setting the public fields below signals nothing, so a test calls this afterwards to let the
    // views know.
    void announce() { emit changed(); }

    std::optional<QUuid> focused;
    engine::ControlScope scope = engine::ControlScope::focusedOnly;
    std::optional<QString> scopeMessage;
    std::optional<QString> filterMessage;
    // Not owned. startSlideshow adds the models here, and ScreenTest::viewModels keeps them alive.
    std::vector<engine::SlideshowViewModel*> slideshows;
    std::vector<Call> calls;
    std::vector<engine::ImageFilter> announcedFilters;
    std::vector<engine::TransitionStyle> transitionStyles;
    std::vector<std::pair<bool, engine::CollageLayout>> displayModes;
    std::vector<engine::SlideshowViewModel::StartRequest> started;

private:
    engine::CollageSlideshowSettingsStore& m_walls;
};

// Keeps the property dictionaries the engine reports.
class PropertyRecordingSink final : public engine::AnalyticsSink {
public:
    // Single events are dropped; only the property dictionaries are kept.
    void track(const std::string&, const nlohmann::json&) override {}
    void trackProperties(const nlohmann::json& properties) override { events.push_back(properties); }
    std::vector<nlohmann::json> events;
};

// A host's context menu that closes as soon as it opens.
inline engine::AccessoryView closingMenu()
{
    auto menu = std::make_unique<QMenu>();
    menu->addAction(QStringLiteral("Remove"));
    // A zero delay fires once an event loop runs, which includes the menu's own, so a test does
    // not hang on an open menu. With the menu as context, the call is dropped if the menu is
    // deleted first.
    QTimer::singleShot(0, menu.get(), &QMenu::close);
    return menu;
}

// One slideshow window's view at 1920 x 1080 over photos generated for the test.
class ScreenTest : public ::testing::Test {
protected:
    static constexpr QSize screenSize{1920, 1080};

    ScreenTest()
    {
        // Clears what an earlier test left behind. A derived fixture's constructor runs after this
        // one, so the slots it fills are kept.
        testing_support::ProcessSlots::reset();
        host->trashAnswer = true;
        testing_support::ProcessSlots::setHostShell(host);
    }
    ~ScreenTest() override
    {
        // These pointers go first, because deleting the windows deletes the views they point to.
        views.clear();
        windows.clear();
        // Comes after the windows are gone, so the views are destroyed while the slots are still
        // filled.
        testing_support::ProcessSlots::reset();
    }

    // The default 400 x 225 has the screen's 16:9 shape: scaled by 4.8 it is exactly 1920 x 1080.
    std::filesystem::path solidPhoto(const std::string& name, QColor colour, QSize size = {400, 225})
    {
        return media_fixtures::makeSolidPhoto(folder / name, size, colour);
    }

    engine::SlideshowSettings settingsWith(engine::TransitionStyle style, double transitionSeconds = 1.0)
    {
        engine::SlideshowSettings settings;
        settings.transitionStyle = style;
        settings.transitionDuration = transitionSeconds;
        // Otherwise advancing the clock could change the photo in the middle of a test.
        settings.autoAdvance = false;
        return settings;
    }

    // A view model playing the items in order, with the settings given, not saved.
    engine::SlideshowViewModel& startSlideshow(std::vector<engine::ImageItem> items, engine::SlideshowSettings settings)
    {
        auto model = testing_support::makeViewModel<std::unique_ptr<engine::SlideshowViewModel>>(time.scheduler());
        // Set before the settings are handed over, so that they already count as transient.
        model->setUseTransientSettings(true);
        model->setManager(&manager);
        model->setSettings(settings);
        engine::SlideshowViewModel::StartRequest request;
        request.images = std::move(items);
        request.sortMode = engine::SortMode::sequential;
        model->loadAndStart(request);
        // The vectors may grow without harm to this pointer or the returned reference, since the
        // model itself stays where it is on the heap.
        routing.slideshows.push_back(model.get());
        viewModels.push_back(std::move(model));
        return *viewModels.back();
    }

    // A window holding a view of the model, shown at the test screen's size.
    engine::SlideshowView& showView(engine::SlideshowViewModel& model)
    {
        auto window = std::make_unique<QWidget>();
        window->resize(screenSize);
        // The same scheduler as the models', so one time.advance() moves the view's animations and
        // the model's timers together.
        auto services = testing_support::processViewServices(time.scheduler());
        services.controls = controlsFactory;
        if (chosenOverlay)
            services.brandOverlay = chosenOverlay->normalized();
        // The window is the view's Qt parent and deletes it; the views list holds a plain pointer.
        auto* view = new engine::SlideshowView(model, &routing, collageSettings, std::move(services), window.get());
        view->setGeometry(window->rect());
        window->show();
        // Waits for the first photo, so the caller can grab the view straight away.
        settle();
        views.push_back(view);
        windows.push_back(std::move(window));
        return *view;
    }

    // Lets decodes finish and their results reach the views.
    static void settle()
    {
        // Waits for real background work and has no access to the fake clock, so no test time
        // passes.
        testing_support::settleUntilQuiet([] {
            engine::mediaTasks().waitForIdle();
            engine::lookAheadTasks().waitForIdle();
            engine::playingFrameTasks().waitForIdle();
        });
    }

    static QImage grab(QWidget& widget) { return widget.grab().toImage(); }

    // Members are destroyed in reverse order, so the windows and view models below go before the
    // routing, manager and clock they use.
    testing_support::FakeTime time;
    testing_support::TempDir folder;
    // Shared with the process slot, so a test can change an answer through this pointer after
    // construction.
    std::shared_ptr<testing_support::RecordingHostShell> host = std::make_shared<testing_support::RecordingHostShell>();
    // The walls' settings of these views alone, never the process's.
    engine::CollageSlideshowSettingsStore collageSettings{platform::KeyValueStore::standardShared()};
    // The manager of the view models; the views are given the recording routing instead.
    testing_support::IndependentScreenRouting manager;
    // Must stay below collageSettings, which it refers to from construction on.
    RecordingRouting routing{collageSettings};
    // The controls the views are given outside kiosk mode: none unless a test program links them.
    engine::SlideshowControlsFactory controlsFactory;
    // The logo overlay the views shown next are given, as a program's start-up chose it; none:
    // the file's.
    std::optional<engine::BrandOverlaySettings> chosenOverlay;
    std::vector<std::unique_ptr<engine::SlideshowViewModel>> viewModels;
    std::vector<engine::SlideshowView*> views;
    std::vector<std::unique_ptr<QWidget>> windows;
};

} // namespace screen_testing
