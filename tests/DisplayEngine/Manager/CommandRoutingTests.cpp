/*
 * Checks which running slideshows a command given to the manager reaches, and what it leaves
 * behind in pending advances, timers, notices and stored settings. A table of commands is run
 * under three control scopes against three slideshows on fake screens, comparing a value read from
 * each slideshow before and after the command. The remaining tests start slideshows of their own,
 * send a command through the manager and read the view models or the stores. Fake time is moved by
 * hand with time.advance, so restarted timers and expiring notices can be checked at exact
 * moments.
 */
#include "ManagerFixture.h"

#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Core/SlideshowNotifications.h"
#include "support/ProcessCollageSettings.h"

#include <set>

namespace {

using engine::ControlScope;
using engine::SlideshowDisplayMode;
using engine::SlideshowManager;
using engine::SlideshowViewModel;
using manager_testing::ManagerTest;

// Adds three slideshows and a count of wall-step signals per slideshow. The pointers in all refer
// to view models held by the manager, so they go stale once the manager is replaced and startThree
// has to fill them again.
class CommandRouting : public ManagerTest {
protected:
    // Three slideshows of the same six photos; the middle one sends.
    void startThree()
    {
        for (int index = 0; index < 3; ++index) {
            auto& started = start(photos(6));
            // The command table has no view-model value to read for a wall step, so the signal
            // itself is counted. The id is copied into the handler because the loop's reference is
            // gone by the time the signal arrives.
            QObject::connect(&started, &SlideshowViewModel::collageWallSteps,
                             [this, id = started.id()] { ++wallSteps[id]; });
        }
        // Screen order makes index 1 the middle screen. The focus would otherwise stay with the
        // slideshow started last, and a command sent without a sender would go there.
        all = onScreens();
        manager->focusSlideshow(all[1]->id());
    }
    std::vector<SlideshowViewModel*> all;
    std::map<QUuid, int> wallSteps;
};

// How far a command is expected to go: the sending slideshow alone, or all three.
enum Reach { sender, every };

// Runs each command under each scope with a manager of its own, so a leader, a zoom level or a
// queued advance from one case can't affect the next.
TEST_F(CommandRouting, EveryCommandReachesTheSlideshowsItsScopeNames)
{
    using Observe = std::function<std::string(SlideshowViewModel&)>;
    // One row of the table. independent, linked and mirrored hold the expected reach under
    // focusedOnly, all and mirrored in that order, while cancelsPhased is expected to hold
    // whatever the scope.
    struct Command {
        const char* name;
        std::function<void(SlideshowManager&, SlideshowViewModel&)> send;
        // Turns the state a command changes into text so that rows of different types compare
        // alike. Left empty, it makes the loop read the wall-step count instead.
        Observe observe;
        Reach independent, linked, mirrored;
        bool leaderChanges; // mirrored: the sender becomes the stored leader
        bool cancelsPhased;
        std::function<void(SlideshowManager&, const std::vector<SlideshowViewModel*>&)> prepare = {};
    };
    const Observe index = [](SlideshowViewModel& v) { return std::to_string(v.currentIndex()); };
    const Observe zoom = [](SlideshowViewModel& v) { return std::to_string(v.zoomLevel()); };
    const Observe transition = [](SlideshowViewModel& v) {
        return std::string(engine::enumText(v.settings().transitionStyle));
    };
    const Observe mode = [](SlideshowViewModel& v) { return std::to_string(int(v.displayMode())); };
    // Starts each view at 2.0, so that zooming in, zooming out and resetting all have a visible
    // change to make.
    const auto zoomedIn = [](SlideshowManager&, const std::vector<SlideshowViewModel*>& views) {
        for (auto* view : views)
            view->setZoomLevel(2.0);
    };
    // A wall step is meant for collages, so every slideshow is put into a flow collage before it
    // is sent.
    const auto walls = [](SlideshowManager& m, const std::vector<SlideshowViewModel*>& views) {
        for (auto* view : views)
            m.enterCollage(view->id(), engine::CollageLayout::flow);
    };
    // For example, "next" has sender, every, every: only the middle index changes when
    // independent, and all three change when linked or mirrored. "longer interval" has sender,
    // every, sender, so a mirrored change of interval stays with the slideshow that sent it.
    const std::vector<Command> commands = {
        {"previous", [](auto& m, auto& s) { m.previousImage(s); }, index, sender, every, every, true, true},
        {"next", [](auto& m, auto& s) { m.nextImage(s); }, index, sender, every, every, true, true},
        {"play or pause", [](auto& m, auto& s) { m.togglePlayPause(s); },
         [](SlideshowViewModel& v) { return std::to_string(v.isPaused()); }, sender, every, every, true, true},
        {"wall step", [](auto& m, auto&) { m.stepCollageWall(engine::CollageWallStep::forward); }, {}, sender, every,
         sender, true, true, walls},
        {"longer interval", [](auto& m, auto& s) { m.increaseInterval(s); },
         [](SlideshowViewModel& v) { return std::to_string(v.slideDuration()); }, sender, every, sender, true, false},
        {"shorter interval", [](auto& m, auto& s) { m.decreaseInterval(s); },
         [](SlideshowViewModel& v) { return std::to_string(v.slideDuration()); }, sender, every, sender, true, false},
        {"sort", [](auto& m, auto& s) { m.toggleSortMode(s); },
         [](SlideshowViewModel& v) { return std::string(engine::enumText(v.sortMode())); }, sender, sender, sender,
         true, false},
        {"scaling", [](auto& m, auto& s) { m.cycleImageScaling(s); },
         [](SlideshowViewModel& v) { return std::string(engine::enumText(v.settings().imageScaling)); }, sender,
         sender, sender, true, false},
        {"zoom in", [](auto& m, auto& s) { m.zoomIn(s); }, zoom, sender, every, every, true, false, zoomedIn},
        {"zoom out", [](auto& m, auto& s) { m.zoomOut(s); }, zoom, sender, every, every, true, false, zoomedIn},
        {"reset zoom", [](auto& m, auto& s) { m.resetZoom(s); }, zoom, sender, every, every, true, false, zoomedIn},
        {"full screen", [](auto& m, auto& s) { m.toggleFullScreen(s); },
         [](SlideshowViewModel& v) { return std::to_string(v.isFullScreen()); }, sender, every, sender, true, false},
        {"cross-fade", [](auto& m, auto& s) { m.toggleCrossFade(s); }, transition, sender, every, every, false, false},
        {"transition style",
         [](auto& m, auto& s) { m.setTransitionStyle(engine::TransitionStyle::flip, s); }, transition, sender,
         every, every, false, false},
        {"display mode",
         [](auto& m, auto& s) { m.setDisplayMode(SlideshowDisplayMode::collage, engine::CollageLayout::scatter, s); },
         mode, sender, every, every, false, false},
        {"collage toggle", [](auto& m, auto& s) { m.toggleCollageMode(s); }, mode, sender, every, every, false, false},
    };

    for (const auto& command : commands) {
        for (const ControlScope scope : {ControlScope::focusedOnly, ControlScope::all, ControlScope::mirrored}) {
            SCOPED_TRACE(testing::Message() << command.name << " in " << engine::enumText(scope));
            // The process services are reset before the next manager is built on them. Assigning
            // the new manager destroys the old one and its view models, so all must not be used
            // until startThree has refilled it.
            testing_support::resetProcessServices();
            manager = makeManager();
            wallSteps.clear();
            startThree();
            manager->globalSettings().setControlScope(scope);
            manager->globalSettings().setSyncMode(engine::SyncMode::phased);
            // The first slideshow's advance queues one each for the other two. Time stands still
            // from here on, so the count of 2 can't run down by itself and reaches 0 only if the
            // command cancels the queue.
            manager->advancePhased(*all[0]);
            ASSERT_EQ(manager->pendingPhasedAdvanceCount(), 2u);
            if (command.prepare)
                command.prepare(*manager, all);

            const Observe observe = command.observe
                ? command.observe
                : Observe([this](SlideshowViewModel& v) { return std::to_string(wallSteps[v.id()]); });
            // Read after the preparation, so that entering a collage or setting the zoom isn't
            // taken for an effect of the command.
            std::vector<std::string> before;
            for (auto* view : all)
                before.push_back(observe(*view));
            command.send(*manager, *all[1]);

            // Picks the column that belongs to the scope under test.
            const Reach reach = scope == ControlScope::focusedOnly ? command.independent
                : scope == ControlScope::all                     ? command.linked
                                                                  : command.mirrored;
            for (std::size_t position = 0; position < all.size(); ++position) {
                // The sender must change in each scope. The comparison works both ways: a
                // neighbour that changes under a reach of sender fails just as one that stays
                // still under every does.
                const bool expected = reach == every || position == 1;
                EXPECT_EQ(observe(*all[position]) != before[position], expected) << "screen " << position;
            }
            EXPECT_EQ(manager->pendingPhasedAdvanceCount() == 0, command.cancelsPhased);
            // Outside the mirrored scope the sender must not become the stored leader, even for a
            // row whose leaderChanges is true.
            const bool leads = scope == ControlScope::mirrored && command.leaderChanges;
            EXPECT_EQ(manager->mirrorLeaderId() == all[1]->id(), leads);
        }
    }
}

// A linked toggle inverts each slideshow's own state and does not copy the sender's, so a playing
// and a paused one swap. A folder subselection stays out of it, both when others toggle and when
// it is the sender.
TEST_F(CommandRouting, LinkedPlayPauseSparesFolderSubselectionsAndFlipsEachState)
{
    auto& playing = start(photos(3));
    auto& paused = start(photos(3));
    paused.togglePause();
    // Built by hand because the fixture's start does not set isFolderSubselection.
    SlideshowManager::StartRequest request;
    request.images = photos(3);
    request.isFolderSubselection = true;
    auto& subselection = viewModel(manager->startSlideshow(request));

    manager->togglePlayPause(playing);
    EXPECT_TRUE(playing.isPaused());
    EXPECT_FALSE(playing.hasSlideTimer());
    EXPECT_FALSE(paused.isPaused());
    EXPECT_TRUE(paused.hasSlideTimer());
    EXPECT_FALSE(subselection.isPaused());

    // Sent from the subselection, the toggle stays with it: the other two keep the states the
    // first toggle gave them.
    manager->togglePlayPause(subselection);
    EXPECT_TRUE(subselection.isPaused());
    EXPECT_TRUE(playing.isPaused());
    EXPECT_FALSE(paused.isPaused());
}

TEST_F(CommandRouting, CommandsWithoutASenderGoToTheFocusedSlideshowElseAnyOne)
{
    // These calls come before any slideshow exists and must do nothing, not even need a target.
    manager->globalSettings().setControlScope(ControlScope::focusedOnly);
    manager->nextImage();
    manager->togglePlayPause();
    manager->stepCollageWall(engine::CollageWallStep::back); // nothing runs: nothing happens
    EXPECT_EQ(manager->commandTarget(), nullptr);

    auto& first = start(photos(4));
    auto& second = start(photos(4, "/other/photo"));
    // The slideshow started last has the focus, so it receives the command and the first one keeps
    // playing.
    EXPECT_EQ(manager->commandTarget(), &second);
    manager->togglePlayPause();
    EXPECT_TRUE(second.isPaused());
    EXPECT_FALSE(first.isPaused());

    // A focus that names no running slideshow falls back to a running one.
    std::map<QUuid, engine::ManagedSlideshow> onlyFirst = {{first.id(), manager->activeSlideshows().at(first.id())}};
    // The focus still names the second slideshow, which the new map no longer lists. The copied
    // entry keeps the first view model alive, so the reference to it stays usable.
    manager->setActiveSlideshows(onlyFirst);
    EXPECT_EQ(manager->commandTarget(), &first);
    manager->nextImage();
    EXPECT_EQ(first.currentIndex(), 1);
}

// A step past the limit leaves the duration alone but still restarts the photo's time, and only a
// slideshow without settings of its own writes the new duration to the store.
TEST_F(CommandRouting, IntervalStepsStopAtTheBoundsAndStillRestartTheTimer)
{
    manager->globalSettings().setControlScope(ControlScope::focusedOnly);
    engine::SlideshowSettings settings;
    // Already the longest interval, so the increase below has nowhere to go.
    settings.defaultDuration = 60;
    engine::SlideshowManager::StartRequest request;
    request.images = photos(3);
    request.settings = settings;
    auto& slideshow = viewModel(manager->startSlideshow(request));
    time.advance(40);
    manager->increaseInterval(slideshow);
    EXPECT_EQ(slideshow.slideDuration(), 60);
    // Without a restart the photo would have changed 20 seconds after the command, since 40 of its
    // 60 had passed. Index 0 after 59 more seconds shows that the full 60 count from the command.
    time.advance(59);
    EXPECT_EQ(slideshow.currentIndex(), 0) << "the photo's time started over";
    time.advance(1);
    EXPECT_EQ(slideshow.currentIndex(), 1);
    EXPECT_FALSE(platform::KeyValueStore::standard().value("slideshowSettings")) << "transient: nothing saved";

    // Started without settings in its request, so its steps are saved. Six steps down must stop at
    // 1 and not reach 0 or below.
    auto& saved = start(photos(3));
    for (int step = 0; step < 6; ++step)
        manager->decreaseInterval(saved);
    EXPECT_EQ(saved.slideDuration(), 1);
    EXPECT_EQ(engine::SlideshowSettings::load(platform::KeyValueStore::standard()).defaultDuration, 1);
}

TEST_F(CommandRouting, EnteringCollageTakesTheLayoutAtOnce)
{
    auto& slideshow = start(photos(3));
    // An id that names no running slideshow is accepted and changes nothing.
    manager->enterCollage(QUuid::createUuid(), engine::CollageLayout::scatter);
    manager->enterCollage(slideshow.id(), engine::CollageLayout::scatter);
    EXPECT_EQ(slideshow.displayMode(), SlideshowDisplayMode::collage);
    EXPECT_EQ(slideshow.collageLayout(), engine::CollageLayout::scatter);
    EXPECT_FALSE(slideshow.hasSlideTimer());

    // Linked: a toggle from a standard slideshow gives every one the sender's layout.
    auto& other = start(photos(3));
    // The sender's layout now differs from the scatter wall already running, so the result shows
    // whose layout wins.
    other.setCollageLayout(engine::CollageLayout::collage);
    manager->toggleCollageMode(other);
    EXPECT_EQ(slideshow.collageLayout(), engine::CollageLayout::collage);
    EXPECT_EQ(other.displayMode(), SlideshowDisplayMode::collage);
}

// Follows one real change of scope through the stored text, the single notice and the restarted
// timers, after a call with the scope already in force has shown that nothing is announced then.
TEST_F(CommandRouting, AScopeChangeSavesAnnouncesAndRestartsLinkedTimers)
{
    auto& first = start(photos(4));
    time.advance(2);
    auto& second = start(photos(4, "/other/photo"));
    // Set on the settings object before the observer is connected, so this preparation adds no
    // notice.
    manager->globalSettings().setControlScope(ControlScope::focusedOnly);
    std::vector<std::optional<QString>> notices;
    QObject::connect(manager.get(), &SlideshowManager::changed, [&](SlideshowManager::Field field) {
        if (field == SlideshowManager::Field::scopeChangeMessage)
            notices.push_back(manager->scopeChangeMessage());
    });

    manager->setControlScope(ControlScope::focusedOnly, first.id());
    EXPECT_TRUE(notices.empty()) << "no change: no notice";

    time.advance(1); // first is 3 s into its photo, second 1 s
    // The linked timers restart together here. If they did not, the first slideshow, 3 seconds
    // into a 5 second photo, would advance 2 seconds later, within the 4.9 seconds that follow.
    manager->setControlScope(ControlScope::all, second.id());
    EXPECT_EQ(platform::KeyValueStore::standard().stringValue(engine::SlideshowGlobalSettings::key("controlScope")),
              "Linked Slideshows");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "Linked Mode: Slideshows advance together but play different images");
    time.advance(4.9);
    EXPECT_EQ(first.currentIndex(), 0) << "both timers started over at the change";
    EXPECT_EQ(second.currentIndex(), 0);
    // Completes the 5 seconds counted from the change, so both move at the same moment although
    // they started 2 seconds apart.
    time.advance(0.1);
    EXPECT_EQ(first.currentIndex(), 1);
    EXPECT_EQ(second.currentIndex(), 1);
    EXPECT_FALSE(manager->scopeChangeMessage()) << "gone 2 seconds on";
}

// Both notices last 2 seconds but expire by different rules. A scope notice goes when an earlier
// timer finds its own text on display, while a filter notice is removed only by the timer of the
// latest change.
TEST_F(CommandRouting, TheScopeNoticeIsClearedByTextAndTheFilterNoticeByGeneration)
{
    auto& slideshow = start(photos(2));
    manager->globalSettings().setControlScope(ControlScope::focusedOnly);
    manager->setControlScope(ControlScope::all, slideshow.id());
    // Changes fall at 0, 0.5 and 1.0 seconds, and the first and third show the same text. The
    // timer set at 0 fires at 2.0 and clears the third notice after only one second on display.
    time.advance(0.5);
    manager->setControlScope(ControlScope::mirrored, slideshow.id());
    time.advance(0.5);
    manager->setControlScope(ControlScope::all, slideshow.id());
    time.advance(1.0); // 2 s after the first change, whose text is shown again
    EXPECT_FALSE(manager->scopeChangeMessage());

    // Sepia's timer is due at 2 seconds and the black-and-white one at 3. At 2.5 the notice must
    // still be there, so the earlier timer did not remove it, and at 3 it is gone.
    manager->setImageFilter(engine::ImageFilter::sepia);
    time.advance(1);
    manager->setImageFilter(engine::ImageFilter::blackAndWhite);
    EXPECT_EQ(manager->filterChangeMessage(), "Black & White");
    time.advance(1.5);
    EXPECT_EQ(manager->filterChangeMessage(), "Black & White") << "the first notice's clearing is stale";
    time.advance(0.5);
    EXPECT_FALSE(manager->filterChangeMessage());
    EXPECT_EQ(manager->filterToastGeneration(), 2);

    // A kiosk host shows neither notice, yet the scope itself must still change.
    host->kiosk = true;
    manager->setImageFilter(engine::ImageFilter::vintage);
    manager->setControlScope(ControlScope::focusedOnly, slideshow.id());
    EXPECT_FALSE(manager->filterChangeMessage());
    EXPECT_FALSE(manager->scopeChangeMessage());
    EXPECT_EQ(manager->globalSettings().controlScope(), ControlScope::focusedOnly);
}

// With independent slideshows an orientation is an override kept for one of them. Linking or
// mirroring moves the sender's value into the shared store and drops the override, and from then
// on the shared value decides.
TEST_F(CommandRouting, AScopeChangeHandsTheSendersOrientationToTheWalls)
{
    // This store belongs to the process and outlives the test, so its orientation is remembered
    // here and put back at the end.
    auto& store = testing_support::processCollageSettings();
    const auto original = store.flowOrientation();
    store.setFlowOrientation(engine::FlowOrientation::vertical);
    auto& slideshow = start(photos(2));
    manager->globalSettings().setControlScope(ControlScope::focusedOnly);
    // Differs from the store's vertical, so the checks can tell the override from the shared
    // value.
    manager->setFlowOrientation(engine::FlowOrientation::horizontal, slideshow);
    EXPECT_EQ(slideshow.flowOrientation(), engine::FlowOrientation::horizontal);
    EXPECT_EQ(manager->flowOrientationOverride(slideshow), engine::FlowOrientation::horizontal);
    EXPECT_EQ(store.flowOrientation(), engine::FlowOrientation::vertical);

    manager->setControlScope(ControlScope::all, QUuid::createUuid()); // not running: walls left alone
    EXPECT_EQ(store.flowOrientation(), engine::FlowOrientation::vertical);
    // Back to independent first, so that the next call is again a change of scope, this time with
    // a sender that is running.
    manager->setControlScope(ControlScope::focusedOnly, slideshow.id());
    manager->setControlScope(ControlScope::mirrored, slideshow.id());
    EXPECT_EQ(store.flowOrientation(), engine::FlowOrientation::horizontal);
    EXPECT_FALSE(manager->flowOrientationOverride(slideshow));
    // Under mirroring this goes to the store. The manager therefore answers vertical while the
    // view model still holds the horizontal set when it was independent.
    manager->setFlowOrientation(engine::FlowOrientation::vertical, slideshow);
    EXPECT_EQ(manager->flowOrientation(slideshow), engine::FlowOrientation::vertical);
    EXPECT_EQ(slideshow.flowOrientation(), engine::FlowOrientation::horizontal) << "its own is kept for later";
    store.setFlowOrientation(original);
}

// The shared orientation must land in the store handed to the manager and leave the process's
// store alone.
TEST_F(CommandRouting, AManagerGivenItsOwnWallSettingsRoutesTheSharedOrientationThere)
{
    // A local is destroyed before the fixture's manager would be, which is why the manager is
    // reset by hand at the end.
    engine::CollageSlideshowSettingsStore own{platform::KeyValueStore::standardShared()};
    own.setFlowOrientation(engine::FlowOrientation::vertical);
    const auto& process = testing_support::processCollageSettings();
    const auto original = process.flowOrientation();
    manager = std::make_unique<SlideshowManager>(SlideshowManager::Environment{own, time.shared(), screens, windows, qGuiApp},
                                                 testing_support::processPlaybackServices(time.scheduler(), host, analytics));
    auto& slideshow = start(photos(2));
    manager->globalSettings().setControlScope(ControlScope::all);
    manager->setFlowOrientation(engine::FlowOrientation::horizontal, slideshow);
    EXPECT_EQ(own.flowOrientation(), engine::FlowOrientation::horizontal);
    EXPECT_EQ(manager->flowOrientation(slideshow), engine::FlowOrientation::horizontal);
    EXPECT_EQ(process.flowOrientation(), original);
    manager.reset(); // before the store it was given
}

// Copies index, zoom and pause from one slideshow to the others. The position is copied and not
// the photo, so each target shows its own image at that index.
TEST_F(CommandRouting, CopyingPlaybackStateMovesThePhotoAndStopsPausedTimers)
{
    auto& source = start(photos(6));
    auto& longer = start(photos(6, "/other/photo"));
    auto& shorter = start(photos(2, "/short/photo"));
    manager->globalSettings().setControlScope(ControlScope::focusedOnly);
    // Four steps bring the source to index 4, which six photos have and two do not. The
    // independent scope keeps the targets at 0 until the copy.
    for (int step = 0; step < 4; ++step)
        manager->nextImage(source);
    manager->zoomIn(source);
    manager->togglePlayPause(source);

    manager->copyPlaybackState(source.id());
    EXPECT_EQ(longer.currentIndex(), 4);
    EXPECT_EQ(shown(longer), "/other/photo4.jpg");
    EXPECT_EQ(shorter.currentIndex(), 0) << "an index it does not have leaves it where it is";
    for (auto* target : {&longer, &shorter}) {
        EXPECT_TRUE(target->isPaused());
        EXPECT_FALSE(target->hasSlideTimer()) << "paused means no advancing";
        EXPECT_EQ(target->zoomLevel(), source.zoomLevel());
    }
    manager->copyPlaybackState(QUuid::createUuid()); // not running: nothing
}

// Hands the source's pause state to the others even though the scope is independent. Setting a
// state, where a toggle would invert it, leaves a slideshow that is already paused as it is.
TEST_F(CommandRouting, ResyncGivesEveryOtherLinkedSlideshowThePauseState)
{
    auto& source = start(photos(3));
    auto& playing = start(photos(3));
    auto& alreadyPaused = start(photos(3));
    manager->globalSettings().setControlScope(ControlScope::focusedOnly);
    alreadyPaused.togglePause();
    source.togglePause();
    int pauseChanges = 0;
    // Connected after the preparing toggles, so only changes made by the resync are counted.
    QObject::connect(&alreadyPaused, &SlideshowViewModel::changed, [&](SlideshowViewModel::Field field) {
        if (field == SlideshowViewModel::Field::isPaused)
            ++pauseChanges;
    });
    manager->resyncTimers(source);
    EXPECT_TRUE(playing.isPaused());
    EXPECT_FALSE(playing.hasSlideTimer());
    // A paused slideshow must also give up its power assertion, not just its slide timer.
    EXPECT_FALSE(playing.powerManagement().assertionID());
    EXPECT_EQ(pauseChanges, 0) << "already paused: untouched";
}

} // namespace

namespace {

class FullScreenRouting : public manager_testing::ManagerTest {};

// Each window toggles at the notification naming its own slideshow, so a linked toggle
// must name every slideshow once.
TEST_F(FullScreenRouting, EachToggleNamesTheSlideshowThatToggled)
{
    namespace note = engine::slideshow_notification;
    std::vector<QUuid> named;
    // A notification without an id is recorded as a null id, which makes the comparison with the
    // started ids fail.
    const auto observation = platform::NotificationCenter::shared().observe(
        note::toggleFullScreen, [&](const nlohmann::json& info) { named.push_back(note::slideshowId(info).value_or(QUuid())); });
    std::set<QUuid> ids;
    for (int index = 0; index < 3; ++index)
        ids.insert(start(photos(2)).id());
    manager->toggleFullScreen(viewModel(*manager->focusedSlideshowId()));
    // The set ignores repeats, so the count beside it is what catches a slideshow named twice.
    EXPECT_EQ(std::set<QUuid>(named.begin(), named.end()), ids);
    EXPECT_EQ(named.size(), 3u);
}

} // namespace
