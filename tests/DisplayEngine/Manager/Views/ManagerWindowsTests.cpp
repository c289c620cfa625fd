#include "ManagerWindowsFixture.h"

#include "DisplayEngine/Core/SlideshowNotifications.h"
#include "DisplayEngine/Core/TagManager.h"
#include "DisplayEngine/Core/UndecodableMedia.h"
#include "DisplayEngine/Screen/SlideshowNoticeView.h"
#include "DisplayEngine/MediaViews/SlideshowRegularImageView.h"
#include "DisplayEngine/Screen/SlideshowPhotoLayers.h"
#include "DisplayEngine/Screen/SlideshowView.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Scheduler.h"
#include "support/FirstShowings.h"
#include "support/SwayViews.h"
#include "support/TestItemIds.h"

#include <QBackingStore>
#include <QWindow>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using testing_support::freshItemId;

namespace {

using namespace manager_views_testing;
namespace note = engine::slideshow_notification;

bool showsColour(const QImage& image, QColor colour)
{
    return media_fixtures::near(image.pixelColor(image.width() / 2, image.height() / 2), colour);
}

using testing_support::FirstShowings;
using testing_support::pictureOf;

TEST_F(ManagerWindowsTest, StartingShowsOneKioskWindowOverTheWholeOfEachScreen)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 3);
    const auto ids = startOnEveryScreen();
    const QColor colours[] = {QColor(200, 40, 40), QColor(40, 200, 40), QColor(40, 40, 200)};
    for (std::size_t index = 0; index < ids.size(); ++index) {
        QScreen* screen = QGuiApplication::screens().at(static_cast<int>(index));
        SCOPED_TRACE(screen->name().toStdString());
        engine::SlideshowWindow& shown = window(ids[index]);
        EXPECT_TRUE(shown.isVisible());
        EXPECT_TRUE(shown.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(shown.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(shown.windowHandle()->screen(), screen);
        EXPECT_EQ(shown.geometry(), screen->geometry());
        EXPECT_EQ(shown.slideshowId(), ids[index]);
        // Each window shows a photo of its own slideshow.
        EXPECT_TRUE(showsColour(shown.grab().toImage(), colours[index]));
    }
    expectRegistryMatchesWindows();
}

// A kiosk window is first shown over a picture of its whole screen already in memory, made so on
// a worker: its first frame, drawn on the one thread that paints every screen, no longer takes
// the fresh memory's faults, most of a second at 4K on a busy computer. Under the test command's
// Xvfb (the OnX11 run) the picture is the memory shared with the X server.
TEST_F(ManagerWindowsTest, EveryKioskWindowFirstShowsOverAPictureOfItsScreenAlreadyInMemoryOffscreenAndOnX11)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 3);
    const FirstShowings first;
    const auto ids = startOnEveryScreen();
    for (std::size_t index = 0; index < ids.size(); ++index) {
        QScreen* screen = QGuiApplication::screens().at(static_cast<int>(index));
        SCOPED_TRACE(screen->name().toStdString());
        engine::SlideshowWindow& shown = window(ids[index]);
        EXPECT_TRUE(shown.isVisible());
        const auto showing = first.showings.find(&shown);
        ASSERT_NE(showing, first.showings.end());
        EXPECT_EQ(showing->second.picture, screen->geometry().size());
        EXPECT_EQ(showing->second.resident, 1.0);
        // The same memory the window then draws into.
        const QImage* drawn = pictureOf(shown);
        ASSERT_TRUE(drawn);
        EXPECT_EQ(drawn->constBits(), showing->second.memory);
    }
}

// Under .ci/test-wayland's compositor, whose buffers a window takes only from its first paint on,
// so that no memory of its picture exists before it shows: every kiosk window still shows full
// screen on its own output and draws the whole of it.
TEST_F(ManagerWindowsTest, OnWaylandEveryKioskWindowShowsFullScreenOnItsOwnOutputAndDrawsAllOfIt)
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")) || !qEnvironmentVariableIsSet("SWAYSOCK"))
        GTEST_SKIP() << "needs the compositor of .ci/test-wayland";
    ASSERT_EQ(QGuiApplication::screens().size(), 3);
    const auto ids = startOnEveryScreen();
    const auto ours = [] {
        std::vector<testing_support::SwayView> views;
        for (const auto& view : testing_support::swayViews()) {
            if (view.pid == ::getpid() && view.fullScreen && view.isSettled())
                views.push_back(view);
        }
        return views;
    };
    EXPECT_TRUE(testing_support::waitUntil([&] { return ours().size() == ids.size(); }, std::chrono::seconds(30),
                                           std::chrono::milliseconds(100)));
    const auto views = ours();
    for (QScreen* screen : QGuiApplication::screens()) {
        SCOPED_TRACE(screen->name().toStdString());
        const auto on = std::find_if(views.begin(), views.end(),
                                     [&](const auto& view) { return view.output == screen->name().toStdString(); });
        ASSERT_NE(on, views.end());
        EXPECT_EQ(QSize(on->drawn.width, on->drawn.height), screen->geometry().size());
    }
    for (const QUuid& id : ids)
        EXPECT_TRUE(window(id).isVisible());
}

TEST_F(ManagerWindowsTest, AnUnpluggedScreenLeavesOneSlideshowPerScreenAndAReturningOneIsFilledAgain)
{
    ASSERT_TRUE(setOffscreenScreens(unequalScreens()));
    const auto ids = startOnEveryScreen();
    // Once the windows have settled with the keyboard where it goes first, the slideshow on the
    // screen about to go takes the focus: it is the one kept.
    settle();
    manager->focusSlideshow(ids[2]);
    auto layout = unequalScreens();
    layout.pop_back();
    ASSERT_TRUE(setOffscreenScreens(layout));
    settle();

    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    EXPECT_EQ(manager->activeSlideshowCount(), 2);
    EXPECT_TRUE(manager->activeSlideshows().contains(ids[2]));
    EXPECT_TRUE(manager->activeSlideshows().contains(ids[1]));
    EXPECT_EQ(manager->focusedSlideshowId(), ids[2]);
    std::set<QScreen*> used;
    for (const auto& [id, slideshow] : manager->activeSlideshows()) {
        QScreen* on = window(id).windowHandle()->screen();
        EXPECT_TRUE(used.insert(on).second) << "two slideshows on " << on->name().toStdString();
        // The kept window covers the screen it landed on, not the one it left.
        EXPECT_EQ(window(id).geometry(), on->geometry());
    }
    expectRegistryMatchesWindows();

    ASSERT_TRUE(setOffscreenScreens(unequalScreens()));
    settle();
    const auto free = manager->freeScreens();
    ASSERT_EQ(free.size(), 1U);
    EXPECT_EQ(free.front()->name(), QStringLiteral("HDMI-1"));
    const QUuid added = startOn(nullptr, solidPhotos("again-", QColor(200, 200, 40), 2));
    EXPECT_EQ(window(added).windowHandle()->screen(), screenNamed("HDMI-1"));
    EXPECT_EQ(window(added).geometry(), QRect(3200, 0, 3840, 2160));
    EXPECT_EQ(manager->activeSlideshowCount(), 3);
    expectRegistryMatchesWindows();
}

TEST_F(ManagerWindowsTest, AKioskWindowFollowsItsScreensNewResolutionAndPlace)
{
    ASSERT_TRUE(setOffscreenScreens(unequalScreens()));
    const auto ids = startOnEveryScreen();
    auto layout = unequalScreens();
    layout[1].frame = QRect(1920, 0, 1600, 1200);
    layout[2].frame = QRect(3520, 0, 2560, 1440);
    ASSERT_TRUE(setOffscreenScreens(layout));
    settle();
    EXPECT_EQ(manager->activeSlideshowCount(), 3);
    EXPECT_EQ(window(ids[1]).geometry(), layout[1].frame);
    EXPECT_EQ(window(ids[2]).geometry(), layout[2].frame);
    EXPECT_EQ(window(ids[0]).geometry(), layout[0].frame);
    // The records follow the new places, in phase order too.
    EXPECT_EQ(manager->activeSlideshows().at(ids[2]).screen->frame(), layout[2].frame);
}

// The factory asks the host as each window opens; a window keeps that answer while it shows.
TEST_F(ManagerWindowsTest, EachWindowKeepsTheKioskAnswerItOpenedWith)
{
    host->kiosk = false;
    const QUuid titled = startOn(nullptr, solidPhotos("titled-", Qt::darkCyan, 2));
    host->kiosk = true;
    const QUuid kiosk = startOn(nullptr, solidPhotos("kiosk-", Qt::darkRed, 2));
    settle();
    EXPECT_NE(controller(titled).view().controls(), nullptr) << "opened outside kiosk mode: a control bar";
    EXPECT_EQ(controller(kiosk).view().controls(), nullptr) << "opened in kiosk mode: none";
    EXPECT_EQ(window(kiosk).kind(), engine::SlideshowWindow::Kind::kiosk);
    EXPECT_EQ(window(titled).kind(), engine::SlideshowWindow::Kind::titled);

    // The host changes its answer; the content is laid out afresh on a change of display mode.
    host->kiosk = false;
    engine::SlideshowViewModel& model = controller(kiosk).view().viewModel();
    model.setDisplayMode(engine::SlideshowDisplayMode::collage);
    model.setDisplayMode(engine::SlideshowDisplayMode::standard);
    settle();
    EXPECT_EQ(controller(kiosk).view().controls(), nullptr) << "the kiosk window stays as it opened";
}

TEST_F(ManagerWindowsTest, NoRegistryEntryOutlivesItsWindowNorAWindowItsEntry)
{
    host->kiosk = false;
    const auto ids = startOnEveryScreen();
    expectRegistryMatchesWindows();

    // The manager closes one.
    manager->closeSlideshow(ids[0]);
    settle();
    expectRegistryMatchesWindows();

    // The user closes one from its title bar.
    window(ids[1]).close();
    settle();
    EXPECT_FALSE(manager->activeSlideshows().contains(ids[1]));
    expectRegistryMatchesWindows();

    // Escape, stopping every slideshow: the view closes its window, the manager forgets it.
    manager->globalSettings().setEscBehavior(engine::EscBehavior::stopAll);
    window(ids[2]).handleEscape();
    settle();
    EXPECT_EQ(manager->activeSlideshowCount(), 0);
    expectRegistryMatchesWindows();
    EXPECT_TRUE(slideshowWindows().empty());
}

TEST_F(ManagerWindowsTest, TheActiveWindowIsTheFocusedSlideshow)
{
    host->kiosk = false;
    const auto ids = startOnEveryScreen();
    controller(ids[0]).raiseAndActivate();
    settle();
    EXPECT_EQ(manager->focusedSlideshowId(), ids[0]);
    window(ids[1]).activateWindow();
    settle();
    EXPECT_EQ(manager->focusedSlideshowId(), ids[1]);

    // The program's own window takes the focus: the slideshow focus stays.
    QWidget control;
    control.show();
    control.activateWindow();
    settle();
    EXPECT_EQ(manager->focusedSlideshowId(), ids[1]);
}

TEST_F(ManagerWindowsTest, ACommandFromAViewGoesThroughTheManagersRouting)
{
    host->kiosk = false;
    manager->globalSettings().setControlScope(engine::ControlScope::all);
    const auto ids = startOnEveryScreen();
    std::vector<int> before;
    for (const QUuid& id : ids)
        before.push_back(manager->activeSlideshows().at(id).viewModel->currentIndex());

    // The first screen's view takes the key and asks the manager; in linked scope every
    // slideshow steps, once.
    platform::NotificationCenter::shared().post(note::nextImage, note::addressedTo(ids[0]));
    settle();
    for (std::size_t index = 0; index < ids.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(manager->activeSlideshows().at(ids[index]).viewModel->currentIndex(), before[index] + 1);
    }

    // Independent scope: the named slideshow alone.
    manager->globalSettings().setControlScope(engine::ControlScope::focusedOnly);
    platform::NotificationCenter::shared().post(note::nextImage, note::addressedTo(ids[1]));
    settle();
    EXPECT_EQ(manager->activeSlideshows().at(ids[0]).viewModel->currentIndex(), before[0] + 1);
    EXPECT_EQ(manager->activeSlideshows().at(ids[1]).viewModel->currentIndex(), before[1] + 2);

    // Every view shows the manager's scope notice.
    manager->setControlScope(engine::ControlScope::mirrored, ids[2]);
    settle();
    ASSERT_TRUE(manager->scopeChangeMessage().has_value());
    for (const QUuid& id : ids)
        EXPECT_EQ(controller(id).view().scopeNotice()->message(), manager->scopeChangeMessage());
}

// Under the test command's Xvfb: three X screens, each window read back from the X server.
TEST_F(ManagerWindowsTest, OnX11EachScreenShowsItsOwnKioskWindowOverItsWholeGeometry)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x11)
        GTEST_SKIP() << "no X server";
    xcb_connection_t* connection = x11->connection();
    const auto ids = startOnEveryScreen();
    std::vector<xcb_window_t> roots;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem; xcb_screen_next(&it))
        roots.push_back(it.data->root);
    // On another server's single screen this would pass with one window read back.
    ASSERT_EQ(roots.size(), 3U) << "runs on the test command's three X screens";

    const QColor colours[] = {QColor(200, 40, 40), QColor(40, 200, 40), QColor(40, 40, 200)};
    for (std::size_t index = 0; index < ids.size(); ++index) {
        QScreen* screen = QGuiApplication::screens().at(static_cast<int>(index));
        SCOPED_TRACE(screen->name().toStdString());
        const auto handle = static_cast<xcb_window_t>(window(ids[index]).winId());
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, handle), nullptr);
        ASSERT_NE(geometry, nullptr);
        const QRect onServer(geometry->x, geometry->y, geometry->width, geometry->height);
        const xcb_window_t root = geometry->root;
        std::free(geometry);
        EXPECT_EQ(onServer, screen->geometry());
        // On the X screen of its own screen, whatever order Qt lists the screens in.
        const auto number = static_cast<std::size_t>(screen->name().section(QLatin1Char('.'), -1).toInt());
        ASSERT_LT(number, roots.size());
        EXPECT_EQ(root, roots[number]);
        EXPECT_TRUE(showsColour(window(ids[index]).grab().toImage(), colours[index]));
    }
    expectRegistryMatchesWindows();
}

// Under the test command's Xvfb with XRandR, whose three X screens Qt names alike, each at the
// origin of a desktop of its own.
TEST_F(ManagerWindowsTest, OnAlikeX11ScreensEverySlideshowKeepsAScreenOfItsOwn)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "no X server";
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2 || screens[0]->name() != screens[1]->name())
        GTEST_SKIP() << "the screens have names of their own";
    const auto ids = startOnEveryScreen();
    EXPECT_TRUE(manager->freeScreens().empty());

    // A change of screens must close none of them.
    manager->screensDidChange();
    settle();
    ASSERT_EQ(manager->activeSlideshowCount(), static_cast<int>(screens.size()));
    for (std::size_t index = 0; index < ids.size(); ++index)
        EXPECT_EQ(window(ids[index]).windowHandle()->screen(), screens[static_cast<int>(index)]);

    // Closing one frees its screen alone, and the next slideshow opens there.
    manager->closeSlideshow(ids[1]);
    const auto free = manager->freeScreens();
    ASSERT_EQ(free.size(), 1U);
    const auto live = std::dynamic_pointer_cast<const engine::LiveScreenHandle>(free.front());
    ASSERT_TRUE(live);
    EXPECT_EQ(live->screen(), screens[1]);
    const QUuid again = startOn(nullptr, solidPhotos("again-", QColor(200, 200, 40), 2));
    EXPECT_EQ(window(again).windowHandle()->screen(), screens[1]);
    expectRegistryMatchesWindows();
}

// The screens all start on one photo and take the photos after it in the order they step: each
// window decodes ahead the photo its own first step shows, so that its first transition, like
// every later one, starts with that photo decoded and its moving picture made, whether the
// screens step on their own timers or one after another in a phased pass.
TEST_F(ManagerWindowsTest, EveryWindowsFirstTransitionStartsWithThePhotoItDecodedAhead)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 3);
    const struct {
        const char* name;
        engine::SyncMode sync;
    } cases[] = {{"each on its own timer", engine::SyncMode::synchronized}, {"in a phased pass", engine::SyncMode::phased}};
    std::vector<engine::ImageItem> items;
    for (int index = 0; index < 12; ++index)
        items.emplace_back(freshItemId(),
                           solidPhoto("photo" + std::to_string(index) + ".png", QColor::fromHsv(index * 30, 200, 200)));
    engine::SlideshowSettings settings = stillSettings();
    settings.transitionStyle = engine::TransitionStyle::crossFade;
    settings.transitionDuration = 0.5;
    settings.defaultDuration = 3;
    settings.autoAdvance = true;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        manager->globalSettings().setSyncMode(testCase.sync);
        std::vector<QUuid> ids;
        for (QScreen* screen : QGuiApplication::screens()) {
            engine::SlideshowManager::StartRequest request;
            request.images = items;
            request.sortMode = engine::SortMode::sequential;
            request.settings = settings;
            request.screen = std::make_shared<engine::LiveScreenHandle>(screen);
            ids.push_back(manager->startSlideshow(std::move(request)));
        }
        settle();
        for (const QUuid& id : ids) {
            for (QObject* view : controller(id).view().photoLayers()->findChildren<engine::SlideshowItemView*>())
                view->setProperty("madeBeforeTheStep", true);
        }
        std::set<QUuid> shown;
        std::set<QUuid> stepped;
        for (int tick = 0; tick < 100 && stepped.size() < ids.size(); ++tick) {
            time.advance(0.05);
            for (std::size_t screen = 0; screen < ids.size(); ++screen) {
                engine::SlideshowViewModel& model = *manager->activeSlideshows().at(ids[screen]).viewModel;
                if (stepped.count(ids[screen]) || !model.isTransitioning())
                    continue;
                SCOPED_TRACE("screen " + std::to_string(screen));
                stepped.insert(ids[screen]);
                shown.insert(model.currentItem()->id);
                const auto incoming = model.isPrimaryLayerActive() ? engine::SlideshowPhotoLayers::Layer::primary
                                                                   : engine::SlideshowPhotoLayers::Layer::secondary;
                auto* view = dynamic_cast<engine::SlideshowRegularImageView*>(
                    controller(ids[screen]).view().photoLayers()->itemView(incoming));
                ASSERT_NE(view, nullptr);
                EXPECT_TRUE(view->property("madeBeforeTheStep").toBool()) << "the photo was decoded ahead";
                EXPECT_EQ(view->layerPicturesMadeOnDemand(), 0);
            }
            settle();
        }
        EXPECT_EQ(stepped.size(), ids.size());
        EXPECT_EQ(shown.size(), ids.size()) << "no photo on two screens";
        manager->stopAllSlideshows();
        settle();
    }
}

// A test program starts once per test: what a start builds on its host and scheduler answers
// for that start's, never for an earlier one's.
TEST_F(ManagerWindowsTest, EachStartBuildsOnTheHostAndSchedulerItIsGiven)
{
    const auto nextDay = std::make_shared<platform::FakeScheduler>();
    nextDay->fakeClock().set(time.clock().now() + std::chrono::hours(24));
    const engine::EngineProcess second =
        engine::EngineProcess::start(testing_support::processInputs(nextDay, std::make_shared<testing_support::RecordingHostShell>()));

    const std::filesystem::path broken = folder / "broken.jpg";
    EXPECT_TRUE(process.undecodable->noteFailure(broken)) << "this test's host is in kiosk mode";
    EXPECT_FALSE(second.undecodable->noteFailure(broken)) << "the second start's host is not";
    EXPECT_EQ(process.tags->createTag("Family", "#336699", false).createdAt, time.clock().now());
    EXPECT_EQ(second.tags->createTag("Garden", "#336699", false).createdAt, nextDay->clock().now());
}

} // namespace
