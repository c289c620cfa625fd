// The built stand-in on an X server of the test's own: it covers every monitor above all else,
// so it must not run on the display that the suite's other tests read back.
#include "Player/HoldingPicture.h"
#include "Player/Views/HoldingPictures.h"

#include "support/SwayCompositor.h"
#include "support/TestSupport.h"
#include "support/WaylandKeyboard.h"

#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <linux/input-event-codes.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace player;
using testing_support::TempDir;
using testing_support::waitUntil;
namespace fs = std::filesystem;

namespace {
const fs::path standInProgram = fs::path(TAVREL_PAYLOAD_PARENT) / "Tavrel" / "bin" / "stand-in";

template<typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
template<typename T>
Reply<T> own(T* reply)
{
    return Reply<T>(reply, &std::free);
}

// An X server of the test's own, found by the number it reports.
class OwnXServer {
public:
    // Xvfb with one screen of this size.
    explicit OwnXServer(const QString& size)
        : OwnXServer(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", size + "x24", "-nolisten", "tcp"})
    {
    }
    OwnXServer(const QString& program, const QStringList& arguments)
    {
        m_process.start(program, arguments);
        if (!m_process.waitForStarted(10000))
            return;
        waitUntil([&] {
            m_process.waitForReadyRead(100);
            m_output += m_process.readAllStandardOutput();
            return m_output.contains('\n') || m_process.state() != QProcess::Running;
        });
        bool read = false;
        m_number = m_output.trimmed().toInt(&read);
        if (!read)
            return;
        m_connection = xcb_connect((":" + std::to_string(m_number)).c_str(), nullptr);
    }
    ~OwnXServer()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    bool running() const { return m_connection && !xcb_connection_has_error(m_connection); }
    int number() const { return m_number; }
    xcb_connection_t* connection() const { return m_connection; }
    const xcb_screen_t* screen() const { return xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data; }

    // The screen's pixels in one area, as the server shows them.
    QImage grab(QRect area) const
    {
        auto image = own(xcb_get_image_reply(
            m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen()->root, static_cast<std::int16_t>(area.x()),
                          static_cast<std::int16_t>(area.y()), static_cast<std::uint16_t>(area.width()),
                          static_cast<std::uint16_t>(area.height()), ~0u),
            nullptr));
        if (!image)
            return {};
        QImage shown = QImage(xcb_get_image_data(image.get()), area.width(), area.height(), area.width() * 4,
                              QImage::Format_RGB32)
                           .copy();
        // The pad byte is the server's.
        for (int y = 0; y < shown.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(shown.scanLine(y));
            for (int x = 0; x < shown.width(); ++x)
                row[x] |= 0xff000000u;
        }
        return shown;
    }

    // The areas of the mapped windows above the root that the window manager was told to leave.
    std::vector<QRect> covers() const
    {
        std::vector<QRect> found;
        auto tree = own(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, screen()->root), nullptr));
        if (!tree)
            return found;
        const auto* children = xcb_query_tree_children(tree.get());
        for (int index = 0; index < xcb_query_tree_children_length(tree.get()); ++index) {
            auto attributes = own(xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, children[index]), nullptr));
            auto geometry =
                own(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, children[index]), nullptr));
            if (attributes && geometry && attributes->override_redirect
                && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                found.emplace_back(geometry->x, geometry->y, geometry->width, geometry->height);
        }
        return found;
    }

private:
    QProcess m_process;
    QByteArray m_output;
    int m_number = -1;
    xcb_connection_t* m_connection = nullptr;
};

// A display in front of another that resets the first connection made to it as it is set up,
// as a loaded X server now and then does, and passes every later one through.
class ResettingDisplay {
public:
    explicit ResettingDisplay(int behind) : m_behind(behind)
    {
        for (m_number = 600 + ::getpid() % 300; m_number < 1000; ++m_number) {
            m_listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const auto address = addressOf(m_number);
            if (::bind(m_listening, reinterpret_cast<const sockaddr*>(&address.first), address.second) == 0
                && ::listen(m_listening, 8) == 0)
                break;
            ::close(m_listening);
            m_listening = -1;
        }
        if (m_listening >= 0)
            m_thread = std::thread([this] { serve(); });
    }
    ~ResettingDisplay()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listening >= 0)
            ::close(m_listening);
    }
    int number() const { return m_number; }
    int resets() const { return m_resets; }

private:
    // The X server's own abstract socket name, which clients try first.
    static std::pair<sockaddr_un, socklen_t> addressOf(int number)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        return {address, static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())};
    }

    void serve()
    {
        std::vector<std::pair<int, int>> passed;
        while (!m_stop) {
            std::vector<pollfd> waits{{m_listening, POLLIN, 0}};
            for (const auto& [client, server] : passed) {
                waits.push_back({client, POLLIN, 0});
                waits.push_back({server, POLLIN, 0});
            }
            if (::poll(waits.data(), waits.size(), 50) <= 0)
                continue;
            if (waits[0].revents & POLLIN) {
                const int client = ::accept4(m_listening, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0 && m_resets == 0) {
                    // Read what the client sent, then close with data unread: a reset.
                    char setup[16];
                    pollfd sent{client, POLLIN, 0};
                    ::poll(&sent, 1, 5000);
                    [[maybe_unused]] const auto got = ::read(client, setup, 1);
                    const linger abort{1, 0};
                    ::setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
                    ::close(client);
                    ++m_resets;
                } else if (client >= 0) {
                    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                    const auto address = addressOf(m_behind);
                    if (::connect(server, reinterpret_cast<const sockaddr*>(&address.first), address.second) == 0) {
                        passed.emplace_back(client, server);
                    } else {
                        ::close(server);
                        ::close(client);
                    }
                }
            }
            // A connection accepted just now was not polled yet.
            const std::size_t polled = (waits.size() - 1) / 2;
            for (std::size_t index = 0; index < polled; ++index) {
                const auto& from = waits[1 + 2 * index];
                const auto& to = waits[2 + 2 * index];
                bool open = true;
                for (const auto& [in, out] : {std::pair{from, passed[index].second}, std::pair{to, passed[index].first}}) {
                    if (!(in.revents & (POLLIN | POLLHUP | POLLERR)))
                        continue;
                    char bytes[65536];
                    const auto got = ::read(in.fd, bytes, sizeof bytes);
                    open = open && got > 0 && ::send(out, bytes, static_cast<std::size_t>(got), MSG_NOSIGNAL) == got;
                }
                if (!open) {
                    ::close(passed[index].first);
                    ::close(passed[index].second);
                    passed[index] = {-1, -1};
                }
            }
            std::erase(passed, std::pair{-1, -1});
        }
        for (const auto& [client, server] : passed) {
            ::close(client);
            ::close(server);
        }
    }

    int m_behind;
    int m_number = 0;
    int m_listening = -1;
    std::atomic<int> m_resets{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The stand-in as its launcher runs it: the run folder, and a file of the stick that does not read.
class StandIn {
public:
    StandIn(const fs::path& runFolder, int display)
    {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QString::fromStdString(standInProgram.string()),
                        {QString::fromStdString(runFolder.string()),
                         QString::fromStdString((runFolder / "pulled-stick" / "Tavrel").string())});
        m_process.waitForStarted(10000);
    }
    ~StandIn()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
};

// The area of a screen the holding screen draws on, and what it shows there.
struct Shown {
    QRect area;
    QImage pixels;
};
Shown wordsOf(const QImage& whole)
{
    // The words and the rule, where the picture differs from the ground.
    QRect area;
    for (int y = 0; y < whole.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(whole.constScanLine(y));
        for (int x = 0; x < whole.width(); ++x) {
            if ((row[x] & 0xffffffu) != HoldingPicture::ground)
                area |= QRect(x, y, 1, 1);
        }
    }
    return {area, whole.copy(area)};
}
} // namespace

// A launcher asked to end as it started the stand-in may have sent its word before the stand-in
// could take it, and would then wait for it for ever: the mark it leaves first ends it at once,
// as the watcher beside the player and as the cover of a pulled stick alike.
TEST(StandIn, AStandInStartedAfterTheLauncherWasAskedToEndEndsAtOnce)
{
    for (const bool watcher : {true, false}) {
        SCOPED_TRACE(watcher ? "watcher" : "cover");
        TempDir run;
        testing_support::writeFile(run / "ending", "");
        const QString folder = QString::fromStdString(run.path().string());
        QProcess standIn;
        standIn.start(QString::fromStdString(standInProgram.string()),
                      watcher ? QStringList{QStringLiteral("--watch"), folder}
                              : QStringList{folder, QString::fromStdString((run / "pulled-stick" / "Tavrel").string())});
        ASSERT_TRUE(standIn.waitForStarted(10000));
        const bool ended = standIn.waitForFinished(3000);
        if (!ended) {
            standIn.kill();
            standIn.waitForFinished(5000);
        }
        ASSERT_TRUE(ended) << "still running";
        EXPECT_EQ(standIn.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(standIn.exitCode(), 0) << "not an end on Escape";
    }
}

// A connection the X server resets as it is set up leaves no screen bare: the stand-in asks
// again, covers the screen and shows the player's words on it.
TEST(StandIn, ADisplayThatResetsItsFirstConnectionIsAskedAgainAndCovered)
{
    OwnXServer server(QStringLiteral("1920x1080"));
    ASSERT_TRUE(server.running()) << "Xvfb is needed for this test";
    TempDir run;
    ASSERT_FALSE(HoldingPictures::leave(run.path(), {{1920, 1080}}, std::nullopt, {}));
    const Shown words = wordsOf(HoldingPictures::read(run.path(), {1920, 1080}));
    ASSERT_FALSE(words.area.isEmpty());

    ResettingDisplay resetting(server.number());
    ASSERT_GT(resetting.number(), 0);
    StandIn standIn(run.path(), resetting.number());
    EXPECT_TRUE(waitUntil([&] { return server.covers() == std::vector<QRect>{{0, 0, 1920, 1080}} || !standIn.running(); }))
        << "the screen is not covered";
    EXPECT_TRUE(waitUntil([&] { return server.grab(words.area) == words.pixels; })) << "the words do not show";
    EXPECT_EQ(resetting.resets(), 1);
    EXPECT_TRUE(standIn.running());
}

namespace {
// Xorg's dummy driver with three outputs, which RandR switches on and off and sets to any size
// as a person plugging monitors in does; none is on until told.
class MonitorsServer {
public:
    MonitorsServer()
    {
        testing_support::writeFile(m_folder.path() / "xorg.conf", R"(
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 262144
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 7040 2160
    EndSubSection
EndSection
)");
        fs::create_directories(m_folder.path() / "conf.d");
        const auto path = [&](const char* name) { return QString::fromStdString((m_folder.path() / name).string()); };
        m_server = std::make_unique<OwnXServer>(
            QStringLiteral("Xorg"), QStringList{"-displayfd", "1", "-config", path("xorg.conf"), "-configdir",
                                                path("conf.d"), "-logfile", path("xorg.log"), "-noreset", "-nolisten",
                                                "tcp", "-novtswitch", "-sharevts"});
        m_ready = m_server->running();
        const std::tuple<const char*, const char*, const char*> modes[] = {
            {"DUMMY0", "1920x1080", "148.50 1920 2008 2052 2200 1080 1084 1089 1125"},
            {"DUMMY1", "1280x1024", "108.00 1280 1328 1440 1688 1024 1025 1028 1066"},
            {"DUMMY0", "3840x2160", "594.00 3840 4016 4104 4400 2160 2168 2178 2250"}};
        for (const auto& [output, name, timings] : modes) {
            QStringList line{"--newmode", QString(name) + "-test"};
            line += QString(timings).split(' ');
            line += QStringList{"+hsync", "+vsync"};
            m_ready = m_ready && xrandr(line) && xrandr({"--addmode", output, QString(name) + "-test"});
        }
    }
    bool ready() const { return m_ready; }
    const OwnXServer& server() const { return *m_server; }

    // Sets the screen's size and the outputs; each output "WxH+X+Y" or "off".
    bool arrange(const QString& screen, const QString& first, const QString& second)
    {
        QStringList arguments{"--fb", screen};
        for (const auto& [output, place] : {std::pair{"DUMMY0", first}, std::pair{"DUMMY1", second}}) {
            arguments += {"--output", output};
            if (place == "off") {
                arguments += "--off";
            } else {
                const auto plus = place.indexOf('+');
                arguments += {"--mode", place.left(plus) + "-test", "--pos", place.mid(plus + 1).replace('+', 'x')};
            }
        }
        return xrandr(arguments);
    }

private:
    bool xrandr(const QStringList& arguments) const
    {
        QProcess process;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(m_server->number()));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("xrandr"), arguments);
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    TempDir m_folder;
    std::unique_ptr<OwnXServer> m_server;
    bool m_ready = false;
};

std::vector<QRect> sorted(std::vector<QRect> areas)
{
    std::sort(areas.begin(), areas.end(),
              [](const QRect& a, const QRect& b) { return std::pair(a.x(), a.y()) < std::pair(b.x(), b.y()); });
    return areas;
}
} // namespace

// Monitors plugged in, changed and taken away while the stand-in shows: every monitor stays
// covered, and each shows the holding screen as the player would draw it at that size, though
// the player only left a picture for the one monitor it had.
TEST(StandIn, EveryMonitorStaysCoveredWithTheHoldingScreenAsMonitorsChange)
{
    MonitorsServer monitors;
    ASSERT_TRUE(monitors.ready()) << "Xorg's dummy driver and xrandr are needed for this test";
    const auto& server = monitors.server();
    ASSERT_TRUE(monitors.arrange("1920x1080", "1920x1080+0+0", "off"));
    TempDir run;
    ASSERT_FALSE(HoldingPictures::leave(run.path(), {{1920, 1080}}, std::nullopt, {}));
    StandIn standIn(run.path(), server.number());

    struct Step {
        const char* what;
        QString screen;
        QString first;
        QString second;
        std::vector<QRect> monitors;
    };
    const Step steps[] = {
        {"the player's monitor", "1920x1080", "1920x1080+0+0", "off", {{0, 0, 1920, 1080}}},
        {"a second monitor plugged in", "3200x1080", "1920x1080+0+0", "1280x1024+1920+0",
         {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}},
        {"the first set to 4K", "5120x2160", "3840x2160+0+0", "1280x1024+3840+0",
         {{0, 0, 3840, 2160}, {3840, 0, 1280, 1024}}},
        {"the second taken away", "3840x2160", "3840x2160+0+0", "off", {{0, 0, 3840, 2160}}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(monitors.arrange(step.screen, step.first, step.second));
        EXPECT_TRUE(waitUntil([&] { return sorted(server.covers()) == step.monitors || !standIn.running(); }))
            << "the monitors are not each covered";
        for (const auto& monitor : step.monitors) {
            SCOPED_TRACE(monitor.width());
            const Shown words = wordsOf(HoldingPictures::draw(monitor.size(), std::nullopt, {}));
            EXPECT_TRUE(waitUntil([&] { return server.grab(words.area.translated(monitor.topLeft())) == words.pixels; }))
                << "the holding screen's words do not show as the player draws them";
        }
    }
    EXPECT_TRUE(standIn.running());
}

namespace {
// What one output of the compositor shows, as its screen copy gives it.
QImage outputShows(const testing_support::SwayCompositor& compositor, const QString& output)
{
    QProcess grim;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), compositor.socket());
    grim.setProcessEnvironment(environment);
    grim.start(QStringLiteral("grim"), {"-o", output, "-t", "png", "-"});
    if (!grim.waitForFinished(30000) || grim.exitCode() != 0)
        return {};
    return QImage::fromData(grim.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
}
} // namespace

// A Wayland desktop with Xwayland, as desktops running Wayland have it, names it to its programs
// in DISPLAY: the stand-in covers every output through it with the words the player
// would show there, and Escape pressed at the desk reaches it.
TEST(StandIn, OnWaylandWithXwaylandItCoversEveryOutputAndEscapeReachesIt)
{
    testing_support::SwayCompositor compositor(true);
    ASSERT_TRUE(compositor.isUp()) << compositor.log();
    const QString display = compositor.xDisplay();
    ASSERT_FALSE(display.isEmpty()) << "Xwayland is needed for this test\n" << compositor.log();
    const std::pair<const char*, QSize> outputs[] = {
        {"HEADLESS-1", {1920, 1080}}, {"HEADLESS-2", {1280, 1024}}, {"HEADLESS-3", {3840, 2160}}};
    TempDir run;
    ASSERT_FALSE(HoldingPictures::leave(run.path(), {outputs[0].second, outputs[1].second, outputs[2].second},
                                        std::nullopt, {}));

    // A keyboard at the desk, plugged in before the player's stick was pulled.
    const QByteArray session = qgetenv("WAYLAND_DISPLAY");
    qputenv("WAYLAND_DISPLAY", compositor.socket().toUtf8());
    testing_support::WaylandKeyboard keyboard;
    if (session.isEmpty())
        qunsetenv("WAYLAND_DISPLAY");
    else
        qputenv("WAYLAND_DISPLAY", session);
    ASSERT_TRUE(keyboard.isPlugged());

    // Its launcher, as the desktop's user (Xwayland lets no other in): the stand-in tells it of
    // Escape with SIGTERM.
    QProcess launcher;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    launcher.setProcessEnvironment(environment);
    QStringList command{"sh", "-c", "trap 'echo escaped' TERM; \"$0\" \"$@\" & wait $!; wait $!",
                        QString::fromStdString(standInProgram.string()), QString::fromStdString(run.path().string()),
                        QString::fromStdString((run.path() / "pulled-stick" / "Tavrel").string())};
    if (::getuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_TRUE(nobody);
        for (const auto& entry : fs::recursive_directory_iterator(run.path()))
            ASSERT_EQ(::chown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        ASSERT_EQ(::chown(run.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        command = QStringList{QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                              QStringLiteral("--regid=%1").arg(nobody->pw_gid), "--clear-groups"}
            + command;
        command.prepend(QStringLiteral("setpriv"));
    }
    launcher.start(command.takeFirst(), command);
    ASSERT_TRUE(launcher.waitForStarted(10000));
    for (const auto& [output, size] : outputs) {
        SCOPED_TRACE(output);
        const Shown words = wordsOf(HoldingPictures::draw(size, std::nullopt, {}));
        EXPECT_TRUE(waitUntil([&, name = QString::fromLatin1(output)] {
            const QImage shown = outputShows(compositor, name);
            return shown.size() == size && shown.copy(words.area) == words.pixels;
        })) << "the output does not show the holding screen";
    }

    keyboard.tap(KEY_ESC);
    EXPECT_TRUE(launcher.waitForFinished(30000)) << "Escape did not end the stand-in";
    EXPECT_EQ(launcher.readAllStandardOutput().trimmed(), "escaped");
}
