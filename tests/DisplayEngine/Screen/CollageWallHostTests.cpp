/*
 * Shows a real SlideshowView with a twelve-picture flow collage in a window and checks what
 * reaches the wall it hosts. A test changes WallRouting's role or scope and calls announce(); the
 * view then has to hand the new values on to the wall. The image filter takes another path,
 * through the key-value store and the notification centre, with no word from the routing. The
 * process slots are reset before and after each test.
 */
#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Collage/Views/CollageWallView.h"
#include "support/ProcessSlots.h"
#include "DisplayEngine/Core/ImageFilter.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"
#include "DisplayEngine/Screen/SlideshowView.h"
#include "DisplayEngine/Screen/SlideshowViewRouting.h"
#include "support/IndependentScreenRouting.h"
#include "support/ProcessPlaybackServices.h"
#include "support/ProcessViewServices.h"
#include "support/TestItemIds.h"
#include "support/TestSupport.h"
#include "support/ProcessCollageSettings.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

using namespace engine;

namespace {

// The manager as the slideshow view sees it: scope and the wall's role are the test's to set.
class WallRouting final : public SlideshowViewRouting {
public:
    std::optional<QUuid> focusedSlideshowId() const override { return std::nullopt; }
    ControlScope controlScope() const override { return scope; }
    int activeSlideshowCount() const override { return 2; }
    std::optional<QString> scopeChangeMessage() const override { return std::nullopt; }
    std::optional<QString> filterChangeMessage() const override { return std::nullopt; }
    CollageCoordinator* collageCoordinator() override { return nullptr; }
    CollageRole collageRole(const QUuid&) const override { return role; }
    void route(Command, SlideshowViewModel&) override {}
    void setTransitionStyle(TransitionStyle, SlideshowViewModel&) override {}
    void setImageFilter(ImageFilter) override {}
    void setControlScope(ControlScope value, const QUuid&) override { scope = value; }
    void setDisplayMode(bool, CollageLayout, SlideshowViewModel&) override {}
    std::vector<QUuid> pausePlayingSlideshows(SlideshowViewModel&) override { return {}; }
    void resumeSlideshows(const std::vector<QUuid>&) override {}
    // Empty means no override, and the shared orientation applies. With scope focusedOnly the
    // sender's own orientation is given back, whatever the shared one is.
    std::optional<FlowOrientation> flowOrientationOverride(const SlideshowViewModel& sender) const override
    {
        return scope == ControlScope::focusedOnly ? std::optional(sender.flowOrientation()) : std::nullopt;
    }
    FlowOrientation flowOrientation(const SlideshowViewModel& sender) const override
    {
        return flowOrientationOverride(sender).value_or(testing_support::processCollageSettings().flowOrientation());
    }
    void setFlowOrientation(FlowOrientation, SlideshowViewModel&) override {}
    void startSlideshow(SlideshowViewModel::StartRequest) override {}
    // Assigning scope or role, or calling setControlScope(), emits nothing. A test sets the values
    // first and then calls this, so that the view looks at them again.
    void announce() { emit changed(); }

    ControlScope scope = ControlScope::focusedOnly;
    CollageRole role = CollageRole::independent;
};

class CollageWallHost : public ::testing::Test {
protected:
    CollageWallHost()
    {
        testing_support::ProcessSlots::reset();
        model.setUseTransientSettings(true);
        model.setManager(&manager);
        SlideshowSettings settings;
        settings.autoAdvance = false;
        model.setSettings(settings);
        SlideshowViewModel::StartRequest request;
        for (int index = 0; index < 12; ++index)
            request.images.emplace_back(testing_support::freshItemId(), "/wall/host" + std::to_string(index) + ".jpg");
        request.sortMode = SortMode::sequential;
        model.loadAndStart(request);
        model.setCollageLayout(CollageLayout::flow);
        model.setDisplayMode(SlideshowDisplayMode::collage);
        window.resize(1280, 720);
        view = new SlideshowView(model, &routing, testing_support::processCollageSettings(),
                                 testing_support::processViewServices(time.scheduler()), &window);
        view->setGeometry(window.rect());
        window.show();
        QApplication::processEvents();
    }
    ~CollageWallHost() override
    {
        // Goes before the slots are reset and before window is destroyed. A deleted child leaves
        // its parent's list, so window does not delete it a second time.
        delete view;
        testing_support::ProcessSlots::reset();
    }

    // Null when the view hosts nothing or something other than a CollageWallView, so callers
    // assert first. Ask again after a layout change: the view may have another wall by then.
    CollageWallView* hosted() const { return dynamic_cast<CollageWallView*>(view->collageHost()); }

    // Members are built in this order and destroyed in reverse: time precedes the model, which
    // takes its scheduler, and window goes before routing and model.
    testing_support::FakeTime time;
    testing_support::IndependentScreenRouting manager;
    SlideshowViewModel model{QUuid::createUuid(), testing_support::processPlaybackServices(time.scheduler()),
                             SlideshowSettings::load(platform::KeyValueStore::standard()), CollageSlideshowSettings::load(platform::KeyValueStore::standard())};
    WallRouting routing;
    QWidget window;
    SlideshowView* view = nullptr;
};

TEST_F(CollageWallHost, TheManagersRoleAndOrientationReachTheHostedWall)
{
    CollageWallView* wall = hosted();
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->wall().role(), CollageRole::independent);

    routing.role = CollageRole::mirrorFollower;
    routing.announce();
    EXPECT_EQ(wall->wall().role(), CollageRole::mirrorFollower);
    routing.role = CollageRole::mirrorLeader;
    routing.announce();
    EXPECT_EQ(wall->wall().role(), CollageRole::mirrorLeader);

    // Each screen on its own follows its slideshow's orientation; every other scope the shared one.
    testing_support::processCollageSettings().setFlowOrientation(FlowOrientation::vertical);
    // The two orientations differ so that the wall shows which one it took. The scope is still
    // focusedOnly, so the override yields the model's horizontal.
    model.setFlowOrientation(FlowOrientation::horizontal);
    EXPECT_EQ(wall->wall().effectiveOrientation(), FlowOrientation::horizontal);
    // With scope all the override is empty and value_or() falls through to the shared vertical,
    // though the model still says horizontal.
    routing.scope = ControlScope::all;
    routing.announce();
    EXPECT_EQ(wall->wall().effectiveOrientation(), FlowOrientation::vertical);
}

TEST_F(CollageWallHost, TheWallFollowsTheStoredDisplayFilter)
{
    CollageWallView* wall = hosted();
    ASSERT_NE(wall, nullptr);
    storeImageFilter(ImageFilter::sepia, platform::KeyValueStore::standard(), platform::NotificationCenter::shared());
    EXPECT_EQ(wall->imageFilter(), ImageFilter::sepia);
    // A new wall starts with the filter already stored.
    model.setCollageLayout(CollageLayout::scatter);
    // Lets the view carry out the layout change before it is asked for its wall again.
    QApplication::processEvents();
    CollageWallView* next = hosted();
    ASSERT_NE(next, nullptr);
    // Makes sure the filter below is read from the scatter wall; the old flow wall already had
    // sepia and would pass unnoticed.
    ASSERT_EQ(next->wall().layout(), CollageLayout::scatter);
    EXPECT_EQ(next->imageFilter(), ImageFilter::sepia);
    // Turning the filter off shows that the new wall listens for changes as well as starting with
    // the stored filter.
    storeImageFilter(ImageFilter::none, platform::KeyValueStore::standard(), platform::NotificationCenter::shared());
    EXPECT_EQ(next->imageFilter(), ImageFilter::none);
}

} // namespace
