// What reaches the screen, in real windows. The main program's wall runs on an X server of its
// own with one monitor of 3840x2160, then one of 1920x1080, brought back at start as staff left
// it (photos chosen, a wall that was up); every rectangle drawn is seen as the X server takes it
// (XDamage on the root window) and counted as a frame of the monitor it lies on.
//   classic   ten transitions of each Classic style between still photos (the programs' 0.25 s, a
//             photo every 3 s), so that every frame it counts is one of a transition (or of Ken
//             Burns' drift): an animation would add frames at its own rate;
//   gif       Classic through twenty transitions of a still and a GIF in turn: ten steps into
//             a GIF, each its own file, which must move as it shows;
//   table     the Memory Table of 48 full-sized photos, once it is full (twelve cards): ten
//             drops, each taking the oldest card away; beside it the Photo Wall of the same photos;
//   player    the player's Memory Table from a bundle of the same photos, likewise;
//   monitors  the Memory Table on three monitors (1920x1080, 1280x1024, 3840x2160) with a video
//             and two animated GIFs among the photos, full, each monitor on its own line; beside
//             it the Photo Wall;
//   family    what a family's service looks like: the three monitors, camera-like photos made at
//             start (12 to 24 megapixels, sensor noise, EXIF rotations) with a video playing and
//             two GIFs among them, and each style of the main program for `seconds` (default
//             120): Classic cross-fade, Classic Ken Burns, the Photo Wall and the Memory Table;
//             then the player's Classic (which cuts from photo to photo), Photo Wall and Memory
//             Table from a bundle of the same photos, video and GIFs, its own process measured,
//             not its launcher; first, in the same run, a bare Qt program showing a window on each monitor that
//             redraws a whole photo-sized frame as fast as it can (the peer: what Qt and this X
//             server take to copy three frames);
//   soak      one style (classic, kenburns, wall, table, player-classic, player-wall,
//             player-table) on the three monitors with the family's
//             photos for `minutes`: every gap over 100 ms with when it came, and the program's
//             resident memory minute by minute.
// Prints frames a second, the interval between frames (median, p99, worst, and how many are
// over 34, 100 and 200 ms) and the program's CPU time (every thread) a frame. Between Classic's
// transitions a still photo sends no frames: a pause of over a second is rest, not a gap, and is
// left out. A GIF or a video playing on a card, or over the whole monitor in Classic, sends its
// frames at its own pace, a GIF of 20 frames a second 50 ms apart: the frames that send nothing
// but such pictures (the rectangles a monitor is sent over and over, each at a steady pace) are
// measured against that pace on a line of their own, how many came later than it by over 5 ms
// and the worst; the intervals above are those between two frames of a change (a card falling or
// leaving, a transition), so that a gap inside a change counts however the pictures play beside it.
// Beside them, per monitor: those intervals after the first second of its showing (from its first
// frame), apart from the ones in it, and how many frames were of changes and how many of pictures.
//
//   WindowFramesBenchmark [classic] [gif] [table] [player] [monitors]     (default: all of these)
//   WindowFramesBenchmark family [seconds] [style ...]                     (default: every style)
//   WindowFramesBenchmark soak style [minutes]                             (default 20)
// where a style is classic, kenburns, wall, table, player-classic, player-wall or player-table.
// Give it the cores to measure on, e.g. `taskset -c 4-7`, and say the machine's load beside it;
// $BENCH_FIRST_DISPLAY is the first X display number it may take.

#include "DisplayEngine/Core/SlideshowSettings.h"
#include "Orvella/Model/ConfigStore.h"
#include "Orvella/Model/ShellConfig.h"
#include "Platform/KeyValueStore.h"
#include "BenchmarkSupport.h"
#include "support/ProcessMemory.h"
#include "support/Spawn.h"
#include "support/XServerForBench.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <nlohmann/json.hpp>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <tuple>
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

// One frame as the X server took it: when, and the rectangles drawn.
struct Frame {
    Clock::time_point at;
    std::vector<QRect> areas;
};

// Counts the frames the X server takes, monitor by monitor: every rectangle drawn is reported
// (XDamage's raw rectangles) and lands on the monitor holding its middle; rectangles that reach
// one monitor within a few milliseconds of each other are one frame.
class FrameCounter {
public:
    explicit FrameCounter(const bench::XServerForBench& server)
        : m_connection(server.connection()), m_monitors(server.monitors())
    {
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (!extension || !extension->present)
            return;
        m_firstEvent = extension->first_event;
        std::free(xcb_damage_query_version_reply(m_connection, xcb_damage_query_version(m_connection, 1, 1), nullptr));
        m_damage = xcb_generate_id(m_connection);
        xcb_damage_create(m_connection, m_damage, server.rootWindow(), XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        xcb_flush(m_connection);
    }
    ~FrameCounter()
    {
        if (m_damage)
            xcb_damage_destroy(m_connection, m_damage);
        xcb_flush(m_connection);
    }
    bool isWorking() const { return m_damage != 0; }

    // The frames that arrived on each monitor within the next `seconds`.
    std::vector<std::vector<Frame>> watch(double seconds)
    {
        std::vector<std::vector<Frame>> frames(m_monitors.size());
        std::vector<Clock::time_point> last(m_monitors.size());
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        while (Clock::now() < end) {
            ::poll(&descriptor, 1, 5);
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                if ((event->response_type & 0x7f) == m_firstEvent + XCB_DAMAGE_NOTIFY) {
                    const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
                    const QRect area(notify->area.x, notify->area.y, notify->area.width, notify->area.height);
                    const auto now = Clock::now();
                    for (std::size_t monitor = 0; monitor < m_monitors.size(); ++monitor) {
                        if (!m_monitors[monitor].contains(area.center()))
                            continue;
                        if (frames[monitor].empty() || now - last[monitor] > std::chrono::milliseconds(4))
                            frames[monitor].push_back({now, {}});
                        frames[monitor].back().areas.push_back(area);
                        last[monitor] = now;
                    }
                }
                std::free(event);
            }
        }
        return frames;
    }

private:
    xcb_connection_t* m_connection;
    std::vector<QRect> m_monitors;
    uint8_t m_firstEvent = 0;
    xcb_damage_damage_t m_damage = 0;
};

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The rectangles a monitor was sent over and over at a steady pace, each a picture playing
// (a GIF's or a video's frames on a card that lies still), while it plays, with the pace of the
// fastest. A rectangle plays while it comes again and again, never more than 0.2 s apart, and it
// is a picture once it has done so for over a second: a falling card's rectangle lasts under half
// a second and a leaving card's a third of one, so none of theirs does. A card falling over a
// picture sends it as part of its own rectangles for a while, and two pictures that overlap are
// sent as the bands of their union: so a picture plays wherever the frames sent cover its
// rectangle, stretch by stretch, and a frame within the rectangles of the pictures playing then
// sends nothing else. A scrolling Photo Wall sends the lines that slid, each reaching from one
// edge of the monitor to the other along it (in pieces, where the other lines cut the frame into
// bands) and the same again at every frame: that is a change, not a picture playing.
struct PlayingPictures {
    using Area = std::tuple<int, int, int, int>;
    std::map<Area, std::vector<std::pair<Clock::time_point, Clock::time_point>>> stretches;
    double pace = 0; // ms
    // Whether a frame sends nothing but pictures playing at that moment: two that overlap and
    // change in one frame are sent as the bands of their union, which lie within their rectangles.
    bool onlyPictures(const Frame& frame) const
    {
        QRegion pictures;
        for (const auto& [area, times] : stretches) {
            if (std::any_of(times.begin(), times.end(), [&frame](const auto& stretch) {
                    return stretch.first <= frame.at && frame.at <= stretch.second;
                }))
                pictures += QRect(std::get<0>(area), std::get<1>(area), std::get<2>(area), std::get<3>(area));
        }
        QRegion sent;
        for (const QRect& area : frame.areas)
            sent += area;
        return !pictures.isEmpty() && (sent - pictures).isEmpty();
    }
};

// Where `wholeMonitor`, Classic's: a GIF or a video shown there fills the monitor and sends all of
// it at its own pace, slower than the frames of any change (a transition's or a drift's, 60 a
// second), so a run of frames each sending the whole monitor, at most 200 ms after the one before,
// for over a second, is a picture playing too. A frame sent between two of its own (a paint of the
// window for another cause) leaves it playing; three intervals of 25 ms or less in a row are a
// change's frames, which end the run, and a run more than a tenth of whose intervals are that
// short is a change (a drift slowed by the load), not a picture.
PlayingPictures playingPictures(const std::vector<Frame>& frames, QSize screen, bool wholeMonitor)
{
    PlayingPictures playing;
    std::map<PlayingPictures::Area, std::vector<Clock::time_point>> seen;
    std::vector<QRegion> sent;
    for (const Frame& frame : frames) {
        QRegion region;
        for (const QRect& area : frame.areas)
            region += area;
        // A piece of a line that slid: what the frame sends in its column (its row) reaches across
        // most of the monitor.
        const auto ofALine = [&region, screen](const QRect& area) {
            constexpr int far = 1 << 20;
            // How far the part of the frame reaches down (across), its overlaps counted once.
            const auto reach = [](const QRegion& part, bool down) {
                std::vector<std::pair<int, int>> spans;
                for (const QRect& piece : part)
                    spans.push_back(down ? std::pair{piece.top(), piece.bottom() + 1} : std::pair{piece.left(), piece.right() + 1});
                std::sort(spans.begin(), spans.end());
                double along = 0;
                int reached = -far;
                for (const auto& [from, to] : spans) {
                    along += std::max(0, to - std::max(from, reached));
                    reached = std::max(reached, to);
                }
                return along;
            };
            return reach(region & QRect(area.x(), -far, area.width(), 2 * far), true) >= 0.9 * screen.height()
                   || reach(region & QRect(-far, area.y(), 2 * far, area.height()), false) >= 0.9 * screen.width();
        };
        for (const QRect& area : frame.areas) {
            if (ofALine(area))
                continue;
            auto& times = seen[{area.x(), area.y(), area.width(), area.height()}];
            if (times.empty() || times.back() != frame.at)
                times.push_back(frame.at);
        }
        sent.push_back(std::move(region));
    }
    std::vector<double> paces;
    for (const auto& [area, times] : seen) {
        const double share = double(std::get<2>(area)) * std::get<3>(area) / (double(screen.width()) * screen.height());
        // Two cards that overlap on a small monitor send bands of their union as wide as most of it.
        if (share > 0.9)
            continue;
        std::vector<std::pair<std::size_t, std::size_t>> stretches; // first and last index
        std::size_t first = 0;
        for (std::size_t index = 1; index <= times.size(); ++index) {
            if (index < times.size() && millisecondsBetween(times[index - 1], times[index]) <= 200)
                continue;
            if (index - first >= 3)
                stretches.push_back({first, index - 1});
            first = index;
        }
        const bool picture = std::any_of(stretches.begin(), stretches.end(), [&times](const auto& stretch) {
            return millisecondsBetween(times[stretch.first], times[stretch.second]) > 1000;
        });
        if (!picture)
            continue;
        // While a falling card or another picture is sent with it, the picture is part of a
        // larger rectangle: it still plays where every frame sent covers its rectangle.
        const QRect rect(std::get<0>(area), std::get<1>(area), std::get<2>(area), std::get<3>(area));
        std::vector<Clock::time_point> covered;
        for (std::size_t index = 0; index < frames.size(); ++index) {
            if ((QRegion(rect) - sent[index]).isEmpty())
                covered.push_back(frames[index].at);
        }
        std::size_t since = 0;
        for (std::size_t index = 1; index <= covered.size(); ++index) {
            if (index < covered.size() && millisecondsBetween(covered[index - 1], covered[index]) <= 200)
                continue;
            playing.stretches[area].push_back({covered[since], covered[index - 1]});
            since = index;
        }
        for (const auto& [from, to] : stretches) {
            if (millisecondsBetween(times[from], times[to]) <= 1000)
                continue; // too short to show its pace
            std::vector<double> apart;
            for (std::size_t at = from + 1; at <= to; ++at)
                apart.push_back(millisecondsBetween(times[at - 1], times[at]));
            paces.push_back(median(apart));
        }
    }
    if (wholeMonitor) {
        const double whole = 0.9 * screen.width() * screen.height();
        const auto sendsAll = [&](std::size_t index) {
            const QRect bounds = sent[index].boundingRect();
            return double(bounds.width()) * bounds.height() >= whole;
        };
        constexpr double quick = 25; // ms: a change's frames come as often as this, a picture's less
        constexpr int changeIntervals = 3;
        // A picture played from frame `from` to frame `to`, if long and steady enough.
        const auto played = [&](std::size_t from, std::size_t to) {
            if (to < from + 3 || millisecondsBetween(frames[from].at, frames[to].at) <= 1000)
                return;
            QRect bounds;
            std::vector<double> apart;
            std::size_t quickOnes = 0;
            for (std::size_t at = from; at <= to; ++at) {
                bounds |= sent[at].boundingRect();
                if (at == from)
                    continue;
                apart.push_back(millisecondsBetween(frames[at - 1].at, frames[at].at));
                quickOnes += apart.back() <= quick;
            }
            if (quickOnes * 10 > apart.size())
                return;
            playing.stretches[{bounds.x(), bounds.y(), bounds.width(), bounds.height()}].push_back(
                {frames[from].at, frames[to].at});
            paces.push_back(median(apart));
        };
        std::size_t first = 0;
        int quickInARow = 0;
        for (std::size_t index = 1; index <= frames.size(); ++index) {
            if (index < frames.size() && sendsAll(index - 1) && sendsAll(index)) {
                const double apart = millisecondsBetween(frames[index - 1].at, frames[index].at);
                if (apart <= 200) {
                    quickInARow = apart <= quick ? quickInARow + 1 : 0;
                    if (quickInARow < changeIntervals)
                        continue;
                    // A change runs: what played ended with the frame before its first.
                    played(first, index - changeIntervals);
                    first = index;
                    continue;
                }
            }
            played(first, index - 1);
            first = index;
            quickInARow = 0;
        }
    }
    if (!paces.empty())
        playing.pace = *std::min_element(paces.begin(), paces.end());
    return playing;
}

// A gap between two frames of a change: when it ended and how long it was.
struct Gap {
    Clock::time_point at;
    double milliseconds = 0;
};

// The intervals of a monitor's first second (its window coming up, the first decodes) are also
// given apart from the rest, so that a start's frames hide neither the rest nor the rest a start.
constexpr double firstSeconds = 1.0;

void report(const std::string& what, QSize screen, const std::vector<Frame>& frames, const std::vector<Frame>& around,
            std::optional<Clock::time_point> shown, double cpu, bool wholeMonitorPictures,
            std::vector<Gap>* longGaps = nullptr)
{
    std::vector<Frame> all = around;
    all.insert(all.end(), frames.begin(), frames.end());
    std::sort(all.begin(), all.end(), [](const Frame& one, const Frame& other) { return one.at < other.at; });
    const PlayingPictures playing = playingPictures(all, screen, wholeMonitorPictures);
    const auto onlyPictures = [&playing](const Frame& frame) { return playing.onlyPictures(frame); };
    std::vector<double> intervals;
    // The same, apart by whether they ended in the showing's first second.
    std::vector<double> firstSecond;
    std::vector<double> afterFirstSecond;
    std::vector<double> pictureLateness; // ms later than the pace
    int rests = 0;
    const auto settled = [&shown](const Frame& frame) {
        return !shown || millisecondsBetween(*shown, frame.at) > firstSeconds * 1000;
    };
    std::size_t pictureFrames = 0;
    for (const Frame& frame : frames)
        pictureFrames += onlyPictures(frame);
    for (std::size_t index = 1; index < frames.size(); ++index) {
        const double milliseconds = millisecondsBetween(frames[index - 1].at, frames[index].at);
        // A picture's frames are never a second apart: its stretch ends before such a pause.
        if (milliseconds > restSeconds * 1000) {
            ++rests;
        } else if (onlyPictures(frames[index - 1]) || onlyPictures(frames[index])) {
            pictureLateness.push_back(milliseconds - playing.pace);
        } else {
            intervals.push_back(milliseconds);
            (settled(frames[index]) ? afterFirstSecond : firstSecond).push_back(milliseconds);
        }
        if (longGaps && milliseconds > 100 && milliseconds <= restSeconds * 1000 && !onlyPictures(frames[index - 1])
            && !onlyPictures(frames[index]))
            longGaps->push_back({frames[index].at, milliseconds});
    }
    double drawing = 0;
    int over33 = 0;
    int over100 = 0;
    int over200 = 0;
    for (const double interval : intervals) {
        drawing += interval;
        over33 += interval > 34;
        over100 += interval > 100;
        over200 += interval > 200;
    }
    std::printf("%-34s %4dx%-4d %5zu frames, %5.1f frames/s; apart median %6.1f p99 %6.1f worst %6.1f ms; "
                "over 34 ms %d, 100 ms %d, 200 ms %d; CPU %6.1f ms a frame (%d rests left out)\n",
                what.c_str(), screen.width(), screen.height(), frames.size(),
                drawing > 0 ? double(intervals.size()) * 1000.0 / drawing : 0, median(intervals),
                percentile(intervals, 0.99), worst(intervals), over33, over100, over200,
                frames.empty() ? 0 : cpu * 1000 / double(frames.size()), rests);
    const auto over34 = [](const std::vector<double>& apart) {
        return std::count_if(apart.begin(), apart.end(), [](double milliseconds) { return milliseconds > 34; });
    };
    std::printf("%-34s %4dx%-4d   after the first second of its showing: apart median %6.1f p99 %6.1f worst %6.1f ms; "
                "over 34 ms %ld of %zu intervals (in the first second %ld of %zu, the worst %.1f ms)\n",
                "", screen.width(), screen.height(), median(afterFirstSecond), percentile(afterFirstSecond, 0.99),
                worst(afterFirstSecond), long(over34(afterFirstSecond)), afterFirstSecond.size(),
                long(over34(firstSecond)), firstSecond.size(), worst(firstSecond));
    std::printf("%-34s %4dx%-4d   frames: %zu of changes, %zu of pictures playing at their own pace\n", "",
                screen.width(), screen.height(), frames.size() - pictureFrames, pictureFrames);
    if (!pictureLateness.empty()) {
        const auto late = std::count_if(pictureLateness.begin(), pictureLateness.end(), [](double by) { return by > 5; });
        std::printf("%-34s %4dx%-4d   pictures playing at their own pace (%.1f ms): %zu intervals beside or between "
                    "them, %ld later than the pace by over 5 ms, the latest by %.1f ms\n",
                    "", screen.width(), screen.height(), playing.pace, pictureLateness.size(), long(late),
                    worst(pictureLateness));
    }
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
    orvella::ShellConfig config = orvella::ShellConfig::defaults(orvella::BrandProfile{});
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
    auto settings = engine::SlideshowSettings::load(platform::KeyValueStore::standard());
    settings.transitionStyle = style;
    settings.save(platform::KeyValueStore::standard());
    // On disk before the program starts: this process runs no event loop to write it later.
    platform::JsonFileKeyValueStore::flushAll();
}

// A bundle of `media` as the player takes it, played in the style of `preset`: the media are
// written in once, and each style writes its own manifest over the last. A photo goes in as the
// main program writes it, turned upright and made smaller (a tile and a full-screen size); the
// video and the GIFs as they are, each with its first frame beside it in those sizes, to show
// where it does not play.
constexpr std::pair<const char*, int> photoTiers[] = {{"tile", 1200}, {"full", 2160}};

// The name of a photo of `file` in each size.
std::string tierName(const fs::path& file)
{
    return file.extension() == ".jpg" ? file.filename().string() : file.filename().string() + ".jpg";
}

void writeMedia(const fs::path& root, const std::vector<fs::path>& media)
{
    for (const auto& [tier, edge] : photoTiers)
        fs::create_directories(root / "media" / tier);
    fs::create_directories(root / "media/video");
    fs::create_directories(root / "media/animated");
    std::vector<std::thread> writers;
    const auto threads = std::max<std::size_t>(1, bench_support::coresGiven().size());
    for (std::size_t part = 0; part < threads; ++part) {
        writers.emplace_back([&, part] {
            for (std::size_t index = part; index < media.size(); index += threads) {
                const fs::path& file = media[index];
                const std::string extension = file.extension().string();
                if (extension == ".gif")
                    fs::copy_file(file, root / "media/animated" / file.filename(), fs::copy_options::overwrite_existing);
                fs::path still = file;
                if (extension == ".mp4") {
                    fs::copy_file(file, root / "media/video" / file.filename(), fs::copy_options::overwrite_existing);
                    still = root / "media/video" / (file.filename().string() + ".png");
                    bench::runProgram({"ffmpeg", "-loglevel", "error", "-y", "-i", file.string(), "-frames:v", "1",
                                       still.string()});
                }
                QImageReader reader(QString::fromStdString(still.string()));
                reader.setAutoTransform(true);
                const QImage photo = reader.read();
                for (const auto& [tier, edge] : photoTiers) {
                    photo.scaled(QSize(edge, edge), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        .save(QString::fromStdString((root / "media" / tier / tierName(file)).string()), "JPEG", 85);
                }
                if (still != file)
                    fs::remove(still);
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();
}

void writeManifest(const fs::path& root, const std::vector<fs::path>& media, const std::string& preset,
                   const std::string& sort)
{
    nlohmann::json items = nlohmann::json::array();
    for (std::size_t index = 0; index < media.size(); ++index) {
        const std::string name = media[index].filename().string();
        const std::string extension = media[index].extension().string();
        nlohmann::json item = {{"id", "item-" + std::to_string(index)}, {"source_name", name}};
        item["assets"] = nlohmann::json::object();
        for (const auto& [tier, edge] : photoTiers) {
            const std::string path = std::string("media/") + tier + "/" + tierName(media[index]);
            const QSize size = QImageReader(QString::fromStdString((root / path).string())).size();
            item["assets"][tier] = {
                {"path", path}, {"bytes", fs::file_size(root / path)}, {"w", size.width()}, {"h", size.height()}};
        }
        if (extension == ".mp4") {
            const std::string path = "media/video/" + name;
            item["media_type"] = "video";
            item["assets"]["video"] = {{"path", path}, {"bytes", fs::file_size(root / path)}, {"w", 1280}, {"h", 720},
                                       {"duration_seconds", 10}, {"container", "mp4"}, {"video_codec", "h264"},
                                       {"has_audio", false}};
        } else if (extension == ".gif") {
            const std::string path = "media/animated/" + name;
            item["media_type"] = "image";
            item["animated"] = true;
            item["assets"]["animated"] = {{"path", path}, {"bytes", fs::file_size(root / path)}, {"w", 960}, {"h", 540}};
        } else {
            item["media_type"] = "image";
        }
        items.push_back(std::move(item));
    }
    const bool classic = preset == "classic";
    nlohmann::json playback = {{"mode", classic ? "standard" : "collage"},
                               {"sort", sort},
                               {"interval_seconds", photoSeconds},
                               {"crossfade", true}};
    if (!classic)
        playback["collage_layout"] = preset == "photo-wall" ? "flow" : "scatter";
    const nlohmann::json manifest = {{"format", "orvella.bundle"},
                                     {"format_version", 2},
                                     {"min_reader_version", 1},
                                     {"bundle_id", "window-frames"},
                                     {"playback", playback},
                                     {"items", items}};
    std::ofstream(root / "bundle.json", std::ios::trunc) << manifest.dump();
}

void writeBundle(const fs::path& root, const std::vector<fs::path>& media, const std::string& preset,
                 const std::string& sort)
{
    writeMedia(root, media);
    writeManifest(root, media, preset, sort);
    fs::copy(fs::path(TAVREL_PAYLOAD_DIR), root / "Tavrel", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

// `count` photos named prefix000.jpg on, each written by `make` with its index, on every core given.
std::vector<fs::path> makeEach(const fs::path& folder, const std::string& prefix, int count,
                               const std::function<void(const fs::path&, int)>& make)
{
    fs::create_directories(folder);
    std::vector<fs::path> photos;
    for (int index = 0; index < count; ++index) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%03d.jpg", prefix.c_str(), index);
        photos.push_back(folder / name);
    }
    std::vector<std::thread> makers;
    const auto threads = std::max<std::size_t>(1, bench_support::coresGiven().size());
    for (std::size_t part = 0; part < threads; ++part) {
        makers.emplace_back([&, part] {
            for (std::size_t index = part; index < photos.size(); index += threads)
                make(photos[index], int(index));
        });
    }
    for (std::thread& maker : makers)
        maker.join();
    return photos;
}

// Full-sized photos.
std::vector<fs::path> makePhotos(const fs::path& folder, const std::string& prefix, int count, int seed)
{
    return makeEach(folder, prefix, count, [seed](const fs::path& photo, int index) {
        bench_support::writePhoto(QString::fromStdString(photo.string()), QSize(3840, 2160), seed + index);
    });
}

// Marks a JPEG, as cameras do, with the turn it is shown at (EXIF orientation: 1 upright,
// 3 upside down, 6 and 8 a quarter turn either way): an APP1 segment right after the start.
void writeOrientation(const fs::path& jpeg, int orientation)
{
    std::string bytes(fs::file_size(jpeg), '\0');
    std::ifstream(jpeg, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
    if (bytes.size() < 2)
        return;
    // "Exif", a big-endian TIFF header, one directory of one entry (0x0112, a SHORT), no next.
    const char exif[] = {'\xFF', '\xE1', 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                         0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, char(orientation), 0, 0, 0, 0, 0, 0};
    bytes.insert(2, exif, sizeof exif);
    std::ofstream(jpeg, std::ios::binary | std::ios::trunc) << bytes;
}

// Photos as a family's cameras and phones take them: 12 to 24 megapixels, noisy, some to be
// turned as they are shown.
std::vector<fs::path> makeCameraPhotos(const fs::path& folder, const std::string& prefix, int count, int seed)
{
    return makeEach(folder, prefix, count, [seed](const fs::path& photo, int index) {
        const QSize sizes[] = {{4000, 3000}, {6000, 4000}, {4608, 3456}, {5472, 3648}};
        const int turns[] = {1, 6, 1, 8, 3, 1};
        bench_support::writePhoto(QString::fromStdString(photo.string()), sizes[std::size_t(index) % std::size(sizes)],
                                  seed + index);
        if (const int turn = turns[std::size_t(index) % std::size(turns)]; turn != 1)
            writeOrientation(photo, turn);
    });
}

bool makeAnimatedGif(const fs::path& file, int pattern)
{
    // Distinct files, so that none is decoded once for all.
    const std::string source = (pattern % 2 ? "testsrc2" : "testsrc") + std::string("=size=960x540:rate=20");
    return bench::runProgram({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source, "-vf",
                              "hue=h=" + std::to_string(pattern * 37 % 360), "-t", "2", file.string()})
        .succeeded;
}

bool makeVideo(const fs::path& file)
{
    return bench::runProgram({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                              "testsrc2=size=1280x720:rate=30", "-t", "10", "-pix_fmt", "yuv420p", file.string()})
        .succeeded;
}

struct Run {
    std::vector<std::vector<Frame>> frames; // by monitor
    double cpu = 0;
    Clock::time_point start;
    double seconds = 0; // measured
    std::vector<long> residentKilobytes; // the program's, at the end of each sampled stretch
    // The frames of the seconds just before and after, by monitor: a picture that began or ended
    // playing near an edge of the measured seconds is still told apart from a change by them.
    std::vector<std::vector<Frame>> around;
    // By monitor: when its first frame came, measured or not, which began its showing.
    std::vector<std::optional<Clock::time_point>> shown;
};

// Frames watched on either side of the measured seconds, to tell the pictures playing apart.
constexpr double contextSeconds = 2;

long residentKilobytesOf(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

// Starts a program, waits for its first frames, lets it settle for `settle` seconds (none: counted
// from the first frame on, so that the first transition and what the start does beside it are
// measured too), then counts for `seconds`, reading its resident memory every `sampleEvery`
// seconds when given.
std::optional<Run> measure(const bench::XServerForBench& server, const std::vector<std::string>& command,
                           const Home& home, double settle, double seconds, double sampleEvery = 0)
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
    // The player's launcher shows a stand-in of its own before it starts the player: what is
    // measured begins with the player's process, not the stand-in's frames.
    if (command.size() > 1 && command.front() == "sh") {
        while (bench::launchedPlayer(pid) == pid && Clock::now() - started < std::chrono::seconds(30))
            counter.watch(0.02);
    }
    const auto anything = [](const std::vector<std::vector<Frame>>& frames) {
        return std::any_of(frames.begin(), frames.end(), [](const auto& monitor) { return !monitor.empty(); });
    };
    std::vector<std::vector<Frame>> first;
    while (!anything(first = counter.watch(0.1)) && Clock::now() - started < std::chrono::seconds(30)) {
    }
    Run run;
    run.frames.resize(server.monitors().size());
    run.shown.resize(server.monitors().size());
    const auto noteShown = [&run](const std::vector<std::vector<Frame>>& stretch) {
        for (std::size_t monitor = 0; monitor < stretch.size() && monitor < run.shown.size(); ++monitor) {
            if (!run.shown[monitor] && !stretch[monitor].empty())
                run.shown[monitor] = stretch[monitor].front().at;
        }
    };
    noteShown(first);
    if (settle > 0) {
        noteShown(counter.watch(std::max(0.0, settle - contextSeconds)));
        run.around = counter.watch(std::min(settle, contextSeconds));
        noteShown(run.around);
    } else {
        run.frames = first;
        run.around.resize(first.size());
    }
    // The player's own process, not its launcher's.
    const pid_t measured = bench::launchedPlayer(pid);
    const double cpuBefore = cpuSeconds(measured);
    run.start = Clock::now();
    if (settle <= 0) {
        for (const auto& monitor : first) {
            if (!monitor.empty())
                run.start = std::min(run.start, monitor.front().at);
        }
    }
    const auto add = [&run, &noteShown](const std::vector<std::vector<Frame>>& stretch) {
        noteShown(stretch);
        for (std::size_t monitor = 0; monitor < stretch.size() && monitor < run.frames.size(); ++monitor)
            run.frames[monitor].insert(run.frames[monitor].end(), stretch[monitor].begin(), stretch[monitor].end());
    };
    if (sampleEvery > 0) {
        for (double watched = 0; watched < seconds; watched += sampleEvery) {
            add(counter.watch(std::min(sampleEvery, seconds - watched)));
            run.residentKilobytes.push_back(residentKilobytesOf(measured));
            std::printf("  %5.1f min: resident %ld MB\n", (watched + sampleEvery) / 60, run.residentKilobytes.back() / 1024);
        }
    } else {
        add(counter.watch(seconds));
    }
    run.cpu = cpuSeconds(measured) - cpuBefore;
    run.seconds = std::chrono::duration<double>(Clock::now() - run.start).count();
    const auto after = counter.watch(contextSeconds);
    for (std::size_t monitor = 0; monitor < run.around.size() && monitor < after.size(); ++monitor)
        run.around[monitor].insert(run.around[monitor].end(), after[monitor].begin(), after[monitor].end());
    stop(pid);
    return run;
}

// `wholeMonitorPictures` for Classic, whose GIFs and videos fill the monitor (see playingPictures).
void reportRun(const std::string& what, const bench::XServerForBench& server, const std::optional<Run>& run,
               bool listGaps = false, bool wholeMonitorPictures = false)
{
    if (!run) {
        std::printf("%s: nothing measured\n", what.c_str());
        return;
    }
    std::size_t all = 0;
    for (const auto& frames : run->frames)
        all += frames.size();
    for (std::size_t monitor = 0; monitor < run->frames.size(); ++monitor) {
        // The CPU is the whole program's, shared out by the frames each monitor took.
        const double share = all ? run->cpu * double(run->frames[monitor].size()) / double(all) : 0;
        std::vector<Gap> gaps;
        report(what, server.monitors()[monitor].size(), run->frames[monitor],
               monitor < run->around.size() ? run->around[monitor] : std::vector<Frame>(),
               monitor < run->shown.size() ? run->shown[monitor] : std::nullopt, share, wholeMonitorPictures,
               listGaps ? &gaps : nullptr);
        for (const Gap& gap : gaps)
            std::printf("%-34s %4dx%-4d   gap of %6.1f ms ending %7.1f s in\n", "", server.monitors()[monitor].width(),
                        server.monitors()[monitor].height(), gap.milliseconds,
                        std::chrono::duration<double>(gap.at - run->start).count());
    }
    std::printf("%-34s whole program: CPU %.2f cores over the run\n", "", run->cpu / std::max(1e-9, run->seconds));
    if (run->residentKilobytes.size() > 1)
        std::printf("%-34s resident after the first sample %ld MB, at the end %ld MB, highest %ld MB\n", "",
                    run->residentKilobytes.front() / 1024, run->residentKilobytes.back() / 1024,
                    *std::max_element(run->residentKilobytes.begin(), run->residentKilobytes.end()) / 1024);
}

// Counted from the first frame: the first transition comes 3 s in, and whatever the start does
// beside the first frames is what a family sees too.
constexpr double settleSeconds = 0;
// The table is full once its twelfth card lands; the first comes as the wall appears.
constexpr double tableFillSeconds = 12 * photoSeconds;
constexpr int tableDropsMeasured = 10;

bool wants(const std::set<std::string>& parts, const char* part) { return parts.empty() || parts.count(part); }

// The peer: a bare Qt window on each monitor redrawing a photo-sized frame of its own, moved by a
// pixel each time so that every frame differs, as fast as Qt and the X server let it.
class BarePeerWindow final : public QWidget {
public:
    explicit BarePeerWindow(const QRect& monitor) : m_frame(monitor.size(), QImage::Format_RGB32)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setWindowFlag(Qt::FramelessWindowHint);
        QPainter painter(&m_frame);
        QLinearGradient gradient(0, 0, monitor.width(), monitor.height());
        gradient.setColorAt(0, QColor(200, 120, 60));
        gradient.setColorAt(1, QColor(40, 60, 120));
        painter.fillRect(m_frame.rect(), gradient);
        painter.end();
        setGeometry(monitor);
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] { update(); });
        m_timer.start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_shift = (m_shift + 1) % 64;
        painter.drawImage(QPoint(-m_shift, 0), m_frame);
        painter.fillRect(QRect(width() - m_shift, 0, m_shift, height()), Qt::black);
    }

private:
    QImage m_frame;
    QTimer m_timer;
    int m_shift = 0;
};

int barePeer(int argc, char** argv)
{
    QApplication application(argc, argv);
    std::vector<std::unique_ptr<BarePeerWindow>> windows;
    for (QScreen* screen : QGuiApplication::screens()) {
        windows.push_back(std::make_unique<BarePeerWindow>(screen->geometry()));
        windows.back()->show();
    }
    return application.exec();
}

// The styles of both programs as a family sees them, by the names the soak takes: the player's
// from a bundle of the same photos, whose manifest names the style. The player's Classic cuts
// from photo to photo, whatever transition a bundle asks for, so it has no Ken Burns here.
struct Style {
    const char* name;
    const char* label;
    const char* preset;
    engine::TransitionStyle transition;
    bool player;
};
constexpr Style familyStyles[] = {
    {"classic", "Classic, cross-fade", "classic", engine::TransitionStyle::crossFade, false},
    {"kenburns", "Classic, Ken Burns", "classic", engine::TransitionStyle::kenBurns, false},
    {"wall", "Photo Wall", "photo-wall", engine::TransitionStyle::crossFade, false},
    {"table", "Memory Table", "memory-table", engine::TransitionStyle::crossFade, false},
    {"player-classic", "player, Classic", "classic", engine::TransitionStyle::crossFade, true},
    {"player-wall", "player, Photo Wall", "photo-wall", engine::TransitionStyle::crossFade, true},
    {"player-table", "player, Memory Table", "memory-table", engine::TransitionStyle::crossFade, true},
};
constexpr const char* familyStyleNames = "classic|kenburns|wall|table|player-classic|player-wall|player-table";

// The family's photos: camera-like ones with a video and two GIFs among them.
fs::path makeFamilyPhotos(const fs::path& work)
{
    const fs::path folder = work / "family";
    makeCameraPhotos(folder, "photo", 36, 500);
    makeVideo(folder / "photo010-video.mp4");
    makeAnimatedGif(folder / "photo020-moving.gif", 5);
    makeAnimatedGif(folder / "photo030-moving.gif", 6);
    return folder;
}

// A style made ready to start as staff left it, and the command that starts its program: the
// player's bundle (of `photos`, written once in `bundle`) takes the style's manifest.
std::vector<std::string> prepareStyle(const Style& style, const Home& home, const fs::path& photos, const fs::path& bundle)
{
    if (!style.player) {
        prepareMainProgram(home, photos, style.preset, style.transition);
        return {ORVELLA_PROGRAM};
    }
    std::vector<fs::path> media;
    for (const auto& entry : fs::directory_iterator(photos))
        media.push_back(entry.path());
    // In name order, as the main program shows them.
    std::sort(media.begin(), media.end());
    if (!fs::exists(bundle / "Tavrel"))
        writeBundle(bundle, media, style.preset, "sequential");
    else
        writeManifest(bundle, media, style.preset, "sequential");
    return {"sh", (bundle / "Tavrel" / "Tavrel").string()};
}

const std::vector<QSize> familyMonitors = {QSize(1920, 1080), QSize(1280, 1024), QSize(3840, 2160)};

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--bare-peer")
        return barePeer(argc, argv);
    QCoreApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string first = argc > 1 ? argv[1] : "";
    const bool family = first == "family";
    const bool soak = first == "soak";
    std::set<std::string> parts;
    for (int index = 1; index < argc && !family && !soak; ++index)
        parts.insert(argv[index]);
    for (const std::string& part : parts) {
        if (!std::set<std::string>{"classic", "gif", "table", "monitors", "player"}.count(part)) {
            std::fprintf(stderr,
                         "usage: WindowFramesBenchmark [classic] [gif] [table] [monitors] [player]\n"
                         "       WindowFramesBenchmark family [seconds] [%s ...]\n"
                         "       WindowFramesBenchmark soak %s [minutes]\n",
                         familyStyleNames, familyStyleNames);
            return 2;
        }
    }
    const Style* soaked = nullptr;
    if (soak) {
        for (const Style& style : familyStyles)
            soaked = argc > 2 && std::string(argv[2]) == style.name ? &style : soaked;
        if (!soaked) {
            std::fprintf(stderr, "usage: WindowFramesBenchmark soak %s [minutes]\n", familyStyleNames);
            return 2;
        }
    }
    const fs::path work = fs::temp_directory_path() / ("window-frames-" + std::to_string(::getpid()));
    const Home home{work / "home"};
    // The engine's stored settings are written where the main program reads them.
    ::setenv("HOME", home.folder.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.folder / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home.folder / ".local/share").c_str(), 1);
    platform::KeyValueStore::setProgramName("Orvella");
    bench_support::printConditions();
    if (family || soak) {
        std::printf("Making a family's photos...\n");
        const fs::path photos = makeFamilyPhotos(work);
        const bench::XServerForBench server(familyMonitors);
        if (!server.isRunning()) {
            std::fprintf(stderr, "no X server could be started (Xvfb and xrandr are needed)\n");
            return 1;
        }
        if (soak) {
            const double minutes = argc > 3 ? std::max(1.0, std::atof(argv[3])) : 20;
            const auto command = prepareStyle(*soaked, home, photos, work / "bundle");
            std::printf("%s on three monitors for %.0f minutes:\n", soaked->label, minutes);
            reportRun(soaked->label, server, measure(server, command, home, tableFillSeconds, minutes * 60, 60), true,
                      std::string(soaked->preset) == "classic");
        } else {
            const double seconds = argc > 2 ? std::max(10.0, std::atof(argv[2])) : 120;
            // The styles named after the seconds, every one where none is.
            std::set<std::string> styles(argv + std::min(argc, 3), argv + argc);
            const std::string self = fs::read_symlink("/proc/self/exe").string();
            reportRun("bare Qt window on each monitor", server,
                      measure(server, {self, "--bare-peer"}, home, settleSeconds, seconds));
            for (const Style& style : familyStyles) {
                if (!styles.empty() && !styles.count(style.name))
                    continue;
                const auto command = prepareStyle(style, home, photos, work / "bundle");
                // A table is measured once full, so that every drop takes its oldest card away.
                const double settle = std::string(style.preset) == "memory-table" ? tableFillSeconds : settleSeconds;
                reportRun(style.label, server, measure(server, command, home, settle, seconds), true,
                          std::string(style.preset) == "classic");
            }
        }
        bench_support::printConditions("and at the end");
        fs::remove_all(work);
        return 0;
    }

    std::printf("Making photos...\n");
    // Classic: twelve photos.
    makePhotos(work / "photos", "photo", 12, 1);
    // Stepping into a GIF: a still and an animated GIF in turn, every GIF its own file.
    const fs::path turns = work / "turns";
    makePhotos(turns, "turn", transitionsMeasured, 100);
    for (int index = 0; index < transitionsMeasured; ++index) {
        char name[64];
        std::snprintf(name, sizeof name, "turn%03da-moving.gif", index);
        makeAnimatedGif(turns / name, index + 1);
    }
    // The table: enough photos that every card brings one the wall has not decoded yet.
    const std::vector<fs::path> tablePhotos = makePhotos(work / "table", "card", 48, 200);
    // Three monitors: the same photos, with a video and two animated GIFs among them.
    const fs::path mixed = work / "mixed";
    fs::create_directories(mixed);
    for (const fs::path& photo : tablePhotos)
        fs::copy_file(photo, mixed / photo.filename());
    makeVideo(mixed / "card010-video.mp4");
    makeAnimatedGif(mixed / "card020-moving.gif", 3);
    makeAnimatedGif(mixed / "card030-moving.gif", 4);
    if (wants(parts, "player")) {
        writeBundle(work / "bundle", tablePhotos, "memory-table", "random");
    }
    const double tableSeconds = tableDropsMeasured * photoSeconds;

    for (const QSize screen : {QSize(3840, 2160), QSize(1920, 1080)}) {
        const bench::XServerForBench server({screen});
        if (!server.isRunning()) {
            std::fprintf(stderr, "no X server could be started (Xvfb and xrandr are needed)\n");
            return 1;
        }
        const double classicSeconds = transitionsMeasured * photoSeconds;
        if (wants(parts, "classic")) {
            for (const auto& [style, name] : {std::pair{engine::TransitionStyle::crossFade, "Classic, cross-fade"},
                                              std::pair{engine::TransitionStyle::kenBurns, "Classic, Ken Burns"},
                                              std::pair{engine::TransitionStyle::slide, "Classic, slide"},
                                              std::pair{engine::TransitionStyle::zoom, "Classic, zoom"},
                                              std::pair{engine::TransitionStyle::flip, "Classic, flip"}}) {
                prepareMainProgram(home, work / "photos", "classic", style);
                reportRun(name, server, measure(server, {ORVELLA_PROGRAM}, home, settleSeconds, classicSeconds));
            }
        }
        if (wants(parts, "gif")) {
            // Twenty transitions from the first photo: ten of them into an animated GIF.
            prepareMainProgram(home, turns, "classic", engine::TransitionStyle::crossFade);
            reportRun("Classic, ten steps into a GIF", server,
                      measure(server, {ORVELLA_PROGRAM}, home, 0.5, 2 * classicSeconds), false, true);
        }
        if (wants(parts, "table")) {
            // Measured once the table is full, so that every drop takes its oldest card away.
            prepareMainProgram(home, work / "table", "memory-table", engine::TransitionStyle::crossFade);
            reportRun("Memory Table, full", server,
                      measure(server, {ORVELLA_PROGRAM}, home, tableFillSeconds, tableSeconds));
            prepareMainProgram(home, work / "table", "photo-wall", engine::TransitionStyle::crossFade);
            reportRun("  beside it: Photo Wall", server,
                      measure(server, {ORVELLA_PROGRAM}, home, settleSeconds, tableSeconds));
        }
        if (wants(parts, "player")) {
            const std::string player = (work / "bundle" / "Tavrel" / "Tavrel").string();
            reportRun("player, Memory Table, full", server,
                      measure(server, {"sh", player}, home, tableFillSeconds, tableSeconds));
        }
    }
    if (wants(parts, "monitors")) {
        const bench::XServerForBench server({QSize(1920, 1080), QSize(1280, 1024), QSize(3840, 2160)});
        if (!server.isRunning()) {
            std::fprintf(stderr, "no X server could be started (Xvfb and xrandr are needed)\n");
            return 1;
        }
        prepareMainProgram(home, mixed, "memory-table", engine::TransitionStyle::crossFade);
        reportRun("Memory Table, full, with a video and GIFs", server,
                  measure(server, {ORVELLA_PROGRAM}, home, tableFillSeconds, tableSeconds));
        prepareMainProgram(home, mixed, "photo-wall", engine::TransitionStyle::crossFade);
        reportRun("  beside it: Photo Wall", server,
                  measure(server, {ORVELLA_PROGRAM}, home, settleSeconds, tableSeconds));
    }
    bench_support::printConditions("and at the end");
    fs::remove_all(work);
    return 0;
}
