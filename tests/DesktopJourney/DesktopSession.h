#pragma once

#include "DesktopJourney/XDesktop.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace desktop_testing {

// X keysyms the journeys press.
namespace keys {
constexpr std::uint32_t escape = 0xff1b;
constexpr std::uint32_t enter = 0xff0d;
constexpr std::uint32_t space = 0x20;
constexpr std::uint32_t q = 0x71;
constexpr std::uint32_t f = 0x66;
constexpr std::uint32_t control = 0xffe3;
constexpr std::uint32_t alt = 0xffe9;
constexpr std::uint32_t tab = 0xff09;
} // namespace keys

// One of the real programs, started as a person starts it, in a home of its own; a variable
// given a null value is left out of its environment.
class RunningProgram {
public:
    RunningProgram(const std::filesystem::path& program, const std::filesystem::path& home,
                   const std::vector<std::pair<QString, QString>>& environment = {});
    ~RunningProgram();

    std::uint32_t pid() const { return static_cast<std::uint32_t>(m_process.processId()); }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    void signal(int number);
    // True when the program ended within the time.
    bool waitForExit(std::chrono::milliseconds limit);
    int exitCode() const { return m_process.exitCode(); }
    std::string output();
    // Ended by itself with status 0 and nothing in its output says it aborted.
    ::testing::AssertionResult endedInOrder();

private:
    QProcess m_process;
    std::string m_output;
};

// A journey on the desktop the stage set up: one X screen split into three monitors, under
// the window manager the stage started or none. Without that desktop the journeys skip.
class DesktopSession : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The stage's name for the desktop ("openbox", "none").
    const std::string& desktopName() const { return m_desktopName; }
    const std::filesystem::path& home() const { return m_home.path(); }
    XDesktop& x() { return *m_x; }
    std::vector<QRect> monitors() const { return m_monitors; }

    // The program's windows that cover a whole monitor, and the others.
    std::vector<ClientWindow> fullScreenWindows(std::uint32_t pid);
    std::optional<ClientWindow> ordinaryWindow(std::uint32_t pid);
    // Each monitor has a window of the program's of its own, of its whole size (one that a window
    // manager maps on another monitor for a moment is not yet where it belongs).
    bool coversEveryMonitor(std::uint32_t pid);
    // Every monitor's centre shows one of the program's full-screen windows on top.
    bool fullScreenOnTopEverywhere(std::uint32_t pid);
    // Nothing of the desktop (its panels, docks and taskbars, another program's windows) lies
    // above the program's full-screen window on any monitor, as the server stacks them; where
    // the wall's picture is known (a photo or the waiting ground, not a moving wall), the places
    // the desktop's panels had before the program started show none of their pixels either.
    enum class Picture { known, moving };
    ::testing::AssertionResult nothingOfTheDesktopAbove(std::uint32_t pid, Picture picture = Picture::known);
    // Of the program's windows the window manager lists, exactly one is offered to taskbars.
    ::testing::AssertionResult oneTaskOf(std::uint32_t pid);
    // What staff do to reach something else: Alt+Tab, then a click on another monitor.
    void altTab();
    // For failure messages: what each monitor shows on top, and the stacking bottom to top.
    std::string whatShows();
    // Keeps a grab of the whole desktop in the build folder, named after the journey.
    QImage keepGrab(const std::string& step);
    // Saturated photos, one colour each, in a new folder of the home.
    std::filesystem::path makePhotos(const std::string& folder, int count);
    // Arms a saver of one second (and power saving where the server has it), nudges the mouse
    // and leaves it until the server has been idle past the saver's time; answers what the
    // server then shows. The journey's end turns both off again.
    SaverState restPastTheSaver();
    // Starts the screen saver, as on a computer left alone at login, with times long enough that
    // it never ends or starts again by itself; the journey's end turns it off.
    void startTheSaver();
    // A notification of another program comes up on the first monitor and a pop-up of the
    // journey's own (as a tooltip is) on the second, over the program's full-screen windows:
    // each is kept under them, as the server stacks them. Answers the journey's pop-up, still up.
    std::uint32_t popUpsStayUnder(std::uint32_t pid);
    // Once the program's windows are down, power saving and the saver come back.
    void expectTheSaverBack();
    // The pointer, left where it rests since the journey began, is hidden, as the server shows it.
    bool pointerHiddenAtRest(std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    std::string m_desktopName;
    testing_support::TempDir m_home;
    std::unique_ptr<XDesktop> m_x;
    std::vector<QRect> m_monitors;
    // Where the desktop's own windows (panels, docks) showed before the journey began.
    std::vector<QRect> m_desktopParts;
    bool m_saverArmed = false;
};

// Strongly coloured pixels: a photo, not the dark waiting screen or an empty desktop.
bool showsPhoto(const QImage& picture);
// Mostly the waiting screen's dark ground.
bool showsWaitingGround(const QImage& picture);

} // namespace desktop_testing
