// What reaches the screen, in real windows. The main program's wall runs on an X server of its
// own with one monitor of 3840x2160, then one of 1920x1080, brought back at start as staff left
// it (photos chosen, a wall that was up); every frame is counted as the X server takes it
// (XDamage on the root window). For Classic, through ten transitions of each style (the
// programs' 0.25 s, a photo every 3 s, the second item an animated GIF of 20 frames a second,
// which must move as soon as it shows); for the Memory Table, for a while as it fills (default
// 90 s); and the player's Memory Table from a bundle, likewise. Prints frames a second, the
// interval between frames (median, p99, worst, and how many gaps over 100 and 200 ms) and the
// program's CPU time (every thread) a frame. Between Classic's transitions a still photo
// sends no frames: a pause of over a second is rest, not a gap, and is left out.
//
//   WindowFramesBenchmark [seconds of Memory Table]
// Give it the cores to measure on, e.g. `taskset -c 0-3`, and say the machine's load beside it.

#include "DisplayEngine/Core/SlideshowSettings.h"
#include "Orvella/Model/ConfigStore.h"
#include "Orvella/Model/ShellConfig.h"
#include "Platform/KeyValueStore.h"
#include "BenchmarkSupport.h"
#include "support/ProcessMemory.h"
#include "support/Spawn.h"
#include "support/XServerForBench.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench_support::median;
using bench_support::percentile;
using bench_support::worst;

namespace {

constexpr double photoSeconds = 3; // the shortest the main program offers
constexpr int transitionsMeasured = 10;
constexpr double restSeconds = 1.0;

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
}

// CPU time of every thread of a process, in seconds.
double cpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::vector<std::string> fields;
    std::size_t at = close + 2;
    while (at < text.size()) {
        const auto space = text.find(' ', at);
        fields.push_back(text.substr(at, space - at));
        if (space == std::string::npos)
            break;
        at = space + 1;
    }
    // Fields 14 and 15 of the line: user and system time; the list starts at field 3.
    if (fields.size() < 13)
        return 0;
    return double(std::stoll(fields[11]) + std::stoll(fields[12])) / double(::sysconf(_SC_CLK_TCK));
}

// Counts the frames the X server takes: one damage report each time anything is drawn after
// the last report was acknowledged.
class FrameCounter {
public:
    explicit FrameCounter(const bench::XServerForBench& server) : m_connection(server.connection())
    {
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (!extension || !extension->present)
            return;
        m_firstEvent = extension->first_event;
        std::free(xcb_damage_query_version_reply(m_connection, xcb_damage_query_version(m_connection, 1, 1), nullptr));
        m_damage = xcb_generate_id(m_connection);
        xcb_damage_create(m_connection, m_damage, server.rootWindow(), XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        xcb_flush(m_connection);
    }
    ~FrameCounter()
    {
        if (m_damage)
            xcb_damage_destroy(m_connection, m_damage);
        xcb_flush(m_connection);
    }
    bool isWorking() const { return m_damage != 0; }

    // The moments frames arrived within the next `seconds`.
    std::vector<Clock::time_point> watch(double seconds)
    {
        std::vector<Clock::time_point> frames;
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        while (Clock::now() < end) {
            ::poll(&descriptor, 1, 5);
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                if ((event->response_type & 0x7f) == m_firstEvent + XCB_DAMAGE_NOTIFY) {
                    frames.push_back(Clock::now());
                    xcb_damage_subtract(m_connection, m_damage, XCB_NONE, XCB_NONE);
                    xcb_flush(m_connection);
                }
                std::free(event);
            }
        }
        return frames;
    }

private:
    xcb_connection_t* m_connection;
    uint8_t m_firstEvent = 0;
    xcb_damage_damage_t m_damage = 0;
};

void report(const char* what, QSize screen, const std::vector<Clock::time_point>& frames, double cpu)
{
    std::vector<double> intervals;
    int rests = 0;
    for (std::size_t index = 1; index < frames.size(); ++index) {
        const double milliseconds = std::chrono::duration<double, std::milli>(frames[index] - frames[index - 1]).count();
        if (milliseconds > restSeconds * 1000)
            ++rests;
        else
            intervals.push_back(milliseconds);
    }
    double drawing = 0;
    int over100 = 0;
    int over200 = 0;
    for (const double interval : intervals) {
        drawing += interval;
        over100 += interval > 100;
        over200 += interval > 200;
    }
    std::printf("%-26s %4dx%-4d %5zu frames, %5.1f frames/s; apart median %6.1f p99 %6.1f worst %6.1f ms; "
                "gaps over 100 ms %d, over 200 ms %d; CPU %6.1f ms a frame (%d rests left out)\n",
                what, screen.width(), screen.height(), frames.size(), drawing > 0 ? intervals.size() * 1000.0 / drawing : 0,
                median(intervals), percentile(intervals, 0.99), worst(intervals), over100, over200,
                frames.empty() ? 0 : cpu * 1000 / double(frames.size()), rests);
}

struct Home {
    fs::path folder;
    std::vector<std::string> environment(const bench::XServerForBench& server) const
    {
        return {"HOME=" + folder.string(),
                "XDG_CONFIG_HOME=" + (folder / ".config").string(),
                "XDG_DATA_HOME=" + (folder / ".local/share").string(),
                "XDG_CACHE_HOME=" + (folder / ".cache").string(),
                "XDG_RUNTIME_DIR=" + (folder / "runtime").string(),
                "DISPLAY=" + server.display(),
                "QT_QPA_PLATFORM=xcb",
                "DBUS_SESSION_BUS_ADDRESS=disabled:",
                "PATH=/usr/bin:/bin"};
    }
};

// The main program as staff left it: the photos chosen, the preset and a wall that was up.
void prepareMainProgram(const Home& home, const fs::path& photos, const std::string& preset,
                        engine::TransitionStyle style)
{
    orvella::ShellConfig config = orvella::ShellConfig::defaults();
    config.presetId = preset;
    config.photoSeconds = photoSeconds;
    config.order = orvella::PhotoOrder::byName;
    config.folders = {orvella::FolderReference::forFolder(photos)};
    orvella::PlaybackSession session;
    session.startedUtc = std::chrono::system_clock::now();
    session.heartbeatUtc = session.startedUtc;
    session.presetId = preset;
    session.folders = config.folders;
    config.session = session;
    const fs::path file = home.folder / ".local/share/Orvella" / orvella::JsonConfigStore::fileName;
    fs::create_directories(file.parent_path());
    orvella::JsonConfigStore(file).save(config);
    // The style a transition takes is the engine's stored setting.
    auto settings = engine::SlideshowSettings::load();
    settings.transitionStyle = style;
    settings.save();
}

void writeBundle(const fs::path& root, const std::vector<fs::path>& photos)
{
    fs::create_directories(root / "media/full");
    nlohmann::json items = nlohmann::json::array();
    for (std::size_t index = 0; index < photos.size(); ++index) {
        const std::string path = "media/full/" + photos[index].filename().string();
        fs::copy_file(photos[index], root / path, fs::copy_options::overwrite_existing);
        items.push_back({{"id", "item-" + std::to_string(index)},
                         {"media_type", "image"},
                         {"assets", {{"full", {{"path", path}, {"bytes", fs::file_size(root / path)}, {"width", 3840},
                                               {"height", 2160}}}}}});
    }
    const nlohmann::json manifest = {
        {"format", "orvella.bundle"},
        {"format_version", 2},
        {"min_reader_version", 1},
        {"bundle_id", "window-frames"},
        {"playback",
         {{"mode", "collage"}, {"collage_layout", "scatter"}, {"sort", "random"}, {"interval_seconds", photoSeconds}}},
        {"items", items}};
    std::ofstream(root / "bundle.json") << manifest.dump();
}

// Starts a program, waits for its first frames, lets it settle, then counts for `seconds`.
std::optional<std::pair<std::vector<Clock::time_point>, double>>
measure(const bench::XServerForBench& server, const std::vector<std::string>& command, const Home& home,
        double seconds)
{
    FrameCounter counter(server);
    if (!counter.isWorking())
        return std::nullopt;
    fs::create_directories(home.folder / "runtime");
    fs::permissions(home.folder / "runtime", fs::perms::owner_all);
    const pid_t pid = bench::spawnProcess(command, home.environment(server), bench::ChildOutput::discarded);
    if (pid <= 0)
        return std::nullopt;
    const auto started = Clock::now();
    while (counter.watch(0.1).empty() && Clock::now() - started < std::chrono::seconds(30)) {
    }
    counter.watch(4); // the first photos are decoded and the windows settle
    const double cpuBefore = cpuSeconds(pid);
    auto frames = counter.watch(seconds);
    const double cpu = cpuSeconds(pid) - cpuBefore;
    stop(pid);
    return std::pair{std::move(frames), cpu};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const double tableSeconds = argc > 1 ? std::max(10.0, std::atof(argv[1])) : 90;
    const fs::path work = fs::temp_directory_path() / ("window-frames-" + std::to_string(::getpid()));
    const Home home{work / "home"};
    // The engine's stored settings are written where the main program reads them.
    ::setenv("HOME", home.folder.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.folder / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home.folder / ".local/share").c_str(), 1);
    platform::KeyValueStore::setProgramName("Orvella");

    std::printf("Making photos...\n");
    std::vector<fs::path> photos;
    fs::create_directories(work / "photos");
    for (int index = 0; index < 12; ++index) {
        photos.push_back(work / "photos" / ("photo" + std::to_string(index) + ".jpg"));
        bench_support::writePhoto(QString::fromStdString(photos.back().string()), QSize(3840, 2160), index + 1);
    }
    writeBundle(work / "bundle", photos);
    // Named to come second in Classic's order by name.
    const auto gif = bench::runProgram({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                                        "testsrc=size=960x540:rate=20", "-t", "2",
                                        (work / "photos" / "photo00-moving.gif").string()});
    if (!gif.succeeded)
        std::printf("no animated GIF could be made (ffmpeg is needed); Classic shows stills only\n");
    fs::copy(fs::path(TAVREL_PAYLOAD_DIR), work / "bundle" / "Tavrel",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);

    for (const QSize screen : {QSize(3840, 2160), QSize(1920, 1080)}) {
        const bench::XServerForBench server({screen});
        if (!server.isRunning()) {
            std::fprintf(stderr, "no X server could be started (Xvfb and xrandr are needed)\n");
            return 1;
        }
        const double classicSeconds = transitionsMeasured * photoSeconds;
        for (const auto& [style, name] : {std::pair{engine::TransitionStyle::crossFade, "Classic, cross-fade"},
                                          std::pair{engine::TransitionStyle::kenBurns, "Classic, Ken Burns"},
                                          std::pair{engine::TransitionStyle::slide, "Classic, slide"},
                                          std::pair{engine::TransitionStyle::zoom, "Classic, zoom"},
                                          std::pair{engine::TransitionStyle::flip, "Classic, flip"}}) {
            prepareMainProgram(home, work / "photos", "classic", style);
            if (const auto run = measure(server, {ORVELLA_PROGRAM}, home, classicSeconds))
                report(name, screen, run->first, run->second);
            else
                std::printf("%s: nothing measured\n", name);
        }
        prepareMainProgram(home, work / "photos", "memory-table", engine::TransitionStyle::crossFade);
        if (const auto run = measure(server, {ORVELLA_PROGRAM}, home, tableSeconds))
            report("Memory Table", screen, run->first, run->second);
        const std::string player = (work / "bundle" / "Tavrel" / "Tavrel").string();
        if (const auto run = measure(server, {"sh", player}, home, tableSeconds))
            report("player, Memory Table", screen, run->first, run->second);
    }
    fs::remove_all(work);
    return 0;
}
