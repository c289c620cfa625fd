#include "Platform/DisplaySleepInhibitor.h"
#include "Platform/WaylandIdleInhibitor.h"
#include "Platform/WindowHints.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>

namespace {

// What the compositor itself says of a window of this process, read through its control socket
// (.ci/test-wayland runs a compositor with the idle-inhibit protocol and names its socket).
struct CompositorView {
    bool idleInhibited = false;
    bool applicationInhibitor = false;
};

std::optional<CompositorView> findView(const nlohmann::json& node, const std::string& title)
{
    if (node.value("pid", 0) == QCoreApplication::applicationPid() && node.value("name", std::string()) == title) {
        CompositorView view;
        view.idleInhibited = node.value("inhibit_idle", false);
        view.applicationInhibitor = node.contains("idle_inhibitors")
                                    && node["idle_inhibitors"].value("application", std::string()) != "none";
        return view;
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const auto& child : node.value(children, nlohmann::json::array())) {
            if (auto view = findView(child, title))
                return view;
        }
    }
    return std::nullopt;
}

std::optional<CompositorView> compositorView(const QWidget& window)
{
    QProcess query;
    query.start(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")});
    if (!query.waitForFinished(5000) || query.exitCode() != 0)
        return std::nullopt;
    const auto tree = nlohmann::json::parse(query.readAllStandardOutput().toStdString(), nullptr, false);
    return tree.is_discarded() ? std::nullopt : findView(tree, window.windowTitle().toStdString());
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
    ASSERT_NE(route, nullptr) << "the compositor offers idle inhibition";
    ASSERT_TRUE(testing_support::waitUntil([&] { return compositorView(window).has_value(); }))
        << "the compositor never showed the window";
    EXPECT_TRUE(inhibits(window, false)) << "a window alone does not hold the compositor awake";

    platform::LiveDisplaySleepInhibitor inhibitor;
    const auto hold = inhibitor.inhibit("Showing photos");
    ASSERT_TRUE(hold);
    EXPECT_TRUE(inhibitor.routes().windowRouteTaken);
    EXPECT_TRUE(inhibits(window, true)) << "the hold reaches the compositor";

    // Shown again, the window has a new surface, which must inhibit in its turn.
    window.hide();
    EXPECT_EQ(route->inhibitingSurfaces(), 0);
    showAsServiceWindow(hints, window);
    EXPECT_TRUE(inhibits(window, true)) << "a window shown again during the hold";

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
    const auto hold = inhibitor.inhibit("Showing photos");
    ASSERT_TRUE(hold);

    QWidget ordinary;
    ordinary.setWindowTitle(QStringLiteral("Control window"));
    ordinary.show();
    platform::DesktopWindowHints hints;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Late service window"));
    showAsServiceWindow(hints, window);
    EXPECT_TRUE(inhibits(window, true)) << "a service window shown while the display is held";
    std::optional<CompositorView> control;
    ASSERT_TRUE(testing_support::waitUntil([&] { return (control = compositorView(ordinary)).has_value(); }));
    EXPECT_FALSE(control->applicationInhibitor) << "only the windows of a show inhibit";
    inhibitor.release(*hold);
    EXPECT_TRUE(inhibits(window, false));
}

} // namespace
