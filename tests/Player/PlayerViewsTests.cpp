/*
 * Drives the player's widgets by hand: it paints them with grab() and reads single pixels, places
 * windows through real or fake platform services, and moves the pointer and the time itself.
 * Pictures that need scaling are made on the shared worker queue, so tests wait for that queue to
 * be idle before they look for one. Windows over the walls and the strip's actions wait for a turn
 * of the event loop, which the tests give explicitly, often after checking that nothing has
 * happened yet.
 */
#include "Player/Views/PlayerControlsController.h"
#include "Player/Views/PlayerHoldingView.h"
#include "Player/Views/PlayerWindow.h"
#include "Player/Views/PlayerWindowStage.h"

#include "Platform/FullScreenWindowGroup.h"
#include "Platform/Tasks.h"
#include "Platform/WindowHints.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace player;

namespace {

// The windows' services as the player's start-up hands them.
PlayerWindowServices processServices()
{
    return {platform::WindowHints::current(), platform::FullScreenWindowGroup::shared(),
            platform::ThreadTaskQueue::shared()};
}
// The logo is only a path here and nothing reads it; tests that need the picture pass logoImage()
// to the view themselves. `holding` says whether the branding may appear on the holding view.
engine::OpenedBundleBranding branding(std::optional<std::string> name, bool withLogo, bool holding)
{
    return engine::OpenedBundleBranding(std::move(name),
                                        withLogo ? std::optional<std::filesystem::path>("/b/logo.png") : std::nullopt,
                                        holding, {});
}

QImage logoImage()
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}
} // namespace

TEST(PlayerHoldingView, ShowsTheBrandingOnlyWhenItMayShowHere)
{
    struct Case {
        const char* name;
        std::optional<engine::OpenedBundleBranding> branding;
        const char* shownName;
        bool showsLogo;
    };
    // Name and logo are judged apart: a name of blanks falls back to the default while its logo
    // still shows. The fourth name loses the spaces and the line break at its ends but keeps those
    // inside. With holding off, neither the name nor the logo is used.
    const Case cases[] = {
        {"no branding", std::nullopt, "Orvella", false},
        {"holding off", branding("Rose & Sons", true, false), "Orvella", false},
        {"blank name and a logo", branding("   ", true, true), "Orvella", true},
        {"name with spaces, no logo", branding("  Rose & Sons \n", false, true), "Rose & Sons", false},
        {"neither name nor logo", branding("", false, true), "Orvella", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The delegate loads a logo only from the branding's logo file.
        PlayerHoldingView view(c.branding, c.branding && c.branding->logoURL() ? logoImage() : QImage());
        EXPECT_EQ(view.displayName().toStdString(), c.shownName);
        EXPECT_EQ(!view.shownLogo().isNull(), c.showsLogo);
        EXPECT_EQ(view.accessibleName().toStdString(), std::string(c.shownName) + ". Waiting for photos");
    }
}

TEST(PlayerHoldingView, TheLogoFillsItsBoundsAsFarAsItsAspectAllows)
{
    // The bounds are 520 by 120 and the smaller factor wins. 1000x100 is scaled by 0.52 to 520x52,
    // limited by width; 100x200 by 0.6 to 60x120, limited by height; 13x3 by 40 to fill both, so
    // small logos grow. An empty size gives an empty size, with no division by zero.
    EXPECT_EQ(PlayerHoldingView::logoSize({1000, 100}), QSize(520, 52));
    EXPECT_EQ(PlayerHoldingView::logoSize({100, 200}), QSize(60, 120));
    EXPECT_EQ(PlayerHoldingView::logoSize({13, 3}), QSize(520, 120));
    EXPECT_EQ(PlayerHoldingView::logoSize({}), QSize());
}

TEST(PlayerHoldingView, PaintsTheDarkBackgroundAndTheGoldRule)
{
    PlayerHoldingView view(std::nullopt, {});
    view.resize(800, 600);
    // Pixel positions read from a grab match widget coordinates only at a device pixel ratio of 1,
    // which these tests take for granted.
    const QImage picture = view.grab().toImage();
    EXPECT_EQ(picture.pixelColor(5, 5), QColor(20, 18, 16));
    bool foundGold = false;
    // Column 400 is the middle of the 800 wide view. Searching down it finds the rule wherever the
    // layout puts it, so the test does not depend on its height.
    for (int y = 0; y < picture.height() && !foundGold; ++y)
        foundGold = picture.pixelColor(400, y) == QColor(200, 161, 90);
    EXPECT_TRUE(foundGold);
}

TEST(PlayerHoldingView, ABundleThatCannotBePlayedIsExplainedBelowTheWaitingLine)
{
    // Rows below the middle that hold the light text colour's strokes.
    const auto lightRowsBelowMiddle = [](PlayerHoldingView& view) {
        view.resize(900, 700);
        const QImage picture = view.grab().toImage();
        int rows = 0;
        // In a view 700 high the count begins at row 390, below everything the plain waiting view
        // draws in light colours; that is why that view must give 0.
        for (int y = picture.height() / 2 + 40; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                // The threshold sits between text and decoration: the background has a lightness
                // of 18 and the gold rule, (200 + 90) / 2, one of 145, so neither is counted.
                if (picture.pixelColor(x, y).lightness() > 150) {
                    ++rows;
                    // One light pixel is enough, so a row counts once however much text it holds.
                    break;
                }
            }
        }
        return rows;
    };
    PlayerHoldingView waiting(std::nullopt, {});
    PlayerHoldingView broken(std::nullopt, {}, nullptr, QString::fromUtf8(PlayerHoldingView::unplayableLine));
    EXPECT_EQ(lightRowsBelowMiddle(waiting), 0);
    // More than eight rows means real lines of text, not a stray edge.
    EXPECT_GT(lightRowsBelowMiddle(broken), 8);
    EXPECT_EQ(broken.displayName().toStdString(), "Orvella");
    EXPECT_EQ(broken.accessibleName().toStdString(),
              "Orvella. Waiting for photos. This copy of the slideshow cannot be played. Please copy the slideshow "
              "again from Orvella.");
}

TEST(PlayerWindow, APortraitPhotoShowsWholeAndCentredBetweenBlackBars)
{
    PlayerWindow window(processServices());
    window.resize(1600, 900);
    QImage portrait(300, 600, QImage::Format_RGB32);
    portrait.fill(QColor(230, 20, 20));
    window.showImage(portrait);
    // 300x600 is scaled by 1.5, limited by the height, to 450x900, and the left edge is (1600 -
    // 450) / 2 = 575. The rectangle is known as soon as the picture is handed in, before its
    // scaled copy exists.
    EXPECT_EQ(window.pictureRect(), QRect(575, 0, 450, 900));
    EXPECT_EQ(window.grab().toImage().pixelColor(800, 450), QColor(Qt::black))
        << "the picture is scaled on a worker, never in a paint";
    platform::ThreadTaskQueue::shared().waitForIdle();
    const QImage picture = window.grab().toImage();
    // Columns 100 and 1500 lie in the bars, since the picture covers 575 to 1024.
    EXPECT_EQ(picture.pixelColor(100, 450), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(1500, 450), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(800, 450).red() > 200, true);

    window.showImage({});
    // Clearing needs no worker, so the window is black without a wait.
    EXPECT_EQ(window.grab().toImage().pixelColor(800, 450), QColor(Qt::black));
}

TEST(PlayerWindow, KeepsItsPictureUntilTheNextIsReadyAndShowsOnlyNewerOnes)
{
    PlayerWindow window(processServices());
    window.resize(800, 600);
    const auto filled = [](QColor colour) {
        // Twice the window's size in both directions: the picture must be scaled, so it goes
        // through the worker, and it fills the window without bars.
        QImage image(1600, 1200, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    };
    window.showImage(filled(Qt::red));
    platform::ThreadTaskQueue::shared().waitForIdle();
    EXPECT_EQ(window.grab().toImage().pixelColor(400, 300), QColor(Qt::red));

    // Frames faster than they scale: the red stays until a newer one is ready, then the last wins.
    window.showImage(filled(Qt::green));
    window.showImage(filled(Qt::blue));
    EXPECT_EQ(window.grab().toImage().pixelColor(400, 300), QColor(Qt::red));
    platform::ThreadTaskQueue::shared().waitForIdle();
    EXPECT_EQ(window.grab().toImage().pixelColor(400, 300), QColor(Qt::blue));

    // A picture already at the window's size is drawn as it comes.
    window.showImage(filled(Qt::white).scaled(800, 600));
    // There is no wait for the queue before this grab. If the picture took the worker's way, the
    // blue one would still be seen here.
    EXPECT_EQ(window.grab().toImage().pixelColor(400, 300), QColor(Qt::white));
}

TEST(PlayerWindow, HoldsWithTheBundlesBrandingUntilTheNextPictureComes)
{
    PlayerWindow window(processServices());
    window.resize(1200, 800);
    window.show();
    // At 3:2 the photo fills the 1200x800 window completely, so any spot the holding view failed
    // to cover would show red.
    QImage photo(300, 200, QImage::Format_RGB32);
    photo.fill(QColor(230, 20, 20));
    window.showImage(photo);
    platform::ThreadTaskQueue::shared().waitForIdle();
    EXPECT_FALSE(window.holdingView());

    // The content is handed over before showHolding, so that the view brought up carries this name
    // and not the default.
    window.setHoldingContent(branding("Rose & Sons", false, true), {});
    window.showHolding();
    ASSERT_TRUE(window.holdingView());
    EXPECT_EQ(window.holdingView()->displayName().toStdString(), "Rose & Sons");
    EXPECT_EQ(window.holdingView()->geometry(), window.rect());
    const QImage held = window.grab().toImage();
    EXPECT_EQ(held.pixelColor(600, 5), QColor(20, 18, 16)) << "the holding picture, not the photo";
    // High red with low green is the photo's own colour. Light text also has high red, but its
    // green is high too, so lettering at this spot does not fail the test.
    EXPECT_EQ(held.pixelColor(600, 400).red() > 200 && held.pixelColor(600, 400).green() < 60, false);
    window.resize(1000, 700);
    EXPECT_EQ(window.holdingView()->geometry(), window.rect());

    window.showImage(photo);
    // The holding view goes as soon as a picture is handed in, without waiting for the scaled
    // copy.
    EXPECT_FALSE(window.holdingView());
    platform::ThreadTaskQueue::shared().waitForIdle();
    EXPECT_GT(window.grab().toImage().pixelColor(500, 350).red(), 200);
}

TEST(PlayerWindow, CoversItsScreenAboveOtherWindowsOnEveryWorkspace)
{
    // Records the requests in lists, so the test can check that each was made once and for this
    // window, whatever the window system does with them. Declared before the window, it also
    // outlives it.
    platform::FakeWindowHints hints;
    PlayerWindow window({hints, platform::FullScreenWindowGroup::shared(), platform::ThreadTaskQueue::shared()});
    QScreen* screen = QGuiApplication::primaryScreen();
    window.placeOnScreen(screen);
    EXPECT_EQ(hints.keptAbove, std::vector<const QWidget*>{&window});
    EXPECT_EQ(hints.shownFullScreen, std::vector<const QWidget*>{&window});
    EXPECT_EQ(window.geometry(), screen->geometry());
    EXPECT_TRUE(window.isVisible());
}

// Brought up together over the walls, the show's windows painted their first pictures (a 4K photo
// among them) in one turn of the loop; there they come up one per turn, both made afresh and
// brought back from behind the walls, each covering its screen. At the show's start, where
// nothing covers the screens yet, they come up together before its first picture.
TEST(PlayerWindow, OverTheWallsTheShowsWindowsComeUpOnePerTurnOfTheLoop)
{
    platform::FakeWindowHints hints;
    const PlayerWindowServices services{hints, platform::FullScreenWindowGroup::shared(), platform::ThreadTaskQueue::shared()};
    PlayerWindowStage stage(services);
    const auto screens = PlayerWindowStage::currentScreens();
    ASSERT_FALSE(screens.empty());
    // With fewer than three screens the windows share them in rotation, so the test also runs on a
    // computer with one.
    const auto screenOf = [&](std::size_t index) { return screens[index % screens.size()]; };
    std::vector<std::unique_ptr<PlayerSurface>> surfaces;
    // Plain pointers into `surfaces`, used to ask for visibility and geometry. They own nothing,
    // which is why both lists are emptied together.
    std::vector<PlayerWindow*> windows;
    const auto make = [&] {
        surfaces.clear();
        windows.clear();
        for (std::size_t index = 0; index < 3; ++index) {
            surfaces.push_back(stage.makeSurface(screenOf(index), index == 0));
            windows.push_back(dynamic_cast<PlayerWindow*>(surfaces.back().get()));
            ASSERT_TRUE(windows.back());
            EXPECT_EQ(windows.back()->geometry(), screenOf(index).geometry)
                << "sized for its screen while it waits, so its picture is made for it";
        }
    };
    const auto visible = [&] {
        return static_cast<std::size_t>(
            std::count_if(windows.begin(), windows.end(), [](const PlayerWindow* window) { return window->isVisible(); }));
    };
    const auto upInTurn = [&](const char* how) {
        SCOPED_TRACE(how);
        EXPECT_EQ(visible(), 0U) << "none before the loop turns";
        // One pass of the loop at a time: a turn may show one window, never two.
        std::size_t up = 0;
        // Bounds the loop, so that a window which never comes up fails the count below and does
        // not hang the test.
        const QDeadlineTimer deadline(std::chrono::seconds(20));
        while (up < windows.size() && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            const std::size_t now = visible();
            // `up` is the count after the pass before. A pass that shows nothing is allowed, going
            // from 1 to 3 is not.
            EXPECT_LE(now, up + 1) << "two windows came up in one turn";
            up = now;
        }
        EXPECT_EQ(up, windows.size());
        for (std::size_t index = 0; index < windows.size(); ++index)
            EXPECT_EQ(windows[index]->geometry(), screenOf(index).geometry);
    };

    make();
    // No turn of the loop has been given since make(), so the windows were shown within
    // makeSurface itself.
    EXPECT_EQ(visible(), windows.size()) << "at the start, together";
    surfaces.clear();
    windows.clear();

    // Stands for the walls: once it covers a screen, the same make() has to bring the windows up
    // in turn. The surfaces of the first part are gone by now and cannot be counted as visible.
    KeyInterceptingWindow wall(services);
    wall.placeOnScreen(QGuiApplication::primaryScreen());
    make();
    upInTurn("made afresh over the walls");

    for (auto& surface : surfaces)
        surface->putAway();
    // All three are put away before the first is brought back, so upInTurn again starts from none
    // visible.
    for (std::size_t index = 0; index < surfaces.size(); ++index)
        surfaces[index]->bringBack(index == 0);
    upInTurn("brought back");

    // A window put away while it waited for its turn stays away.
    for (auto& surface : surfaces)
        surface->putAway();
    for (std::size_t index = 0; index < surfaces.size(); ++index)
        surfaces[index]->bringBack(index == 0);
    surfaces[1]->putAway();
    // The condition is never true, so this is a plain wait of 300 ms with the loop running: long
    // enough for the other two to come up and for a wrongly kept turn of the second to show
    // itself.
    testing_support::waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(windows[0]->isVisible());
    EXPECT_FALSE(windows[1]->isVisible());
    EXPECT_TRUE(windows[2]->isVisible());
}

TEST(PlayerWindow, DropsKeyPresses)
{
    KeyInterceptingWindow window(processServices());
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    // sendEvent returns true because the window reports the key as handled, so the press ends
    // there.
    EXPECT_TRUE(QCoreApplication::sendEvent(&window, &key));
}

TEST(ControlsVisibility, ShowsFromTheFirstMovementUntilThreeSecondsOfRestOffTheStrip)
{
    const platform::TimePoint start{};
    // The rule is given the time as an argument and reads no clock, so an hour of rest costs the
    // test nothing.
    const auto at = [&](double seconds) { return start + platform::toDuration(platform::Seconds(seconds)); };
    ControlsVisibility visibility;
    // Without a movement there is nothing to count from, and the controls stay hidden whatever the
    // time.
    EXPECT_FALSE(visibility.wantsShown(at(0)));
    visibility.lastMovement = start;
    EXPECT_TRUE(visibility.wantsShown(at(2.9)));
    // The limit itself counts as rested: shown at 2.9 seconds, hidden at exactly 3.
    EXPECT_FALSE(visibility.wantsShown(at(3)));
    visibility.pointerOnStrip = true;
    EXPECT_TRUE(visibility.wantsShown(at(3600)));
}

TEST(PlayerControls, TheStripOffersTheShowsControlsOrExitAlone)
{
    PlayerControlsModel model;
    ControlsPanel panel(model);
    QCoreApplication::processEvents();
    auto labels = [&] {
        std::vector<std::string> names;
        for (auto* button : panel.buttons())
            names.push_back(button->text().toStdString() + (button->isSelected() ? "*" : ""));
        return names;
    };
    // The first button names what a click would do and not the present state: "Pause" while
    // playing, "Play" once paused. Classic is selected before any style has been set.
    EXPECT_EQ(labels(), (std::vector<std::string>{"Pause", "Previous", "Next", "Photo Wall", "Memory Table", "Classic*",
                                                  "Exit"}));
    model.setPaused(true);
    model.setStyle(PlayerStyle::memoryTable);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Play", "Previous", "Next", "Photo Wall", "Memory Table*", "Classic",
                                                  "Exit"}));
    model.setHasShow(false);
    EXPECT_EQ(labels(), std::vector<std::string>{"Exit"});

    bool exited = false;
    model.onExit = [&] { exited = true; };
    // With no show the strip holds one button, so the front one is Exit.
    panel.buttons().front()->click();
    EXPECT_FALSE(exited) << "the action waits until the click is over";
    QCoreApplication::processEvents();
    EXPECT_TRUE(exited);
}

TEST(PlayerControls, AppearsAtThePointersFirstMovementAndFadesAfterItRests)
{
    testing_support::FakeTime time;
    PlayerControlsModel model;
    PlayerControlsController controls(model, time.scheduler(), *qApp);
    controls.startPointerTracking();
    EXPECT_FALSE(controls.isShown()) << "the pointer must move first";

    // The strip lies inside the player's window under the pointer, along its bottom.
    QScreen* primary = QGuiApplication::primaryScreen();
    const QRect screen = primary->geometry();
    PlayerWindow show(processServices());
    show.placeOnScreen(primary);
    controls.pointerMoved(screen.center() + QPoint(1, 0));
    ASSERT_TRUE(controls.isShown());
    ASSERT_TRUE(controls.panel());
    EXPECT_EQ(controls.panel()->window(), &show);
    const QRect strip = controls.panelGeometry();
    EXPECT_NEAR(strip.center().x(), screen.center().x(), 1);
    // QRect::bottom() is the last row inside the rectangle, so one is added on both sides to
    // compare true edges: the gap lies between the strip's lower edge and the screen's.
    EXPECT_EQ(strip.bottom() + 1, screen.bottom() + 1 - PlayerControlsController::bottomGap);
    EXPECT_EQ(controls.panel()->focusPolicy(), Qt::NoFocus) << "the strip never takes the keyboard";
    for (const auto* button : controls.panel()->buttons())
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);

    time.advance(2.9);
    EXPECT_TRUE(controls.isShown());
    // Brings the rest to the full three seconds. The scheduler belongs to the fake time, so the
    // hiding happens within this call.
    time.advance(0.1);
    EXPECT_FALSE(controls.isShown());

    // Uses the place the strip had before it was hidden. The movement shows it again, and as the
    // pointer now lies on it, a minute without movement does not hide it.
    controls.pointerMoved(strip.center());
    time.advance(60);
    EXPECT_TRUE(controls.isShown()) << "resting on the strip keeps it";

    controls.reset();
    EXPECT_FALSE(controls.isShown());
    // Goes further than reset(), which only hides the strip: after this the panel itself is gone.
    controls.tearDown();
    EXPECT_FALSE(controls.panel());
}
