#include "DesktopJourney/DesktopSession.h"
#include "DesktopJourney/ResumedWall.h"

#include "support/SwayViews.h"
#include "support/TestSupport.h"
#include "support/WaylandKeyboard.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <algorithm>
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

// The main program on the Wayland compositor of .ci/test-wayland, sway with three outputs of
// unequal sizes, as a desktop session starts it. What the compositor shows is read back through
// its control socket; keys come from a keyboard plugged into its seat.
// Anywhere else the journeys skip.
class OrvellaOnWayland : public ::testing::Test {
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

    // Qt chooses the platform itself, as in a Wayland session with no X server.
    std::unique_ptr<RunningProgram> start()
    {
        return std::make_unique<RunningProgram>(mainProgram, m_home,
                                                std::vector<std::pair<QString, QString>>{
                                                    {QStringLiteral("QT_QPA_PLATFORM"), QString()},
                                                    {QStringLiteral("DISPLAY"), QString()},
                                                    {QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland")},
                                                });
    }

    static std::vector<SwayView> windowsOf(std::int64_t pid)
    {
        auto views = testing_support::swayViews();
        std::erase_if(views, [&](const SwayView& view) { return view.pid != pid; });
        return views;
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
        ASSERT_TRUE(sessionOf(m_home));
        EXPECT_TRUE(sessionOf(m_home)->stoppedUtc) << "Escape left the session open";

        m_keyboard->tap(KEY_Q, {KEY_LEFTCTRL});
        EXPECT_TRUE(program.waitForExit(std::chrono::seconds(2))) << "Ctrl+Q did not end the program within 2 s";
        EXPECT_TRUE(program.endedInOrder());
    }

    std::vector<testing_support::SwayOutput> m_outputs;
    std::unique_ptr<testing_support::WaylandKeyboard> m_keyboard;
    testing_support::TempDir m_homeFolder;
    const fs::path m_home = m_homeFolder.path();
};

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

} // namespace
