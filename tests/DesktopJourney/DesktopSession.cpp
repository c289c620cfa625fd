/*
 * Starts programs as child processes with a home of their own and judges them from outside, by
 * what the X server reports and shows. The fixture first records the monitors and the places the
 * desktop's windows occupy, so a journey must start its program only after SetUp. Later checks
 * pick out windows by process id and call one full-screen when its geometry equals a recorded
 * monitor. Since windows and the saver change at their own pace, many checks poll until a
 * condition holds and put the last state seen into the failure message. Helpers that touch the
 * saver raise a flag that makes TearDown switch it off.
 */
#include "DesktopJourney/DesktopSession.h"

#include "DesktopJourney/NotificationDaemon.h"

#include "support/MediaFixtures.h"

#include <QColor>
#include <QDir>
#include <QProcessEnvironment>

#include <algorithm>
#include <csignal>
#include <cstdlib>

namespace desktop_testing {

namespace fs = std::filesystem;

RunningProgram::RunningProgram(const fs::path& program, const fs::path& home,
                               const std::vector<std::pair<QString, QString>>& environment)
{
    // Starts from the test's own environment, then the private home, then the caller's pairs. The
    // pairs come last so that they can override or remove what is set here, the xcb platform
    // included.
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    const QString homeText = QString::fromStdString(home.string());
    variables.insert(QStringLiteral("HOME"), homeText);
    variables.insert(QStringLiteral("XDG_CONFIG_HOME"), homeText + QStringLiteral("/.config"));
    variables.insert(QStringLiteral("XDG_DATA_HOME"), homeText + QStringLiteral("/.local/share"));
    variables.insert(QStringLiteral("XDG_CACHE_HOME"), homeText + QStringLiteral("/.cache"));
    variables.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The monitors are the server's, as a desktop has them.
    variables.remove(QStringLiteral("QT_XCB_NO_XRANDR"));
    for (const auto& [name, value] : environment) {
        // Null and empty differ: QString() removes the variable, while an empty but non-null
        // string sets it to an empty value.
        if (value.isNull())
            variables.remove(name);
        else
            variables.insert(name, value);
    }
    // QProcess takes its environment, channel mode and working directory when it starts, so all
    // three are set before start(). Merging the channels puts what the program writes to standard
    // error into output(), which endedInOrder() searches.
    m_process.setProcessEnvironment(variables);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setWorkingDirectory(homeText);
    m_process.start(QString::fromStdString(program.string()), {});
    m_process.waitForStarted();
}

RunningProgram::~RunningProgram()
{
    // A program the journey left running is killed here, so that it does not stay on the desktop
    // for the next journey. The wait is bounded at 5 seconds.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void RunningProgram::signal(int number)
{
    // The process id is 0 once the program is not running, and kill() with 0 would signal the
    // test's own process group.
    if (m_process.processId() > 0)
        ::kill(static_cast<pid_t>(m_process.processId()), number);
}

bool RunningProgram::waitForExit(std::chrono::milliseconds limit)
{
    // waitForFinished() returns false for a process that has already ended, so that case is
    // answered first.
    if (m_process.state() == QProcess::NotRunning)
        return true;
    return m_process.waitForFinished(static_cast<int>(limit.count()));
}

std::string RunningProgram::output()
{
    // readAll() hands out only what arrived since the last read. Collecting it in a member lets
    // every call return the whole output from the start.
    m_output += m_process.readAll().toStdString();
    return m_output;
}

::testing::AssertionResult RunningProgram::endedInOrder()
{
    const std::string said = output();
    if (m_process.state() != QProcess::NotRunning)
        return ::testing::AssertionFailure() << "still running";
    if (m_process.exitStatus() != QProcess::NormalExit)
        return ::testing::AssertionFailure() << "ended by signal " << m_process.exitCode() << "\n" << said;
    if (m_process.exitCode() != 0)
        return ::testing::AssertionFailure() << "ended with status " << m_process.exitCode() << "\n" << said;
    // Reached only after a normal exit with status 0. The output is still searched, because it can
    // report an abort that the status does not show, such as that of a child process writing to
    // the same channel.
    for (const char* abort : {"double free", "corruption", "Aborted", "free():", "Segmentation", "terminate called"}) {
        if (said.find(abort) != std::string::npos)
            return ::testing::AssertionFailure() << "aborted: " << abort << "\n" << said;
    }
    return ::testing::AssertionSuccess();
}

void DesktopSession::SetUp()
{
    // GTEST_SKIP returns from here before m_x exists. GoogleTest still calls TearDown after a
    // skip, which is why that must not use m_x unconditionally.
    const char* desktop = std::getenv("ORVELLA_DESKTOP");
    if (!desktop || !*desktop)
        GTEST_SKIP() << "runs in the desktop stage (.ci/test-desktop), which sets up monitors and a window manager";
    m_desktopName = desktop;
    m_x = std::make_unique<XDesktop>();
    ASSERT_TRUE(m_x->isConnected()) << "no X server at DISPLAY";
    m_monitors = m_x->monitors();
    ASSERT_EQ(m_monitors.size(), 3u) << "the stage splits the screen into three monitors";
    const auto manager = m_x->windowManager();
    if (m_desktopName == "none")
        ASSERT_FALSE(manager) << "a window manager runs: " << *manager;
    else
        ASSERT_TRUE(manager) << "no window manager answers";
    if (m_desktopName.ends_with("-composited")) {
        ASSERT_TRUE(m_x->composites()) << "the window manager's compositor does not run";
    }
    // The pointer rests on the second monitor, where no window but the wall will be.
    m_x->movePointer(m_monitors[1].center());
    // Taken before the journey starts its program, so these are the desktop's own windows. Each is
    // cut at the monitor edges, because nothingOfTheDesktopAbove() looks for parts lying wholly
    // inside one wall: a panel spanning all three monitors becomes three parts.
    for (const auto& window : m_x->stacking()) {
        for (const QRect& monitor : m_monitors) {
            if (const QRect part = window.geometry.intersected(monitor); !part.isEmpty())
                m_desktopParts.push_back(part);
        }
    }
}

void DesktopSession::TearDown()
{
    // The flag is raised only by helpers that use m_x, so it also keeps a skipped journey from
    // dereferencing the null pointer.
    if (m_saverArmed) {
        m_x->setSaverTimeouts(0, 0);
        m_x->setDpmsEnabled(false);
    }
}

fs::path DesktopSession::makePhotos(const std::string& folder, int count)
{
    const fs::path photos = home() / folder;
    fs::create_directories(photos);
    const QColor colours[] = {QColor(230, 20, 20), QColor(20, 200, 20), QColor(20, 20, 230), QColor(230, 200, 20)};
    // The colours repeat after four photos, so photo-4.jpg is red again like photo-0.jpg. All four
    // are saturated and bright enough for showsPhoto(): the red has an HSV saturation of about 233
    // and a value of 230, against limits of 150.
    for (int index = 0; index < count; ++index)
        media_fixtures::makeSolidPhoto(photos / ("photo-" + std::to_string(index) + ".jpg"), {800, 600},
                                       colours[index % 4], "JPEG", 90);
    return photos;
}

SaverState DesktopSession::restPastTheSaver()
{
    m_saverArmed = true;
    m_x->setSaverTimeouts(1, 2);
    m_x->setDpmsEnabled(true);
    // The small move restarts the server's idle time. Without it, a pointer that had already
    // rested for more than 3000 ms would satisfy the wait below at once, before the newly armed
    // saver had its time.
    m_x->movePointer(m_x->pointer() + QPoint(3, 3));
    EXPECT_TRUE(XDesktop::waitUntil([&] { return m_x->saverState().idleMilliseconds > 3000; }));
    return m_x->saverState();
}

void DesktopSession::startTheSaver()
{
    m_saverArmed = true;
    m_x->setSaverTimeouts(600, 600);
    m_x->startSaver();
    EXPECT_TRUE(XDesktop::waitUntil([&] { return m_x->saverState().saverOn; })) << "the screen saver did not start";
}

std::uint32_t DesktopSession::popUpsStayUnder(std::uint32_t pid)
{
    NotificationDaemon notifications;
    EXPECT_TRUE(notifications.isRunning()) << "the notification service did not start";
    EXPECT_TRUE(notifications.notify(QStringLiteral("A message"))) << "the notification service took no notification";
    // Looks at the window class alone, so it tells whether a pop-up is up and nothing about its
    // place in the stacking.
    const auto notification = [&] {
        const auto windows = m_x->stacking();
        return std::any_of(windows.begin(), windows.end(),
                           [](const ClientWindow& window) { return window.className == NotificationDaemon::popUpClass; });
    };
    EXPECT_TRUE(XDesktop::waitUntil(notification, std::chrono::seconds(10))) << "no notification showed\n" << whatShows();
    // A burst of messages shows one pop-up after another in the service's one window: each is a new
    // pop-up to put under, not a program fighting to stay on top, which would be let be for a while.
    const auto notificationUnder = [&] {
        const auto windows = m_x->stacking();
        const auto popUp = std::find_if(windows.begin(), windows.end(), [](const ClientWindow& window) {
            return window.className == NotificationDaemon::popUpClass;
        });
        // The stacking runs from bottom to top, so the range before the pop-up holds what lies
        // under it. A wall of the program there that overlaps the pop-up means failure: panel,
        // pop-up, wall passes, while panel, wall, pop-up does not. A missing pop-up also fails, as
        // otherwise an empty desktop would pass.
        return popUp != windows.end() && std::none_of(windows.begin(), popUp, [&](const ClientWindow& window) {
            return window.pid == pid && window.geometry.intersects(popUp->geometry)
                && std::find(m_monitors.begin(), m_monitors.end(), window.geometry) != m_monitors.end();
        });
    };
    for (int message = 1; message <= 8; ++message) {
        // The old pop-up must be gone before the next message is sent. Otherwise the wait for the
        // new one could be satisfied by the one still showing.
        EXPECT_TRUE(notifications.closeAll());
        EXPECT_TRUE(XDesktop::waitUntil([&] { return !notification(); }, std::chrono::seconds(5)));
        EXPECT_TRUE(notifications.notify(QStringLiteral("Message %1").arg(message)));
        EXPECT_TRUE(XDesktop::waitUntil(notification, std::chrono::seconds(5))) << "message " << message << " did not show";
        EXPECT_TRUE(XDesktop::waitUntil(notificationUnder, std::chrono::milliseconds(1500)))
            << "message " << message << " of a burst stayed over the program's full-screen windows\n" << whatShows();
    }
    // A 300 by 80 rectangle around the centre of the second monitor, so it overlaps a wall there.
    const QRect tooltip(m_monitors[1].center() - QPoint(150, 40), QSize(300, 80));
    const std::uint32_t popUp = m_x->openPopUp(tooltip);
    EXPECT_TRUE(XDesktop::waitUntil([&] {
        const auto windows = m_x->stacking();
        return std::any_of(windows.begin(), windows.end(), [&](const ClientWindow& window) { return window.id == popUp; });
    })) << "the journey's pop-up did not show";
    // Only the stacking is compared here, as the picture may be changing. The check covers every
    // window of another process, so a notification still up counts as well.
    EXPECT_TRUE(nothingOfTheDesktopAbove(pid, Picture::moving)) << "a pop-up shows over the program's full-screen windows";
    keepGrab("pop-ups-under");
    return popUp;
}

void DesktopSession::expectTheSaverBack()
{
    // Only a definite false keeps this waiting. An empty value, from a server that reports no
    // power saving state, passes just as true does.
    EXPECT_TRUE(XDesktop::waitUntil([&] { return m_x->saverState().dpmsEnabled != std::optional(false); }))
        << "display power saving was not restored";
    EXPECT_TRUE(XDesktop::waitUntil([&] { return m_x->saverState().saverOn; })) << "the screen saver never came back";
    // The saver has shown that it works again, so its timeouts are cleared at once instead of
    // leaving it armed for the rest of the journey.
    m_x->setSaverTimeouts(0, 0);
}

std::vector<ClientWindow> DesktopSession::fullScreenWindows(std::uint32_t pid)
{
    std::vector<ClientWindow> found;
    for (const auto& window : m_x->windowsOf(pid)) {
        // Size and position must both match a monitor exactly. A maximised window that leaves room
        // for a panel is therefore not counted.
        if (std::find(m_monitors.begin(), m_monitors.end(), window.geometry) != m_monitors.end())
            found.push_back(window);
    }
    return found;
}

std::optional<ClientWindow> DesktopSession::ordinaryWindow(std::uint32_t pid)
{
    for (const auto& window : m_x->windowsOf(pid)) {
        const bool fullScreen = std::find(m_monitors.begin(), m_monitors.end(), window.geometry) != m_monitors.end();
        // The size limits pass over small helper windows: one 300 wide is left out, one 301 by 201
        // is taken. With several candidates the first one listed is returned.
        if (!fullScreen && window.geometry.width() > 300 && window.geometry.height() > 200)
            return window;
    }
    return std::nullopt;
}

bool DesktopSession::coversEveryMonitor(std::uint32_t pid)
{
    const auto windows = fullScreenWindows(pid);
    // Asks per monitor instead of counting windows, so two walls on one monitor cannot make up for
    // a bare one. Stacking plays no part: a covered wall still counts, unlike in
    // fullScreenOnTopEverywhere().
    return std::all_of(m_monitors.begin(), m_monitors.end(), [&](const QRect& monitor) {
        return std::any_of(windows.begin(), windows.end(), [&](const ClientWindow& window) { return window.geometry == monitor; });
    });
}

bool DesktopSession::fullScreenOnTopEverywhere(std::uint32_t pid)
{
    for (const QRect& monitor : m_monitors) {
        // A single look without waiting, so a caller that expects a change has to poll. Comparing
        // with this monitor's rectangle also rejects a window that spans several monitors.
        const auto top = m_x->topmostAt(monitor.center());
        if (!top || top->pid != pid || top->geometry != monitor)
            return false;
    }
    return true;
}

namespace {
// A pixel that belongs to none of the pictures the program shows: not near black, not the
// waiting screen's ground, not one of the photos' strong colours or their blend with black.
bool looksLikeTheDesktop(const QColor& colour)
{
    const bool waitingGround =
        std::abs(colour.red() - 20) < 8 && std::abs(colour.green() - 18) < 8 && std::abs(colour.blue() - 16) < 8;
    // A light grey panel pixel (200, 200, 200) has saturation 0 and value 200 and counts as
    // desktop. A photo's red (230, 20, 20) has saturation 233 and does not, nor does its half
    // blend with black (115, 10, 10), since darkening keeps the saturation.
    return colour.value() > 40 && colour.hsvSaturation() < 120 && !waitingGround;
}
} // namespace

::testing::AssertionResult DesktopSession::nothingOfTheDesktopAbove(std::uint32_t pid, Picture picture)
{
    std::string found;
    // Each pass starts with an empty text, so a failure reports only what was still wrong at the
    // last look and not what settled in the meantime.
    const auto check = [&] {
        found.clear();
        const auto windows = m_x->stacking();
        for (std::size_t index = 0; index < windows.size(); ++index) {
            const ClientWindow& wall = windows[index];
            if (wall.pid != pid || std::find(m_monitors.begin(), m_monitors.end(), wall.geometry) == m_monitors.end())
                continue;
            // Higher indexes are nearer the top, so only windows after the wall can cover it.
            // Those that do not overlap it are ignored, such as a panel on another monitor.
            for (std::size_t above = index + 1; above < windows.size(); ++above) {
                const ClientWindow& other = windows[above];
                if (other.pid != pid && other.geometry.intersects(wall.geometry))
                    found += other.className + " \"" + other.title + "\" is stacked above the program's window at " +
                             std::to_string(wall.geometry.x()) + "\n";
            }
        }
        if (picture == Picture::moving)
            return found.empty();
        // Only the monitors the program covers: a panel beside a wall on the main screen alone shows.
        const auto walls = fullScreenWindows(pid);
        for (const QRect& part : m_desktopParts) {
            // A part is sampled only when one wall contains it whole; elsewhere the desktop may
            // rightly show.
            if (std::none_of(walls.begin(), walls.end(), [&](const ClientWindow& wall) { return wall.geometry.contains(part); }))
                continue;
            const QImage shown = m_x->grab(part);
            int desktop = 0;
            for (int y = 0; y < shown.height(); y += 2) {
                for (int x = 0; x < shown.width(); x += 2)
                    desktop += looksLikeTheDesktop(shown.pixelColor(x, y)) ? 1 : 0;
            }
            // Matches the loops, which take every second pixel from 0 and so round odd sizes up. A
            // 1920 by 27 panel gives 960 * 14 = 13440 samples; 134 desktop-like ones are tolerated
            // and 135 fail, as the limit is one per cent.
            const int sampled = ((shown.width() + 1) / 2) * ((shown.height() + 1) / 2);
            if (desktop * 100 > sampled)
                found += std::to_string(desktop) + " of " + std::to_string(sampled) + " pixels where a panel was at " +
                         std::to_string(part.x()) + "," + std::to_string(part.y()) + " " + std::to_string(part.width()) +
                         "x" + std::to_string(part.height()) + " look like the desktop\n";
        }
        return found.empty();
    };
    if (XDesktop::waitUntil(check, std::chrono::seconds(10)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << found << whatShows();
}

void DesktopSession::altTab()
{
    // Without a window manager nothing answers Alt+Tab.
    const auto hold = m_desktopName == "none" ? std::chrono::milliseconds(0) : std::chrono::milliseconds(2000);
    m_x->holdAndTap(keys::alt, keys::tab, hold);
}

::testing::AssertionResult DesktopSession::oneTaskOf(std::uint32_t pid)
{
    // Both lists live outside the check so that the failure message can give the counts of its
    // last pass. With three walls marked to skip the taskbar and one control window, four are
    // listed and one is a task. No task at all fails just as two do.
    std::vector<std::uint32_t> listed;
    std::vector<std::uint32_t> tasks;
    const auto check = [&] {
        listed.clear();
        tasks.clear();
        for (const std::uint32_t window : m_x->managedWindows()) {
            if (m_x->pidOf(window) != pid)
                continue;
            listed.push_back(window);
            if (!m_x->hasState(window, "_NET_WM_STATE_SKIP_TASKBAR"))
                tasks.push_back(window);
        }
        // Without a window manager nothing is listed and there is no taskbar.
        return m_desktopName == "none" ? listed.empty() : tasks.size() == 1;
    };
    if (XDesktop::waitUntil(check, std::chrono::seconds(10)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << tasks.size() << " of the program's " << listed.size()
                                         << " listed windows are offered to taskbars\n"
                                         << whatShows();
}

std::string DesktopSession::whatShows()
{
    const auto describe = [](const ClientWindow& window) {
        return window.className + " \"" + window.title + "\" pid " + std::to_string(window.pid) + " at "
               + std::to_string(window.geometry.x()) + "," + std::to_string(window.geometry.y()) + " "
               + std::to_string(window.geometry.width()) + "x" + std::to_string(window.geometry.height());
    };
    std::string text;
    for (std::size_t index = 0; index < m_monitors.size(); ++index) {
        // Samples only the monitor's centre, the same point fullScreenOnTopEverywhere() asks
        // about, so the text explains that check's answer.
        const auto top = m_x->topmostAt(m_monitors[index].center());
        text += "monitor " + std::to_string(index + 1) + ": " + (top ? describe(*top) : std::string("nothing")) + "\n";
    }
    const auto focus = m_x->focused();
    text += "the keyboard: " + (focus ? describe(*focus) : std::string("on no window")) + "\n";
    text += "stacking, bottom to top:\n";
    for (const auto& window : m_x->stacking())
        text += "  " + describe(window) + "\n";
    return text;
}

QImage DesktopSession::keepGrab(const std::string& step)
{
    // An empty rectangle united with a monitor gives that monitor, so the loop ends with the box
    // around all of them.
    QRect everything;
    for (const QRect& monitor : m_monitors)
        everything = everything.united(monitor);
    const QImage picture = m_x->grab(everything);
    // There is test information only while a test runs, so this must be called from within a
    // journey. The test name and step form the file name, and repeating a step overwrites its
    // earlier picture.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString folder = QStringLiteral(ORVELLA_TEST_OUTPUT "/") + QString::fromStdString(m_desktopName);
    QDir().mkpath(folder);
    // Only the saved copy is reduced, to a quarter of each side: 5760 by 1080 becomes 1440 by 270.
    // Callers get the full-size grab, so pixel checks on it are not blurred by the scaling.
    picture.scaled(everything.size() / 4, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .save(folder + QStringLiteral("/") + QString::fromUtf8(test->name()) + QStringLiteral("-") +
              QString::fromStdString(step) + QStringLiteral(".png"));
    return picture;
}

bool DesktopSession::pointerHiddenAtRest(std::chrono::milliseconds limit)
{
    return XDesktop::waitUntil([&] { return !m_x->pointerVisible(); }, limit);
}

bool showsPhoto(const QImage& picture)
{
    int strong = 0;
    for (int y = 0; y < picture.height(); y += 8) {
        for (int x = 0; x < picture.width(); x += 8) {
            const QColor colour = picture.pixelColor(x, y);
            if (colour.hsvSaturation() > 150 && colour.value() > 150)
                ++strong;
        }
    }
    // One strong sample is enough, so a photo that fills only part of the picture is still found.
    // Samples lie 8 pixels apart, and a smaller patch can fall between them. An empty picture
    // answers false.
    return strong > 0;
}

bool showsWaitingGround(const QImage& picture)
{
    int ground = 0;
    int total = 0;
    for (int y = 0; y < picture.height(); y += 8) {
        for (int x = 0; x < picture.width(); x += 8) {
            const QColor colour = picture.pixelColor(x, y);
            ++total;
            if (std::abs(colour.red() - 20) < 6 && std::abs(colour.green() - 18) < 6 && std::abs(colour.blue() - 16) < 6)
                ++ground;
        }
    }
    // More than half of the samples must lie within 5 of the ground colour in each channel, which
    // leaves room for text or a logo. An 800 by 600 picture gives 100 * 75 = 7500 samples and
    // needs at least 3751. An empty picture answers false.
    return total > 0 && ground * 2 > total;
}

} // namespace desktop_testing
