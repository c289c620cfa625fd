// Plays a bundle of 12-megapixel photos with the player's own show (its delegate, windows and
// walls, in this process) on an X server of its own with three monitors (1920x1080, 1280x1024 and
// 3840x2160) and chooses each style with its key in every direction, round after round: Classic,
// Photo Wall, Memory Table, Classic, Memory Table, Photo Wall and Classic again. A timer on the
// main thread that is due every millisecond finds the longest the main thread went without
// turning its loop (a block: the watcher beside the player covers the screens once the loop has
// not turned for half a second): over the seconds after each key, and over the seconds before it,
// the style at rest. Prints median, 99th percentile and worst per direction over the rounds, with
// the cores and load. A family's busy computer: two cores that something else keeps busy, e.g.
//
//   taskset -c 6,7 sh -c 'while :; do :; done' &   (once per core)
//   taskset -c 6,7 StyleChangeBenchmark [rounds]   (default 10)

#include "Player/Views/PlayerAppDelegate.h"
#include "BenchmarkSupport.h"
#include "support/XServerForBench.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
constexpr auto afterKey = std::chrono::seconds(4);
constexpr auto atRest = std::chrono::seconds(2);

struct Direction {
    player::PlayerStyle to;
    Qt::Key key;
    std::uint32_t scanCode;
};
const std::array<Direction, 6> cycle{{
    {player::PlayerStyle::photoWall, Qt::Key_1, 10},
    {player::PlayerStyle::memoryTable, Qt::Key_2, 11},
    {player::PlayerStyle::classic, Qt::Key_3, 12},
    {player::PlayerStyle::memoryTable, Qt::Key_2, 11},
    {player::PlayerStyle::photoWall, Qt::Key_1, 10},
    {player::PlayerStyle::classic, Qt::Key_3, 12},
}};

// The moments the main thread's loop turned, as a timer due every millisecond saw them.
class LoopTurns {
public:
    LoopTurns()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { m_turns.push_back(Clock::now()); });
        m_ticker.start();
    }
    // The longest the loop did not turn between the two moments, in milliseconds, the timer's own
    // period left out.
    double longestBlock(Clock::time_point from, Clock::time_point to) const
    {
        double longest = 0;
        Clock::time_point last = from;
        for (const auto turn : m_turns) {
            if (turn <= from)
                continue;
            const auto until = std::min(turn, to);
            longest = std::max(longest, std::chrono::duration<double, std::milli>(until - last).count() - 1);
            last = turn;
            if (turn >= to)
                break;
        }
        return longest;
    }

private:
    QTimer m_ticker;
    std::vector<Clock::time_point> m_turns;
};

void spin(std::chrono::milliseconds during)
{
    QEventLoop loop;
    QTimer::singleShot(during, &loop, &QEventLoop::quit);
    loop.exec();
}

std::string withUnit(const std::vector<double>& blocks) { return bench_support::spread(blocks, "%.0f") + " ms"; }
} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bench::XServerForBench server({{1920, 1080}, {1280, 1024}, {3840, 2160}});
    if (!server.isRunning()) {
        std::fprintf(stderr, "no X server could be started (Xvfb and xrandr are needed)\n");
        return 1;
    }
    const fs::path work = fs::temp_directory_path() / ("style-bench-" + std::to_string(::getpid()));
    // The player keeps its preferences and records in a home of its own, never the user's.
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        fs::create_directories(work / variable);
        fs::permissions(work / variable, fs::perms::owner_all);
        ::setenv(variable, (work / variable).c_str(), 1);
    }
    ::setenv("DISPLAY", server.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    const fs::path bundle = work / "Service";
    bench_support::writePhotoBundle(bundle, 40, {{"sort", "sequential"}, {"interval_seconds", 5}, {"mode", "standard"}});

    int status = 0;
    {
        QApplication application(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        bool shown = false;
        player::PlayerAppDelegate delegate({bundle / "Tavrel", [] { QCoreApplication::quit(); }, work / "records",
                                            false, [&shown] { shown = true; }});
        delegate.launch();
        while (!shown)
            spin(std::chrono::milliseconds(50));
        const LoopTurns turns;
        spin(std::chrono::seconds(3));

        bench_support::printConditions("started on");
        std::map<std::string, std::pair<std::vector<double>, std::vector<double>>> blocks;
        std::vector<std::string> order;
        for (int round = 0; round < rounds; ++round) {
            for (const auto& direction : cycle) {
                const auto from = delegate.engine()->style();
                const std::string name = std::string(engine::enumText(from)) + " -> " + std::string(engine::enumText(direction.to));
                if (round == 0)
                    order.push_back(name);
                const auto pressed = Clock::now();
                blocks[name].second.push_back(turns.longestBlock(pressed - atRest, pressed));
                QTimer::singleShot(0, &delegate, [&delegate, direction] {
                    delegate.keys().handle(direction.key, Qt::NoModifier, direction.scanCode);
                });
                spin(std::chrono::duration_cast<std::chrono::milliseconds>(afterKey));
                blocks[name].first.push_back(turns.longestBlock(pressed, pressed + afterKey));
                if (delegate.engine()->style() != direction.to) {
                    std::fprintf(stderr, "%s: the key did not change the style\n", name.c_str());
                    status = 1;
                }
                spin(std::chrono::duration_cast<std::chrono::milliseconds>(atRest));
            }
            std::printf("round %d of %d done\n", round + 1, rounds);
        }
        std::printf("longest main-thread block, %d rounds, three monitors (1920x1080, 1280x1024, 3840x2160):\n",
                    rounds);
        for (const auto& name : order) {
            std::printf("  %-28s after the key %s; the style before it at rest %s\n", name.c_str(),
                        withUnit(blocks[name].first).c_str(), withUnit(blocks[name].second).c_str());
        }
        bench_support::printConditions("ended on");
        delegate.exitPlayer();
    }
    std::error_code error;
    fs::remove_all(work, error);
    return status;
}
