/*
 * Sends commands, setters and queries through the routing object the live window factory holds,
 * and checks the outcome on the real manager, its slideshow models and the collage walls on
 * screen. The command tests turn one property of each model into text before and after a command,
 * so a single table can tell whether the sender changed and whether the other screen did. The
 * remaining tests compare the routing's answers with the manager's own. Which screens a command
 * reaches depends on the manager's control scope, so each test that relies on a scope sets it
 * itself.
 */
#include "ManagerWindowsFixture.h"

#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Collage/Views/CollageWallView.h"
#include "DisplayEngine/Manager/Views/LiveSlideshowViewRouting.h"
#include "DisplayEngine/Screen/SlideshowView.h"

#include <functional>
#include <sstream>

namespace {

using namespace manager_views_testing;
using Command = engine::SlideshowViewRouting::Command;

// What a command changes on a slideshow, as text so that one table reads every kind of value.
std::string reading(Command command, const engine::SlideshowViewModel& slideshow)
{
    // The text only serves to be compared with another reading of the same command, so the bare
    // numbers need no labels. A command without a case here would read as empty text before and
    // after, and so count as having changed nothing.
    std::ostringstream text;
    switch (command) {
    case Command::previousImage:
    case Command::nextImage: text << slideshow.currentIndex(); break;
    case Command::togglePlayPause: text << slideshow.isPaused(); break;
    case Command::toggleSortMode: text << static_cast<int>(slideshow.sortMode()); break;
    case Command::toggleCrossFade: text << static_cast<int>(slideshow.settings().transitionStyle); break;
    case Command::zoomIn:
    case Command::zoomOut:
    case Command::resetZoom: text << slideshow.zoomLevel(); break;
    case Command::increaseInterval:
    case Command::decreaseInterval: text << slideshow.slideDuration(); break;
    case Command::cycleImageScaling: text << static_cast<int>(slideshow.settings().imageScaling); break;
    case Command::toggleFullScreen: text << slideshow.isFullScreen(); break;
    case Command::toggleCollageMode: text << static_cast<int>(slideshow.displayMode()); break;
    // The photo count stands in for the selection, which works only because the two differ in
    // size: 3 photos at the start, 5 after the return.
    case Command::returnToSelection: text << slideshow.images().size(); break;
    }
    return text.str();
}

// The route every view of the manager's windows holds, against the real manager and its
// windows: each operation must reach the manager, never a do-nothing default.
class LiveRoutingTest : public ManagerWindowsTest {
protected:
    LiveRoutingTest()
    {
        // Both the constructor and the destructor put the shared orientation at vertical, because
        // the wall test below turns it to horizontal and its expectations start from vertical.
        manager->collageSettings().setFlowOrientation(engine::FlowOrientation::vertical);
    }
    ~LiveRoutingTest() override
    {
        // This runs before the base destructor, which resets the manager, so the manager and its
        // settings can still be reached here.
        manager->collageSettings().setFlowOrientation(engine::FlowOrientation::vertical);
    }

    engine::SlideshowViewRouting& routing() { return factory->routing(); }
    // Looks the model up afresh on each call; the id must belong to a slideshow that is still
    // active.
    engine::SlideshowViewModel& model(const QUuid& id) { return *manager->activeSlideshows().at(id).viewModel; }

    // Two slideshows, the first started from a larger selection it can return to.
    std::pair<QUuid, QUuid> twoSlideshows()
    {
        const QColor red(200, 40, 40);
        engine::SlideshowManager::StartRequest request;
        request.images = solidPhotos("sender-", red, 3);
        // Five photos against the three being shown, so that going back to the selection shows up
        // in the count that reading() takes.
        request.originalMainSelection = solidPhotos("selection-", red, 5);
        request.sortMode = engine::SortMode::sequential;
        engine::SlideshowSettings settings = stillSettings();
        // The first command test sends zoomOut right after resetZoom, so the sender has to be
        // allowed below 1x for its reading to change. The second slideshow keeps the setting's
        // default.
        settings.preventZoomOutPast1x = false;
        request.settings = settings;
        request.screen = std::make_shared<engine::LiveScreenHandle>(QGuiApplication::screens().at(0));
        // Nothing settles between the two starts; startOn() settles at its end, which covers both.
        // They take screens 0 and 1, and screen 2 stays free for the last test.
        const QUuid first = manager->startSlideshow(std::move(request));
        const QUuid second = startOn(QGuiApplication::screens().at(1), solidPhotos("other-", QColor(40, 200, 40), 3));
        return {first, second};
    }

    struct Changed {
        bool sender;
        bool other;
    };
    // Sends `command` from `sender` through the live route and reads what it changed.
    Changed routeFrom(Command command, const QUuid& sender, const QUuid& other)
    {
        // Both readings are taken before the command goes out, since in a linked scope it may
        // change the other slideshow as well.
        const std::string senderBefore = reading(command, model(sender));
        const std::string otherBefore = reading(command, model(other));
        routing().route(command, model(sender));
        // Work the command queued must be done before the second reading, or a late change would
        // be missed here and blamed on the next command.
        settle();
        return {reading(command, model(sender)) != senderBefore, reading(command, model(other)) != otherBefore};
    }
};

TEST_F(LiveRoutingTest, EveryRoutedCommandReachesTheSenderAloneWhenEachScreenIsControlledOnItsOwn)
{
    manager->globalSettings().setControlScope(engine::ControlScope::focusedOnly);
    const auto started = twoSlideshows();
    const QUuid sender = started.first;
    const QUuid other = started.second;
    // In an order where each command really changes something (zoom in before reset, and so on).
    const Command commands[] = {Command::nextImage,        Command::previousImage,     Command::togglePlayPause,
                                Command::toggleSortMode,   Command::toggleCrossFade,   Command::zoomIn,
                                Command::resetZoom,        Command::zoomOut,           Command::increaseInterval,
                                Command::decreaseInterval, Command::cycleImageScaling, Command::toggleFullScreen,
                                Command::toggleCollageMode, Command::returnToSelection};
    // Both slideshows are kept for the whole loop, so each command starts from the state the last
    // one left: previousImage undoes the step of nextImage, and resetZoom has the level left by
    // zoomIn to undo.
    for (const Command command : commands) {
        SCOPED_TRACE(static_cast<int>(command));
        const Changed changed = routeFrom(command, sender, other);
        EXPECT_TRUE(changed.sender);
        // Reading the other slideshow with the same command catches one that leaks to a screen it
        // was not sent from.
        EXPECT_FALSE(changed.other);
    }
}

// Four commands of the test above are not sent here: togglePlayPause, zoomOut, toggleCollageMode
// and returnToSelection.
TEST_F(LiveRoutingTest, InTheLinkedScopeEachRoutedCommandReachesTheScreensItsManagerMethodDoes)
{
    manager->globalSettings().setControlScope(engine::ControlScope::all);
    const auto started = twoSlideshows();
    const QUuid sender = started.first;
    const QUuid other = started.second;
    // Sort order and scaling stay with the sender; the rest move both screens.
    const std::pair<Command, bool> commands[] = {
        {Command::nextImage, true},          {Command::previousImage, true},     {Command::toggleSortMode, false},
        {Command::toggleCrossFade, true},    {Command::zoomIn, true},            {Command::resetZoom, true},
        {Command::increaseInterval, true},   {Command::decreaseInterval, true},  {Command::cycleImageScaling, false},
        {Command::toggleFullScreen, true},
    };
    for (const auto& [command, reachesOther] : commands) {
        SCOPED_TRACE(static_cast<int>(command));
        const Changed changed = routeFrom(command, sender, other);
        EXPECT_TRUE(changed.sender);
        // Comparing with the table checks both directions: a shared command has to move the other
        // screen, and one that stays with the sender must leave it alone.
        EXPECT_EQ(changed.other, reachesOther);
    }
}

TEST_F(LiveRoutingTest, QueriesAndSettersAreTheManagers)
{
    // The fixture's host starts in kiosk mode; this switches it before the first slideshow starts.
    host->kiosk = false;
    const auto started = twoSlideshows();
    const QUuid sender = started.first;
    const QUuid other = started.second;
    EXPECT_EQ(routing().activeSlideshowCount(), 2);
    EXPECT_EQ(routing().focusedSlideshowId(), manager->focusedSlideshowId());
    // Compares addresses, so a separate coordinator in the same state would not pass.
    EXPECT_EQ(routing().collageCoordinator(), &manager->collageCoordinator());

    // Declared before the listener, so it is destroyed after it. Destroying the listener ends the
    // connection, and no later signal can write to a counter that is gone.
    int announced = 0;
    QObject listener;
    QObject::connect(&routing(), &engine::SlideshowViewRouting::changed, &listener, [&announced] { ++announced; });
    routing().setControlScope(engine::ControlScope::mirrored, sender);
    EXPECT_EQ(manager->globalSettings().controlScope(), engine::ControlScope::mirrored);
    EXPECT_EQ(routing().controlScope(), engine::ControlScope::mirrored);
    EXPECT_EQ(manager->mirrorLeaderId(), sender);
    // Two empty optionals compare equal, so the comparison on the next line would prove nothing
    // without this check.
    EXPECT_TRUE(routing().scopeChangeMessage().has_value());
    EXPECT_EQ(routing().scopeChangeMessage(), manager->scopeChangeMessage());
    EXPECT_GT(announced, 0);

    routing().setImageFilter(engine::ImageFilter::sepia);
    EXPECT_TRUE(routing().filterChangeMessage().has_value());
    EXPECT_EQ(routing().filterChangeMessage(), manager->filterChangeMessage());

    // Mirrored, both walls showing: the sender leads, the other follows.
    routing().setDisplayMode(true, engine::CollageLayout::scatter, model(sender));
    settle();
    for (const QUuid& id : {sender, other}) {
        EXPECT_EQ(model(id).displayMode(), engine::SlideshowDisplayMode::collage);
        EXPECT_EQ(model(id).collageLayout(), engine::CollageLayout::scatter);
    }
    EXPECT_EQ(routing().collageRole(sender), engine::CollageRole::mirrorLeader);
    EXPECT_EQ(routing().collageRole(other), engine::CollageRole::mirrorFollower);

    // No settle follows, so the new style must have reached both models by the time the call
    // returns.
    routing().setTransitionStyle(engine::TransitionStyle::slide, model(sender));
    for (const QUuid& id : {sender, other})
        EXPECT_EQ(model(id).settings().transitionStyle, engine::TransitionStyle::slide);

    // Every screen waits while one is asked something in the linked scopes, and plays on after.
    model(other).setPaused(true);
    // The returned list names only the slideshows this call paused. The other was already paused
    // by hand, so it is left out and must still be paused after the resume.
    const std::vector<QUuid> paused = routing().pausePlayingSlideshows(model(sender));
    EXPECT_EQ(paused, std::vector<QUuid>{sender});
    EXPECT_TRUE(model(sender).isPaused());
    routing().resumeSlideshows(paused);
    EXPECT_FALSE(model(sender).isPaused());
    EXPECT_TRUE(model(other).isPaused());
}

TEST_F(LiveRoutingTest, AWallFollowsItsOwnOrientationOnlyWhileEachScreenIsControlledOnItsOwn)
{
    auto& store = manager->collageSettings();
    const auto started = twoSlideshows();
    const QUuid sender = started.first;
    const QUuid other = started.second;
    // The slideshows are already running here; the scope can change under them, as it does again
    // further down.
    manager->globalSettings().setControlScope(engine::ControlScope::focusedOnly);
    for (const QUuid& id : {sender, other})
        manager->enterCollage(id, engine::CollageLayout::flow);
    settle();

    // Independent: the orientation menu turns the sender's wall alone.
    routing().setFlowOrientation(engine::FlowOrientation::horizontal, model(sender));
    settle();
    // The shared setting stays vertical while the sender holds an override. Its effective
    // orientation comes from that override, and the other screen, having none, still reads the
    // shared value.
    EXPECT_EQ(store.flowOrientation(), engine::FlowOrientation::vertical);
    EXPECT_EQ(routing().flowOrientationOverride(model(sender)), engine::FlowOrientation::horizontal);
    EXPECT_EQ(routing().flowOrientation(model(sender)), engine::FlowOrientation::horizontal);
    EXPECT_EQ(routing().flowOrientation(model(other)), engine::FlowOrientation::vertical);
    // Gives vertical when no wall view is up, so only a horizontal answer proves that a wall
    // exists. The assertion below makes sure the sender has a collage host before its wall is
    // read.
    const auto wall = [&](const QUuid& id) {
        auto* shown = dynamic_cast<engine::CollageWallView*>(controller(id).view().collageHost());
        return shown ? shown->wall().effectiveOrientation() : engine::FlowOrientation::vertical;
    };
    ASSERT_NE(controller(sender).view().collageHost(), nullptr);
    EXPECT_EQ(wall(sender), engine::FlowOrientation::horizontal);
    EXPECT_EQ(wall(other), engine::FlowOrientation::vertical);

    // Linked: every wall follows the shared orientation, which the menu then changes.
    manager->globalSettings().setControlScope(engine::ControlScope::all);
    // In the linked scope the sender's earlier override is no longer reported, so its wall goes
    // back to the shared orientation, vertical until the next call.
    EXPECT_EQ(routing().flowOrientationOverride(model(sender)), std::nullopt);
    routing().setFlowOrientation(engine::FlowOrientation::horizontal, model(other));
    settle();
    EXPECT_EQ(store.flowOrientation(), engine::FlowOrientation::horizontal);
    // The linked change went to the shared store alone; the slideshow's own orientation keeps its
    // old value although its wall turns.
    EXPECT_EQ(model(other).flowOrientation(), engine::FlowOrientation::vertical);
    for (const QUuid& id : {sender, other}) {
        EXPECT_EQ(routing().flowOrientation(model(id)), engine::FlowOrientation::horizontal);
        EXPECT_EQ(wall(id), engine::FlowOrientation::horizontal);
    }
}

TEST_F(LiveRoutingTest, StartingFromAViewOpensOneMoreSlideshowOnTheFreeScreen)
{
    const auto started = twoSlideshows();
    const QUuid sender = started.first;
    const QUuid other = started.second;
    // This is the view model's own request type, not the manager's. No screen is set in it, so
    // choosing the free one is left to the code behind the route.
    engine::SlideshowViewModel::StartRequest request;
    request.images = model(sender).images();
    request.folderImages = model(sender).images();
    routing().startSlideshow(request);
    settle();
    ASSERT_EQ(manager->activeSlideshowCount(), 3);
    // The lookup uses a newly made handle, so it has to match by the screen it stands for and not
    // by the handle object.
    const auto third = manager->slideshow(std::make_shared<engine::LiveScreenHandle>(QGuiApplication::screens().at(2)));
    ASSERT_TRUE(third.has_value());
    EXPECT_NE(third->id, sender);
    EXPECT_NE(third->id, other);
    EXPECT_EQ(third->viewModel->images().size(), model(sender).images().size());
    expectRegistryMatchesWindows();
}

} // namespace
