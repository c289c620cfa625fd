/*
 * Asks the compositor, rather than the program, whether a window keeps the display awake while a
 * hold is taken and released. One test takes a window through no hold, a hold, hiding, showing
 * again and release; the other takes the hold before its windows exist. State travels from the
 * inhibitor through the shared Wayland route to the window's surface, and comes back through the
 * compositor's list of views, which is polled because it changes some time after the call. Without
 * a Wayland session and a sway socket both tests are skipped.
 */
#include "Platform/DisplaySleepInhibitor.h"
#include "Platform/WaylandIdleInhibitor.h"
#include "Platform/WindowHints.h"
#include "support/SwayViews.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <optional>

namespace {

// What the compositor itself says of a window of this process.
std::optional<testing_support::SwayView> compositorView(const QWidget& window)
{
    for (const auto& view : testing_support::swayViews()) {
        // The title tells apart the windows of this process, so each test sets a different one
        // before showing its window.
        if (view.pid == QCoreApplication::applicationPid() && view.title == window.windowTitle().toStdString())
            return view;
    }
    // Also the answer while the compositor has not yet listed the window, so callers poll.
    return std::nullopt;
}

bool onCompositorWithIdleInhibition()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && qEnvironmentVariableIsSet("SWAYSOCK");
}

// The wall's, the show's and the holding screen's windows ask for this when they are made.
void showAsServiceWindow(platform::WindowHints& hints, QWidget& window)
{
    hints.keepAboveOnEveryWorkspace(window);
    hints.showFullScreenOn(window, *QGuiApplication::primaryScreen());
}

// Waits until both of the compositor's flags agree with the expected value. A window it does not
// list never matches, so expecting false also proves that the window is there.
bool inhibits(const QWidget& window, bool expected)
{
    return testing_support::waitUntil(
        [&] {
            const auto view = compositorView(window);
            return view && view->idleInhibited == expected && view->applicationInhibitor == expected;
        },
        std::chrono::seconds(10));
}

TEST(WaylandIdleInhibitorTest, OnWaylandAServiceWindowKeepsTheCompositorAwakeExactlyWhileTheDisplayIsHeld)
{
    if (!onCompositorWithIdleInhibition())
        GTEST_SKIP() << "needs the compositor of .ci/test-wayland";
    platform::DesktopWindowHints hints;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Service window"));
    showAsServiceWindow(hints, window);
    auto* route = platform::WaylandIdleInhibitor::shared();
    // The route is null where inhibition is not offered, and it is dereferenced further down.
    ASSERT_NE(route, nullptr) << "the compositor offers idle inhibition";
    ASSERT_TRUE(testing_support::waitUntil([&] { return compositorView(window).has_value(); }))
        << "the compositor never showed the window";
    EXPECT_TRUE(inhibits(window, false)) << "a window alone does not hold the compositor awake";

    platform::LiveDisplaySleepInhibitor inhibitor;
    const auto hold = inhibitor.inhibit("Showing photos");
    // The hold is an optional: it must be present before it is dereferenced for the release.
    ASSERT_TRUE(hold);
    EXPECT_TRUE(inhibitor.routes().windowRouteTaken);
    EXPECT_TRUE(inhibits(window, true)) << "the hold reaches the compositor";

    // Shown again, the window has a new surface, which must inhibit in its turn.
    window.hide();
    // Read without waiting: the route has to drop the surface during the hide itself, while the
    // hold goes on.
    EXPECT_EQ(route->inhibitingSurfaces(), 0);
    showAsServiceWindow(hints, window);
    EXPECT_TRUE(inhibits(window, true)) << "a window shown again during the hold";

    // Ends the one hold that lasted through the hiding and showing, so the second surface must be
    // let go by it as well.
    inhibitor.release(*hold);
    EXPECT_FALSE(inhibitor.routes().windowRouteTaken);
    EXPECT_TRUE(inhibits(window, false)) << "the release reaches the compositor";
    EXPECT_EQ(route->inhibitingSurfaces(), 0);
}

TEST(WaylandIdleInhibitorTest, OnWaylandAWindowShownDuringAHoldInhibitsAndAnOrdinaryWindowDoesNot)
{
    if (!onCompositorWithIdleInhibition())
        GTEST_SKIP() << "needs the compositor of .ci/test-wayland";
    platform::LiveDisplaySleepInhibitor inhibitor;
    // Taken before any window of this test exists, so the inhibition has to be applied as the
    // window is shown.
    const auto hold = inhibitor.inhibit("Showing photos");
    ASSERT_TRUE(hold);

    QWidget ordinary;
    ordinary.setWindowTitle(QStringLiteral("Control window"));
    // Shown without the hints, which is all that sets it apart from the service window.
    ordinary.show();
    platform::DesktopWindowHints hints;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Late service window"));
    showAsServiceWindow(hints, window);
    EXPECT_TRUE(inhibits(window, true)) << "a service window shown while the display is held";
    std::optional<testing_support::SwayView> control;
    // The assignment keeps the view that satisfied the wait, so the check after it reads that same
    // snapshot. By now the service window already inhibits, so the hold is known to have reached
    // the compositor.
    ASSERT_TRUE(testing_support::waitUntil([&] { return (control = compositorView(ordinary)).has_value(); }));
    EXPECT_FALSE(control->applicationInhibitor) << "only the windows of a show inhibit";
    inhibitor.release(*hold);
    EXPECT_TRUE(inhibits(window, false));
}

} // namespace
