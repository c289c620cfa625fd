// How long another program's pop-up stays over a full-screen wall, the two ways a program can keep
// it off: putting it back under the wall as it comes (what the programs do) or asking the
// notification service to hold its pop-ups (which only some services offer; dunst's is timed here).
//
//   PopUpGuardBenchmark [rounds]
//
// Its own Xvfb (one 1920×1080 monitor, from $BENCH_FIRST_DISPLAY or :150), no window manager. Run
// under `taskset` to give it cores; the figures say which it had and the load beside them.

#include "BenchmarkSupport.h"
#include "support/XServerForBench.h"

#include "Platform/X11PopUpGuard.h"

#include <QApplication>
#include <QFile>
#include <QMetaObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A second client of the server, as another program is: it opens pop-ups, finds other programs'
// windows coming up and reads the stacking back from the server.
class Prober {
public:
    Prober(const std::string& display, xcb_window_t wall)
        : m_x(xcb_connect(display.c_str(), nullptr))
        , m_wall(wall)
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_x, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_x);
    }
    ~Prober() { xcb_disconnect(m_x); }
    Prober(const Prober&) = delete;
    Prober& operator=(const Prober&) = delete;

    enum class Place { over, under, gone };
    Place placeOf(xcb_window_t window) const
    {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(m_x, xcb_query_tree(m_x, m_root), nullptr), &std::free);
        if (!tree)
            return Place::gone;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        int wallAt = -1;
        int windowAt = -1;
        for (int index = 0; index < xcb_query_tree_children_length(tree.get()); ++index) {
            if (children[index] == m_wall)
                wallAt = index;
            if (children[index] == window)
                windowAt = index;
        }
        if (windowAt < 0 || wallAt < 0)
            return Place::gone;
        return windowAt < wallAt ? Place::under : Place::over;
    }

    // Milliseconds from `since` until the window is under the wall: nothing when it went first or
    // stayed over for two seconds, which `stayedOver` then counts.
    std::optional<double> timeUntilUnder(xcb_window_t window, Clock::time_point since, int* stayedOver = nullptr)
    {
        while (millisecondsSince(since) < 2000) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_x))
                std::free(event);
            const Place place = placeOf(window);
            if (place == Place::under)
                return millisecondsSince(since);
            if (place == Place::gone)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (stayedOver)
            ++*stayedOver;
        return std::nullopt;
    }

    xcb_window_t openPopUp()
    {
        const xcb_window_t window = xcb_generate_id(m_x);
        const std::uint32_t values[] = {0x404040u, 1u};
        xcb_create_window(m_x, XCB_COPY_FROM_PARENT, window, m_root, 1480, 60, 400, 90, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        return window;
    }
    void map(xcb_window_t window)
    {
        xcb_map_window(m_x, window);
        xcb_flush(m_x);
    }
    void raise(xcb_window_t window)
    {
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(m_x, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_flush(m_x);
    }
    void destroy(xcb_window_t window)
    {
        xcb_destroy_window(m_x, window);
        xcb_flush(m_x);
    }

    // The next window other than the wall that comes up, and when this client heard of it
    // (a little after the server mapped it); nothing within `during`.
    std::optional<std::pair<xcb_window_t, Clock::time_point>> nextMapped(std::chrono::milliseconds during)
    {
        const Clock::time_point until = Clock::now() + during;
        while (Clock::now() < until) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_x)) {
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
                const xcb_window_t window = mapped ? reinterpret_cast<xcb_map_notify_event_t*>(event)->window : 0;
                std::free(event);
                if (mapped && window != m_wall)
                    return std::make_pair(window, Clock::now());
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return std::nullopt;
    }

private:
    xcb_connection_t* m_x;
    xcb_window_t m_root = 0;
    xcb_window_t m_wall;
};

void report(const char* what, const std::vector<double>& times, int stayedOver)
{
    std::printf("%-52s ms over the wall: %s (%zu times; over it for 2 s: %d)\n", what,
                bench_support::spread(times).c_str(), times.size(), stayedOver);
}

// Rows of the guard's own: a pop-up opened over the wall, and one that raises itself again as soon
// as it was put under (the guard answers that a few times a second at most).
void timeTheGuard(Prober& prober, int rounds)
{
    std::vector<double> opened;
    int stayedOver = 0;
    for (int round = 0; round < rounds; ++round) {
        const xcb_window_t popUp = prober.openPopUp();
        const Clock::time_point mapped = Clock::now();
        prober.map(popUp);
        if (const auto time = prober.timeUntilUnder(popUp, mapped, &stayedOver))
            opened.push_back(*time);
        prober.destroy(popUp);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    report("a pop-up opened over it", opened, stayedOver);

    std::vector<double> raisedAgain;
    stayedOver = 0;
    const xcb_window_t popUp = prober.openPopUp();
    prober.map(popUp);
    prober.timeUntilUnder(popUp, Clock::now());
    for (int round = 0; round < rounds / 4; ++round) {
        const Clock::time_point raised = Clock::now();
        prober.raise(popUp);
        if (const auto time = prober.timeUntilUnder(popUp, raised, &stayedOver))
            raisedAgain.push_back(*time);
    }
    prober.destroy(popUp);
    report("a pop-up raising itself again at once, each time", raisedAgain, stayedOver);
}

// dunst on a bus of its own, with its pop-ups kept until closed; nothing when dunst is not here.
class Dunst {
public:
    Dunst(const std::string& display)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dunst")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return;
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted() || !m_bus.waitForReadyRead(10000))
            return;
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        QFile config(m_folder.filePath(QStringLiteral("dunstrc")));
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write("[global]\n    monitor = 0\n    origin = top-right\n    offset = 40x60\n    width = 400\n"
                     "[urgency_normal]\n    timeout = 0\n");
        config.close();
        QProcessEnvironment environment = onBus();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
        m_daemon.setProcessEnvironment(environment);
        m_daemon.start(QStringLiteral("dunst"), {QStringLiteral("-conf"), config.fileName()});
        m_daemon.waitForStarted();
    }
    ~Dunst()
    {
        for (QProcess* process : {&m_daemon, &m_bus}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000))
                    process->kill();
                process->waitForFinished(5000);
            }
        }
    }
    Dunst(const Dunst&) = delete;
    Dunst& operator=(const Dunst&) = delete;

    bool isRunning() const { return m_daemon.state() == QProcess::Running; }
    bool run(const QString& program, const QStringList& arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(onBus());
        process.start(program, arguments);
        return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

private:
    QProcessEnvironment onBus() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        return environment;
    }

    QTemporaryDir m_folder;
    QProcess m_bus;
    QProcess m_daemon;
    QString m_address;
};

// A real notification service's pop-up, put back by the guard; and the same service asked to hold
// its pop-ups for the show, as the other way would.
void timeDunst(Prober& prober, const std::string& display, int rounds)
{
    Dunst dunst(display);
    if (!dunst.isRunning()) {
        std::printf("dunst is not here: its rows are left out\n");
        return;
    }
    // The service takes its name on the bus a moment after it starts.
    for (int attempt = 0; attempt < 100 && !dunst.run(QStringLiteral("dunstctl"), {QStringLiteral("is-paused")});
         ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    std::vector<double> shown;
    int stayedOver = 0;
    for (int round = 0; round < rounds; ++round) {
        dunst.run(QStringLiteral("notify-send"), {QStringLiteral("Message %1").arg(round)});
        const auto mapped = prober.nextMapped(std::chrono::seconds(2));
        if (!mapped)
            continue;
        if (const auto time = prober.timeUntilUnder(mapped->first, mapped->second, &stayedOver))
            shown.push_back(*time);
        dunst.run(QStringLiteral("dunstctl"), {QStringLiteral("close-all")});
        prober.nextMapped(std::chrono::milliseconds(100));
    }
    report("dunst's pop-up, from when it was seen mapped", shown, stayedOver);

    int shownWhileHeld = 0;
    dunst.run(QStringLiteral("dunstctl"), {QStringLiteral("set-paused"), QStringLiteral("true")});
    for (int round = 0; round < rounds / 4; ++round) {
        dunst.run(QStringLiteral("notify-send"), {QStringLiteral("Held %1").arg(round)});
        if (prober.nextMapped(std::chrono::milliseconds(500)))
            ++shownWhileHeld;
    }
    const Clock::time_point released = Clock::now();
    dunst.run(QStringLiteral("dunstctl"), {QStringLiteral("set-paused"), QStringLiteral("false")});
    const auto afterRelease = prober.nextMapped(std::chrono::seconds(2));
    std::printf("%-52s %d of %d pop-ups shown while held; the held ones came %s after the release\n",
                "dunst asked to hold its pop-ups (dunstctl set-paused)", shownWhileHeld, rounds / 4,
                afterRelease ? (std::to_string(int(millisecondsSince(released))) + " ms").c_str() : "never");
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(8, std::atoi(argv[1])) : 200;
    bench::XServerForBench server({QSize(1920, 1080)});
    if (!server.isRunning()) {
        std::fprintf(stderr, "no X server could be started\n");
        return 1;
    }
    qputenv("DISPLAY", QByteArray::fromStdString(server.display()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);

    QWidget wall;
    wall.setStyleSheet(QStringLiteral("background: black"));
    wall.setGeometry(server.monitors().front());
    wall.showFullScreen();
    platform::X11PopUpGuard guard([&] { return std::vector<QWidget*>{&wall}; });
    guard.watch();

    bench_support::printConditions();
    std::atomic<bool> done = false;
    std::thread probing([&] {
        Prober prober(server.display(), static_cast<xcb_window_t>(wall.winId()));
        timeTheGuard(prober, rounds);
        timeDunst(prober, server.display(), rounds / 4);
        done = true;
        QMetaObject::invokeMethod(&application, &QApplication::quit, Qt::QueuedConnection);
    });
    application.exec();
    probing.join();
    std::printf("put back by the guard: %llu\n", static_cast<unsigned long long>(guard.restacked()));
    return done ? 0 : 1;
}
