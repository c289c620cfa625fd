#include "DesktopJourney/DesktopSession.h"
#include "DesktopJourney/PlayerStick.h"
#include "DesktopJourney/ResumedWall.h"

#include "support/SwayCompositor.h"
#include "support/SwayViews.h"
#include "support/TestSupport.h"
#include "support/WaylandKeyboard.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <sstream>

using namespace desktop_testing;
using testing_support::SwayView;
using testing_support::waitUntil;
namespace fs = std::filesystem;

namespace {

const fs::path mainProgram = ORVELLA_PROGRAM;

// Another program on the desktop, ended with the journey.
class Neighbour {
public:
    // A surface the compositor keeps out of its tree of windows is seen placed only in the
    // program's trace of its Wayland messages.
    enum class Seen { asAWindow, byItsTrace };
    Neighbour(const QString& program, const QStringList& arguments, Seen seen)
    {
        if (seen == Seen::byItsTrace) {
            auto environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
            m_process.setProcessEnvironment(environment);
        }
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, arguments);
        m_process.waitForStarted();
    }
    ~Neighbour()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    std::int64_t pid() const { return m_process.processId(); }
    // It has acknowledged the compositor's placing of its surface.
    bool isPlaced()
    {
        m_trace += m_process.readAll().toStdString();
        return m_trace.find("ack_configure") != std::string::npos;
    }

private:
    QProcess m_process;
    std::string m_trace;
};

// Both programs on the Wayland compositor of .ci/test-wayland, sway with three outputs of
// unequal sizes, as a desktop session starts them. What the compositor shows is read back
// through its control socket; keys come from a keyboard plugged into its seat.
// Anywhere else the journeys skip.
class OnWayland : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("SWAYSOCK") || qEnvironmentVariable("WAYLAND_DISPLAY").isEmpty())
            GTEST_SKIP() << "runs in the Wayland stage (.ci/test-wayland)";
        m_outputs = testing_support::swayOutputs();
        ASSERT_EQ(m_outputs.size(), 3u) << "the stage gives the compositor three outputs";
        // Plugged in before any program starts, as at a desk.
        m_keyboard = std::make_unique<testing_support::WaylandKeyboard>();
        ASSERT_TRUE(m_keyboard->isPlugged()) << "the compositor took no keyboard";
    }

    // Qt chooses the platform itself, as in a Wayland session with no X server; on the stage's
    // compositor or on the one whose socket is given.
    std::unique_ptr<RunningProgram> start(const fs::path& program = mainProgram, const QString& socket = {},
                                          std::vector<std::pair<QString, QString>> environment = {})
    {
        environment.emplace_back(QStringLiteral("QT_QPA_PLATFORM"), QString());
        environment.emplace_back(QStringLiteral("DISPLAY"), QString());
        environment.emplace_back(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        if (!socket.isEmpty())
            environment.emplace_back(QStringLiteral("WAYLAND_DISPLAY"), socket);
        return std::make_unique<RunningProgram>(program, m_home, environment);
    }

    static std::vector<SwayView> windowsOf(std::int64_t pid)
    {
        auto views = testing_support::swayViews();
        std::erase_if(views, [&](const SwayView& view) { return view.pid != pid; });
        return views;
    }

    // Each output of the compositor (the stage's, or the one at the control socket given) is
    // covered by a full-screen window of the program that has taken in its size.
    static ::testing::AssertionResult coversEveryOutput(std::int64_t pid, const std::string& controlSocket = {})
    {
        const auto views = testing_support::swayViews(controlSocket);
        const auto outputs = testing_support::swayOutputs(controlSocket);
        if (outputs.size() != 3)
            return ::testing::AssertionFailure() << "the compositor shows " << outputs.size() << " outputs";
        for (const auto& output : outputs) {
            const bool covered = std::any_of(views.begin(), views.end(), [&](const SwayView& view) {
                return view.pid == pid && view.fullScreen && view.output == output.name && view.rect == output.rect
                    && view.isSettled();
            });
            if (!covered)
                return ::testing::AssertionFailure() << output.name << " is not covered\n" << describe(views);
        }
        return ::testing::AssertionSuccess();
    }

    // Each output is covered by a full-screen window of the program, and one of them holds the
    // keyboard, as the program too has taken in.
    ::testing::AssertionResult coversEveryOutputWithTheKeyboard(std::int64_t pid) const
    {
        const auto views = testing_support::swayViews();
        for (const auto& output : m_outputs) {
            const bool covered = std::any_of(views.begin(), views.end(), [&](const SwayView& view) {
                return view.pid == pid && view.fullScreen && view.output == output.name && view.rect == output.rect;
            });
            if (!covered)
                return ::testing::AssertionFailure() << output.name << " is not covered\n" << describe(views);
        }
        const auto focus = std::find_if(views.begin(), views.end(), [](const SwayView& view) { return view.focused; });
        if (focus == views.end() || focus->pid != pid || !focus->fullScreen || !focus->isSettled())
            return ::testing::AssertionFailure() << "the wall does not hold the keyboard\n" << describe(views);
        return ::testing::AssertionSuccess();
    }

    static std::string describe(const std::vector<SwayView>& views)
    {
        std::ostringstream text;
        for (const auto& view : views) {
            text << view.pid << " \"" << view.title << "\" on " << view.output << " at " << view.rect.x << ","
                 << view.rect.y << " " << view.rect.width << "x" << view.rect.height
                 << (view.fullScreen ? " full screen" : "") << (view.focused ? " focused" : "")
                 << (view.isSettled() ? "" : " not yet drawn at its size") << "\n";
        }
        return text.str();
    }

    // Closes the window as its close button would.
    static void close(const SwayView& view)
    {
        QProcess command;
        command.start(QStringLiteral("swaymsg"), {QStringLiteral("[con_id=%1] kill").arg(view.id)});
        ASSERT_TRUE(command.waitForFinished(5000) && command.exitCode() == 0);
    }

    std::optional<SwayView> controlWindow(std::int64_t pid)
    {
        for (const auto& view : windowsOf(pid)) {
            if (!view.fullScreen)
                return view;
        }
        return std::nullopt;
    }

    // The program names itself and starts without a word of complaint from Qt.
    void expectAQuietStart(RunningProgram& program)
    {
        for (const auto& view : windowsOf(program.pid()))
            EXPECT_EQ(view.appId, "Orvella") << view.title;
        EXPECT_EQ(program.output(), "") << "the program warned at its start";
    }

    // The control window put away with its close button, the wall keeps the keyboard; Escape
    // brings the control window back with it, and Ctrl+Q ends the program in order.
    void escapeWithTheControlWindowClosedThenQuit(RunningProgram& program)
    {
        std::optional<SwayView> control;
        ASSERT_TRUE(waitUntil([&] { return (control = controlWindow(program.pid())).has_value(); })) << "no control window";
        close(*control);
        ASSERT_TRUE(waitUntil([&] { return !controlWindow(program.pid()); })) << "the control window stayed";
        ASSERT_TRUE(waitUntil([&] { return coversEveryOutputWithTheKeyboard(program.pid()); }))
            << coversEveryOutputWithTheKeyboard(program.pid()).message();

        m_keyboard->tap(KEY_ESC);
        ASSERT_TRUE(waitUntil([&] {
            const auto views = windowsOf(program.pid());
            return views.size() == 1 && !views.front().fullScreen && views.front().focused;
        })) << "Escape did not take the wall down and bring back the control window with the keyboard\n"
            << describe(testing_support::swayViews());
        // The program writes the stamped session on its lane of file writes, soon after Escape.
        EXPECT_TRUE(waitUntil([&] {
            const auto session = sessionOf(m_home);
            return session && session->stoppedUtc;
        }, std::chrono::seconds(5), std::chrono::milliseconds(20))) << "Escape left the session open";

        m_keyboard->tap(KEY_Q, {KEY_LEFTCTRL});
        EXPECT_TRUE(program.waitForExit(std::chrono::seconds(2))) << "Ctrl+Q did not end the program within 2 s";
        EXPECT_TRUE(program.endedInOrder());
    }

    std::vector<testing_support::SwayOutput> m_outputs;
    std::unique_ptr<testing_support::WaylandKeyboard> m_keyboard;
    testing_support::TempDir m_homeFolder;
    const fs::path m_home = m_homeFolder.path();
};

using OrvellaOnWayland = OnWayland;
using TavrelOnWayland = OnWayland;

TEST_F(OrvellaOnWayland, TheWallComesBackOnEveryOutputAndEscapeWithTheControlWindowClosedThenQuitEndTheService)
{
    prepareAWallThatWasUp(m_home);
    auto program = start();
    ASSERT_TRUE(waitUntil([&] { return coversEveryOutputWithTheKeyboard(program->pid()); }))
        << coversEveryOutputWithTheKeyboard(program->pid()).message() << program->output();
    expectAQuietStart(*program);
    escapeWithTheControlWindowClosedThenQuit(*program);
}

// What the desktop shows when the wall comes up, at a login, does not keep the wall from the
// whole of every output or from the keyboard.
TEST_F(OrvellaOnWayland, TheWallTakesEveryOutputAndTheKeyboardFromWhatTheDesktopShows)
{
    struct Case {
        const char* name;
        QString program;
        QStringList arguments;
        Neighbour::Seen seen;
    };
    const Case cases[] = {
        {"another program's window holds the keyboard", QStringLiteral("weston-flower"), {},
         Neighbour::Seen::asAWindow},
        {"a notice across the top of the first output", QStringLiteral("swaynag"),
         {QStringLiteral("-m"), QStringLiteral("Updates are ready to install")}, Neighbour::Seen::byItsTrace},
    };
    for (const auto& desktopCase : cases) {
        SCOPED_TRACE(desktopCase.name);
        prepareAWallThatWasUp(m_home);
        Neighbour neighbour(desktopCase.program, desktopCase.arguments, desktopCase.seen);
        if (desktopCase.seen == Neighbour::Seen::byItsTrace) {
            ASSERT_TRUE(waitUntil([&] { return neighbour.isPlaced(); })) << "the compositor never placed it";
        } else {
            ASSERT_TRUE(waitUntil([&] {
                const auto views = windowsOf(neighbour.pid());
                return views.size() == 1 && views.front().focused;
            })) << "the other program's window never took the keyboard\n"
                << describe(testing_support::swayViews());
        }
        auto program = start();
        ASSERT_TRUE(waitUntil([&] { return coversEveryOutputWithTheKeyboard(program->pid()); }))
            << coversEveryOutputWithTheKeyboard(program->pid()).message() << program->output();
        escapeWithTheControlWindowClosedThenQuit(*program);
    }
}

// The compositor goes under a running wall (it crashed, or the session ended it): the program
// ends in order with status 0 and keeps the session, as at any end the system imposes, so the
// next start brings the wall back.
TEST_F(OrvellaOnWayland, WhenTheCompositorGoesTheProgramEndsInOrderAndTheNextStartResumes)
{
    for (const int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal == SIGKILL ? "the compositor crashed" : "the compositor was ended");
        testing_support::SwayCompositor compositor;
        ASSERT_TRUE(compositor.isUp()) << "the journey's own compositor did not start\n" << compositor.log();
        const std::string control = compositor.controlSocket().toStdString();
        prepareAWallThatWasUp(m_home);
        auto program = start(mainProgram, compositor.socket());
        ASSERT_TRUE(waitUntil([&] { return coversEveryOutput(program->pid(), control); }))
            << coversEveryOutput(program->pid(), control).message() << program->output();

        ASSERT_TRUE(compositor.end(signal)) << "the compositor did not end";
        ASSERT_TRUE(program->waitForExit(std::chrono::seconds(30))) << "the program outlived its compositor";
        EXPECT_TRUE(program->endedInOrder());
        ASSERT_TRUE(sessionOf(m_home));
        EXPECT_FALSE(sessionOf(m_home)->stoppedUtc) << "the session was stamped as if the staff had stopped";

        auto again = start();
        EXPECT_TRUE(waitUntil([&] { return coversEveryOutputWithTheKeyboard(again->pid()); }))
            << "the next start did not bring the wall back\n"
            << coversEveryOutputWithTheKeyboard(again->pid()).message() << again->output();
        again->signal(SIGTERM);
        ASSERT_TRUE(again->waitForExit(std::chrono::seconds(30)));
        EXPECT_TRUE(again->endedInOrder());
    }
}

// The compositor goes under a running show: the player ends in order with status 0 and leaves
// nothing of its run behind.
TEST_F(TavrelOnWayland, WhenTheCompositorGoesThePlayerEndsInOrderAndLeavesNothingBehind)
{
    const fs::path stick = writeAStickWithAShow(m_home);
    ASSERT_FALSE(HasFailure());

    for (const int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal == SIGKILL ? "the compositor crashed" : "the compositor was ended");
        testing_support::SwayCompositor compositor;
        ASSERT_TRUE(compositor.isUp()) << "the journey's own compositor did not start\n" << compositor.log();
        const std::string control = compositor.controlSocket().toStdString();
        // The player keeps its run's files in the user's runtime folder.
        const fs::path runtime = m_home / ("runtime-" + std::to_string(signal));
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        auto player = start(stick / "Tavrel" / "bin" / "Tavrel", compositor.socket(),
                            {{QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string())}});
        ASSERT_TRUE(waitUntil([&] { return coversEveryOutput(player->pid(), control); }))
            << coversEveryOutput(player->pid(), control).message() << player->output();
        ASSERT_EQ(playerRunFoldersIn(runtime), 1) << "the player made no run folder";

        ASSERT_TRUE(compositor.end(signal)) << "the compositor did not end";
        ASSERT_TRUE(player->waitForExit(std::chrono::seconds(30))) << "the player outlived its compositor";
        EXPECT_TRUE(player->endedInOrder());
        EXPECT_EQ(playerRunFoldersIn(runtime), 0) << "the player left its run folder behind\n" << player->output();
    }
}

} // namespace
