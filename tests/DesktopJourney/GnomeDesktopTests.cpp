#include "DesktopJourney/DesktopSession.h"
#include "DesktopJourney/GnomeShell.h"
#include "DesktopJourney/PlayerStick.h"
#include "DesktopJourney/ResumedWall.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <algorithm>

using namespace desktop_testing;
using testing_support::waitUntil;
namespace fs = std::filesystem;

namespace {

// Both programs under the GNOME Shell of .ci/test-gnome, with three monitors of unequal sizes,
// brought up while the shell shows its overview, as it does at every login. ORVELLA_GNOME names
// the session the stage runs: "wayland" or "x11". Anywhere else the journeys skip.
class OnGnome : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_session = qEnvironmentVariable("ORVELLA_GNOME").toStdString();
        if (m_session.empty() || !GnomeShell::isRunning())
            GTEST_SKIP() << "runs in the GNOME stage (.ci/test-gnome)";
        m_shell = std::make_unique<GnomeShell>();
        const auto view = m_shell->view();
        ASSERT_TRUE(view) << "the shell does not answer its evaluator";
        ASSERT_EQ(view->monitors.size(), 3u) << "the stage gives the shell three monitors";
        // Plugged in before any program starts, as at a desk.
        ASSERT_TRUE(m_shell->plugKeyboard()) << "the compositor took no keyboard";
        // As at a login. An earlier journey may have left it, and the shell leaves it by itself
        // when the monitors change: shown again once it is gone.
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto now = m_shell->view();
                if (now && now->overview && now->shellHoldsTheKeyboard)
                    return true;
                if (!m_shell->overviewActive())
                    m_shell->showOverview();
                return false;
            },
            std::chrono::seconds(60), std::chrono::milliseconds(100)))
            << "the overview never showed";
    }

    // As a desktop session starts a program: Qt picks the platform the session offers.
    std::unique_ptr<RunningProgram> start(const fs::path& program)
    {
        const bool wayland = m_session == "wayland";
        return std::make_unique<RunningProgram>(
            program, m_home,
            std::vector<std::pair<QString, QString>>{
                {QStringLiteral("QT_QPA_PLATFORM"), QString()},
                {QStringLiteral("XDG_SESSION_TYPE"), wayland ? QStringLiteral("wayland") : QStringLiteral("x11")},
                {QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME")},
                {wayland ? QStringLiteral("DISPLAY") : QStringLiteral("WAYLAND_DISPLAY"), QString()},
            });
    }

    // The shell has left its overview and gives nothing of its own over the program: every
    // monitor shows on top a full-screen window of the program that covers it, one of them holds
    // the keyboard, and none asks for attention (which the shell would show as a notice).
    ::testing::AssertionResult coversEveryMonitorWithTheKeyboard(std::int64_t pid) const
    {
        const auto view = m_shell->view();
        if (!view)
            return ::testing::AssertionFailure() << "the shell does not answer";
        if (view->overview || view->shellHoldsTheKeyboard || view->topBarShown)
            return ::testing::AssertionFailure() << "the shell shows itself over the program\n" << describe(*view);
        for (const QRect& monitor : view->monitors) {
            const auto top = std::find_if(view->windows.rbegin(), view->windows.rend(), [&](const GnomeShell::Window& window) {
                return window.frame.contains(monitor.center());
            });
            if (top == view->windows.rend() || top->pid != pid || !top->fullScreen || top->frame != monitor)
                return ::testing::AssertionFailure() << "the monitor at " << monitor.x() << "," << monitor.y()
                                                     << " is not covered by the program\n"
                                                     << describe(*view);
        }
        const auto focus = std::find_if(view->windows.begin(), view->windows.end(),
                                        [](const GnomeShell::Window& window) { return window.focused; });
        if (focus == view->windows.end() || focus->pid != pid || !focus->fullScreen)
            return ::testing::AssertionFailure() << "the program's full-screen windows do not hold the keyboard\n"
                                                 << describe(*view);
        if (std::any_of(view->windows.begin(), view->windows.end(),
                        [&](const GnomeShell::Window& window) { return window.pid == pid && window.demandsAttention; }))
            return ::testing::AssertionFailure() << "a window of the program asks for attention\n" << describe(*view);
        return ::testing::AssertionSuccess();
    }

    std::vector<GnomeShell::Window> windowsOf(std::int64_t pid) const
    {
        auto view = m_shell->view();
        if (!view)
            return {};
        std::erase_if(view->windows, [&](const GnomeShell::Window& window) { return window.pid != pid; });
        return view->windows;
    }

    std::string now() const
    {
        const auto view = m_shell->view();
        return view ? describe(*view) : "the shell does not answer";
    }

    std::string m_session;
    std::unique_ptr<GnomeShell> m_shell;
    testing_support::TempDir m_homeFolder;
    const fs::path m_home = m_homeFolder.path();
};

using OrvellaOnGnome = OnGnome;
using TavrelOnGnome = OnGnome;

// A wall that was up when the computer went down comes back at the next login, into the
// overview the shell shows then: it takes every monitor and the keyboard from the overview, and
// the service goes on and ends as it does on any desktop.
TEST_F(OrvellaOnGnome, TheWallThatComesBackAtLoginLeavesTheOverviewWithTheKeyboardAndEscapeThenQuitEndTheService)
{
    prepareAWallThatWasUp(m_home);
    auto program = start(ORVELLA_PROGRAM);
    ASSERT_TRUE(waitUntil([&] { return coversEveryMonitorWithTheKeyboard(program->pid()); }))
        << coversEveryMonitorWithTheKeyboard(program->pid()).message() << program->output();
    for (const auto& window : windowsOf(program->pid()))
        EXPECT_EQ(window.appId, "Orvella") << window.title;

    // The control window put away with its close button: the wall keeps the keyboard.
    std::optional<GnomeShell::Window> control;
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& window : windowsOf(program->pid())) {
            if (!window.fullScreen)
                control = window;
        }
        return control.has_value();
    })) << "no control window\n"
        << now();
    m_shell->close(control->id);
    ASSERT_TRUE(waitUntil([&] { return windowsOf(program->pid()).size() == 3; })) << "the control window stayed\n" << now();
    ASSERT_TRUE(waitUntil([&] { return coversEveryMonitorWithTheKeyboard(program->pid()); }))
        << coversEveryMonitorWithTheKeyboard(program->pid()).message();

    ASSERT_TRUE(m_shell->tap(KEY_ESC));
    ASSERT_TRUE(waitUntil([&] {
        const auto windows = windowsOf(program->pid());
        return windows.size() == 1 && !windows.front().fullScreen && windows.front().focused;
    })) << "Escape did not take the wall down and bring back the control window with the keyboard\n"
        << now();
    // The program writes the stamped session on its lane of file writes, soon after Escape.
    EXPECT_TRUE(waitUntil([&] {
        const auto session = sessionOf(m_home);
        return session && session->stoppedUtc;
    }, std::chrono::seconds(5), std::chrono::milliseconds(20))) << "Escape left the session open";

    m_shell->tap(KEY_Q, {KEY_LEFTCTRL});
    EXPECT_TRUE(program->waitForExit(std::chrono::seconds(2))) << "Ctrl+Q did not end the program within 2 s";
    EXPECT_TRUE(program->endedInOrder());
}

// The player started from a stick while the overview shows: its show takes every monitor and the
// keyboard, it names itself, and Escape ends it.
TEST_F(TavrelOnGnome, TheShowStartedDuringTheOverviewTakesEveryMonitorWithTheKeyboardAndEscapeEndsIt)
{
    const fs::path stick = writeAStickWithAShow(m_home);
    ASSERT_FALSE(HasFailure());

    auto player = start(stick / "Tavrel" / "bin" / "Tavrel");
    ASSERT_TRUE(waitUntil([&] { return coversEveryMonitorWithTheKeyboard(player->pid()); }))
        << coversEveryMonitorWithTheKeyboard(player->pid()).message() << player->output();
    for (const auto& window : windowsOf(player->pid()))
        EXPECT_EQ(window.appId, "Tavrel") << window.title;

    ASSERT_TRUE(m_shell->tap(KEY_ESC));
    EXPECT_TRUE(player->waitForExit(std::chrono::seconds(10))) << "Escape did not end the player\n" << now();
    EXPECT_TRUE(player->endedInOrder());
}

} // namespace
