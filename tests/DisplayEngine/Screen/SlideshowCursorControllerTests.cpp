/*
 * Drives the slideshow's pointer-hiding controller and its input monitor on a clock that moves
 * only when a test advances it. The fixture hands the controller two callbacks that count hides
 * and shows, so a test reads its result from two integers and no real pointer is touched. Events
 * go to the window handle of a real widget, while the controller is given only the application
 * object. The host shell sits in process-wide slots that are reset around each test, and kiosk
 * mode must be set there before the controller is made.
 */
#include "support/ProcessSlots.h"
#include "DisplayEngine/Screen/SlideshowCursorController.h"
#include "DisplayEngine/Screen/SlideshowInputMonitor.h"
#include "support/RecordingHostShell.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>

using namespace engine;

namespace {

class CursorControllerTest : public ::testing::Test {
protected:
    void SetUp() override { testing_support::ProcessSlots::reset(); }
    void TearDown() override { testing_support::ProcessSlots::reset(); }

    // Kiosk mode is read once, here, and passed on as a plain value, so the host shell has to be
    // in place first. The callbacks capture the fixture, which outlives the controllers the tests
    // hold as locals.
    std::unique_ptr<SlideshowCursorController> makeController()
    {
        return std::make_unique<SlideshowCursorController>(
            time.scheduler(), testing_support::ProcessSlots::hostShell()->isKioskMode(), qApp,
            SlideshowCursorController::defaultIdleDelay,
            SlideshowCursorController::PointerVisibility{[this] { ++hides; }, [this] { ++shows; }});
    }

    // Delivers an event to a real window, as the window system would.
    void deliver(QEvent& event)
    {
        if (!window) {
            window = std::make_unique<QWidget>();
            window->resize(200, 100);
            window->show();
        }
        QApplication::sendEvent(window->windowHandle(), &event);
        QApplication::processEvents();
    }

    testing_support::FakeTime time;
    int hides = 0;
    int shows = 0;
    std::unique_ptr<QWidget> window;
};

TEST_F(CursorControllerTest, HidesAfterIdleDelayAndShowsOnceAtNextActivity)
{
    auto controller = makeController();
    controller->handleActivity();
    EXPECT_TRUE(controller->isMonitoring());
    // 2.4 s and then 0.1 s approach the delay of 2.5 s from below: just short of it nothing has
    // hidden, at it the pointer has.
    time.advance(2.4);
    EXPECT_EQ(hides, 0);
    time.advance(0.1);
    EXPECT_EQ(hides, 1);
    EXPECT_TRUE(controller->isHidden());

    controller->hideCursor();
    EXPECT_EQ(hides, 1) << "a second hide while hidden does nothing";

    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    deliver(wheel);
    EXPECT_EQ(shows, 1);
    EXPECT_FALSE(controller->isHidden());
    time.advance(2.5);
    EXPECT_EQ(hides, 2) << "hidden again 2.5 s after the wheel";
}

TEST_F(CursorControllerTest, KeysNeitherShowNorDelayTheHiding)
{
    auto controller = makeController();
    controller->handleActivity();
    // 2.0 s and 0.5 s add up to the full delay only if the key between them did not restart it.
    // The second key arrives while the pointer is hidden and must not bring it back.
    time.advance(2.0);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    deliver(key);
    time.advance(0.5);
    EXPECT_EQ(hides, 1);
    QKeyEvent again(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    deliver(again);
    EXPECT_EQ(shows, 0);
}

TEST_F(CursorControllerTest, MouseMovementKeepsThePointerShown)
{
    auto controller = makeController();
    controller->handleActivity();
    // Ten seconds pass in all, four times the delay, but no gap between two moves reaches 2.5 s.
    for (int step = 0; step < 5; ++step) {
        time.advance(2.0);
        QMouseEvent move(QEvent::MouseMove, QPointF(5 + step, 5), QPointF(5 + step, 5), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        deliver(move);
    }
    EXPECT_EQ(hides, 0);
}

TEST_F(CursorControllerTest, StopShowsOnlyWhatItHid)
{
    auto controller = makeController();
    controller->start();
    controller->start();
    controller->stop();
    EXPECT_EQ(shows, 0);
    EXPECT_FALSE(controller->isMonitoring());

    controller->handleActivity();
    time.advance(3);
    controller->stop();
    EXPECT_EQ(shows, 1);
    EXPECT_FALSE(controller->hasIdleTimer());
    // An idle timer left running by stop() would hide a second time within these 5 s.
    time.advance(5);
    EXPECT_EQ(hides, 1);
}

TEST_F(CursorControllerTest, DestroyingAHidingControllerShowsThePointer)
{
    auto controller = makeController();
    controller->handleActivity();
    time.advance(3);
    ASSERT_EQ(hides, 1);
    controller.reset();
    EXPECT_EQ(shows, 1);
}

TEST_F(CursorControllerTest, KioskModeStartsNothing)
{
    testing_support::ProcessSlots::setHostShell(testing_support::RecordingHostShell::inKioskMode());
    auto controller = makeController();
    controller->handleActivity();
    EXPECT_FALSE(controller->isMonitoring());
    EXPECT_FALSE(controller->hasIdleTimer());
    time.advance(10);
    controller->stop();
    EXPECT_EQ(hides + shows, 0);
}

TEST(SlideshowInputMonitorTest, AnswersStrictlyWithinTheWindow)
{
    testing_support::FakeTime time;
    SlideshowInputMonitor monitor;
    EXPECT_FALSE(monitor.hadGenuineMouseMove(0.2, time.monotonicClock().now()));
    monitor.noteGenuineMouseMove(time.monotonicClock().now());
    time.advance(0.1);
    EXPECT_TRUE(monitor.hadGenuineMouseMove(0.2, time.monotonicClock().now()));
    EXPECT_FALSE(monitor.hadGenuineMouseMove(std::nan(""), time.monotonicClock().now()));
    // Exactly 0.2 s have now passed since the move, and a move as old as the window no longer
    // counts.
    time.advance(0.1);
    EXPECT_FALSE(monitor.hadGenuineMouseMove(0.2, time.monotonicClock().now()));
    monitor.reset();
}

} // namespace
