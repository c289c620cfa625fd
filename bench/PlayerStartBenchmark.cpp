// Starts the built player (the payload, as an export carries it) with its launcher beside
// generated bundles of 500 and 20,000 items of real-looking 12-megapixel photos, on an X server
// of its own with three 3840x2160 monitors, and prints the time from starting it until its first
// photo is painted on every monitor (read back from the X server), median, 99th percentile and
// worst of several starts: with the bundle's files in the page cache (warm), dropped from it
// (cold, as from a stick just plugged in), and from two slow sticks reading 30 MB/s, their
// caches dropped before each start: the bundle behind bindfs, whose limit lets bursts through,
// and an image of it on a loop device whose reads the kernel's block I/O control holds to the
// limit, reading ahead 128 kB as a stick does (as root only). Each drop is checked page by page
// (mincore), and what was left in the cache is printed. From the slow sticks it also times when
// the last of the player's code mapped from the stick became its own memory: until then a pulled
// stick can end it. Beside them: the bytes the player read from storage before that photo (cold;
// from the loop device, the bytes it gave and which files they were), its peak memory, the
// bundle open beside Python's json.load of the same manifest, the payload's size with its five
// largest files, and the cores and load the figures came with.
//
//   PlayerStartBenchmark [payload folder [items ...]]   (items: 500 and 20000 unless given)
//
// PLAYER_START_SERIES names the series to run, comma-separated (warm, cold, bindfs, block); all
// of them unless set.

#include "DisplayEngine/Bundle/BundleReader.h"
#include "Platform/Hashing.h"
#include "BenchmarkSupport.h"
#include "support/ProcessMemory.h"
#include "support/Spawn.h"
#include "support/XServerForBench.h"

#include <QColor>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
constexpr int runs = 10;
constexpr const char* stickReadRate = "30M"; // bytes a second, as a common stick reads
constexpr long long stickBytesPerSecond = 30'000'000;
constexpr int stickReadAheadKilobytes = 128;
using bench_support::median;
using bench_support::percentile;
using bench_support::worst;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
{
    const pid_t pid = bench::spawnProcess(arguments, environment, bench::ChildOutput::inherited);
    if (pid < 0) {
        std::perror(arguments.front().c_str());
        std::exit(1);
    }
    return pid;
}

struct Start {
    double seconds = -1;
    long peakKilobytes = 0;
    long long bytesRead = 0; // from storage, before the first photo
    double codeHeldSeconds = -1; // when nothing of its code was mapped from `stick` any more
    std::vector<std::pair<std::string, long long>> filesRead; // of a block device's stick, as the first photo showed
};

// What the process has made the kernel fetch from storage so far, its page faults included.
long long storageBytesRead(pid_t pid)
{
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "read_bytes:")
            return value;
    }
    return -1;
}

// The bytes of the file that the page cache holds, page by page.
long long cachedBytes(int fd, std::size_t size)
{
    if (size == 0)
        return 0;
    void* view = ::mmap(nullptr, size, PROT_NONE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED)
        return 0;
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((size + page - 1) / page);
    long long bytes = 0;
    if (::mincore(view, size, resident.data()) == 0) {
        for (const unsigned char flags : resident)
            bytes += (flags & 1) ? static_cast<long long>(page) : 0;
    }
    ::munmap(view, size);
    return bytes;
}

// Drops every file of the folder from the page cache, as if its stick had just been plugged in;
// answers how many bytes of them the cache still holds after the drop.
long long dropFromPageCache(const fs::path& folder)
{
    long long left = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Pages not yet written back stay; written, they can go.
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        left += cachedBytes(fd, static_cast<std::size_t>(entry.file_size()));
        ::close(fd);
    }
    return left;
}

// Whether the process still maps anything but its own writable copies from below the folder.
bool mapsCodeFrom(pid_t pid, const fs::path& folder)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    const std::string below = " " + folder.string() + "/";
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(below) != std::string::npos && line.find(" rw-p ") == std::string::npos)
            return true;
    }
    return false;
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

bool kernelMounts(const std::string& fileSystem)
{
    std::ifstream known("/proc/filesystems");
    for (std::string line; std::getline(known, line);) {
        if (line.substr(line.find('\t') + 1) == fileSystem)
            return true;
    }
    return false;
}

// The bundle on a stick that reads `stickBytesPerSecond` at its block device, as a real stick
// does, bursts included: an image of it on a loop device, mounted read-only by the kernel, whose
// reads by the programs started inside a control group are held to the limit there (cgroup v1
// blkio or v2 io.max). Before each start it is unmounted, the device's buffers are dropped and it
// is mounted again, so nothing of it is cached. FAT32 when the kernel mounts it; else ext2 stands
// in (a FAT driver in user space would measure itself), with no execute bits as a desktop mounts
// a FAT stick. Needs root.
class BlockDeviceStick {
public:
    BlockDeviceStick(const fs::path& bundle, const fs::path& work)
        : m_image(work / "stick.img"), m_mountPoint(work / "block-stick"),
          m_group("player-bench-" + std::to_string(::getpid()))
    {
        if (::geteuid() != 0) {
            m_why = "needs root";
            return;
        }
        if (!makeImage(bundle, work / "stick-files"))
            return;
        const auto attached = bench::runProgram({"losetup", "--find", "--show", "--read-only", "--direct-io=on",
                                                 m_image.string()},
                                                bench::ProgramOutput::captured);
        if (!attached.succeeded) {
            m_why = "no loop device";
            return;
        }
        m_device = firstLine(attached.output);
        // A loop device reads ahead as far as the disk below it (megabytes: whole libraries at a
        // fault); a stick gets the kernel's default.
        if (!bench::runProgram({"blockdev", "--setra", std::to_string(stickReadAheadKilobytes * 2), m_device}).succeeded) {
            m_why = "the loop device's read-ahead could not be set";
            return;
        }
        if (!limitReads())
            return;
        fs::create_directories(m_mountPoint);
        m_ready = true;
    }
    ~BlockDeviceStick()
    {
        unmount();
        if (!m_device.empty())
            bench::runProgram({"losetup", "--detach", m_device});
        // The last start's player may still be on its way out of the group.
        for (int tries = 0; !m_groupFolder.empty() && tries < 50 && ::rmdir(m_groupFolder.c_str()) != 0; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::error_code ignored;
        fs::remove(m_image, ignored);
    }
    bool ready() const { return m_ready; }
    // Why it could not be made.
    const std::string& why() const { return m_why; }
    const std::string& fileSystem() const { return m_fileSystem; }
    const fs::path& path() const { return m_mountPoint; }
    // Answers what the page cache still holds of the stick's image, -1 when it could not be mounted.
    long long plugIn()
    {
        unmount();
        if (!m_ready || !bench::runProgram({"blockdev", "--flushbufs", m_device}).succeeded)
            return -1;
        const int fd = ::open(m_image.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return -1;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        const long long left = cachedBytes(fd, static_cast<std::size_t>(fs::file_size(m_image)));
        ::close(fd);
        const std::string options = m_fileSystem == "vfat" ? "ro,nodev,nosuid,showexec" : "ro,nodev,nosuid";
        m_mounted = bench::runProgram({"mount", "-t", m_fileSystem, "-o", options, m_device, m_mountPoint.string()})
                        .succeeded;
        return m_mounted ? left : -1;
    }
    // What the device has given since it was attached.
    long long bytesRead() const
    {
        std::ifstream stat("/sys/block/" + m_device.substr(m_device.rfind('/') + 1) + "/stat");
        long long reads = 0, merged = 0, sectors = -1;
        stat >> reads >> merged >> sectors;
        return sectors < 0 ? -1 : sectors * 512;
    }
    // The program started inside the group whose reads of the stick are held to the limit.
    std::vector<std::string> throttled(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> wrapped = {"sh", "-c", "echo $$ > \"$0\" && exec \"$@\"",
                                            (m_groupFolder / "cgroup.procs").string()};
        wrapped.insert(wrapped.end(), arguments.begin(), arguments.end());
        return wrapped;
    }
    // The bytes of each file of the stick that the page cache holds: what has been read of it.
    std::vector<std::pair<std::string, long long>> filesRead() const
    {
        std::vector<std::pair<std::string, long long>> files;
        std::error_code error;
        for (auto entry = fs::recursive_directory_iterator(m_mountPoint, error); !error && entry != fs::end(entry);
             entry.increment(error)) {
            if (!entry->is_regular_file())
                continue;
            const int fd = ::open(entry->path().c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            const long long bytes = cachedBytes(fd, static_cast<std::size_t>(entry->file_size()));
            ::close(fd);
            if (bytes > 0)
                files.emplace_back(fs::relative(entry->path(), m_mountPoint).string(), bytes);
        }
        return files;
    }

private:
    bool makeImage(const fs::path& bundle, const fs::path& files)
    {
        fs::remove_all(files);
        fs::copy(bundle, files, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        std::uintmax_t total = 0;
        for (const auto& entry : fs::recursive_directory_iterator(files)) {
            if (entry.is_symlink() || !entry.is_regular_file())
                continue;
            total += entry.file_size();
            fs::permissions(entry.path(), fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                            fs::perm_options::remove);
        }
        {
            std::ofstream(m_image, std::ios::binary | std::ios::trunc);
        }
        fs::resize_file(m_image, (((total + total / 4) >> 20) + 96) << 20); // whole megabytes, as a loop device takes them
        m_fileSystem = kernelMounts("vfat") ? "vfat" : "ext2";
        bool made = false;
        if (m_fileSystem == "vfat") {
            std::vector<std::string> copy = {"mcopy", "-s", "-Q", "-i", m_image.string()};
            for (const auto& entry : fs::directory_iterator(files))
                copy.push_back(entry.path().string());
            copy.push_back("::/");
            made = bench::runProgram({"mkfs.fat", "-F", "32", "-n", "STICK", m_image.string()}).succeeded
                && bench::runProgram(copy).succeeded;
        } else {
            made = bench::runProgram({"mkfs.ext2", "-q", "-F", "-b", "4096", "-d", files.string(), m_image.string()})
                       .succeeded;
        }
        fs::remove_all(files);
        if (!made)
            m_why = m_fileSystem == "vfat" ? "mkfs.fat and mcopy (dosfstools, mtools) are needed" : "mkfs.ext2 failed";
        return made;
    }
    // cgroup v1's blkio where it is mounted, else v2's io controller.
    bool limitReads()
    {
        struct stat device {};
        if (::stat(m_device.c_str(), &device) != 0)
            return false;
        const std::string numbers = std::to_string(major(device.st_rdev)) + ":" + std::to_string(minor(device.st_rdev));
        const fs::path v1 = "/sys/fs/cgroup/blkio";
        std::error_code error;
        if (fs::exists(v1 / "blkio.throttle.read_bps_device")) {
            m_groupFolder = v1 / m_group;
            fs::create_directory(m_groupFolder, error);
            return writeLimit(m_groupFolder / "blkio.throttle.read_bps_device",
                              numbers + " " + std::to_string(stickBytesPerSecond));
        }
        for (const fs::path v2 : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
            std::ifstream controllers(v2 / "cgroup.controllers");
            bool hasIo = false;
            for (std::string controller; controllers >> controller;)
                hasIo = hasIo || controller == "io";
            if (!hasIo)
                continue;
            writeLimit(v2 / "cgroup.subtree_control", "+io");
            m_groupFolder = v2 / m_group;
            fs::create_directory(m_groupFolder, error);
            return writeLimit(m_groupFolder / "io.max", numbers + " rbps=" + std::to_string(stickBytesPerSecond));
        }
        m_why = "no block I/O control group (cgroup v1 blkio or v2 io)";
        return false;
    }
    bool writeLimit(const fs::path& file, const std::string& value)
    {
        std::ofstream out(file);
        out << value << std::flush;
        if (!out)
            m_why = "could not write " + file.string();
        return bool(out);
    }
    void unmount()
    {
        // The last start's player may still be on its way out, its files open.
        for (int tries = 0; m_mounted && tries < 50; ++tries) {
            m_mounted = !bench::runProgram({"umount", m_mountPoint.string()}).succeeded;
            if (m_mounted)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (m_mounted)
            bench::runProgram({"umount", "--lazy", m_mountPoint.string()});
        m_mounted = false;
    }
    fs::path m_image;
    fs::path m_mountPoint;
    std::string m_group;
    fs::path m_groupFolder;
    std::string m_device;
    std::string m_fileSystem;
    std::string m_why;
    bool m_ready = false;
    bool m_mounted = false;
};

// A photo, not black nor the holding screen's dark ground with its thin lines, shows at five
// points of the middle of every monitor: each point is bright.
bool photoPaintedEverywhere(const bench::XServerForBench& server)
{
    for (const QRect& monitor : server.monitors()) {
        for (const auto& [x, y] : {std::pair{0.5, 0.5}, std::pair{0.35, 0.35}, std::pair{0.65, 0.35},
                                   std::pair{0.35, 0.65}, std::pair{0.65, 0.65}}) {
            const unsigned colour = server.pixel(
                monitor.topLeft() + QPoint(int(monitor.width() * x), int(monitor.height() * y)));
            if (std::max({colour >> 16 & 0xff, colour >> 8 & 0xff, colour & 0xff}) < 48)
                return false;
        }
    }
    return true;
}

// stick: where the player's code may vanish from; the start then also waits until none of it
// is mapped from there any more. device: the stick's own block device, whose throttle the launcher
// starts in and whose reads are counted.
Start startPlayer(const fs::path& root, const fs::path& home, const bench::XServerForBench& server,
                  const std::optional<fs::path>& stick = std::nullopt, const BlockDeviceStick* device = nullptr)
{
    fs::remove_all(home);
    std::vector<std::string> environment = {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + server.display(), "PATH=/usr/bin:/bin",
                                            "DBUS_SESSION_BUS_ADDRESS=disabled:"};
    for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        fs::create_directories(home / variable);
        fs::permissions(home / variable, fs::perms::owner_all); // as a session's runtime folder is
        environment.push_back(std::string(variable) + "=" + (home / variable).string());
    }
    const std::vector<std::string> launcher = {"sh", (root / "Tavrel" / "Tavrel").string()};
    const long long deviceBefore = device ? device->bytesRead() : 0;
    const auto begin = Clock::now();
    const pid_t pid = spawn(device ? device->throttled(launcher) : launcher, environment);
    Start start;
    // The player writes its resume record as it shows its first photo, and only then starts to
    // copy its code off the stick: what the stick gave until then is the start's own.
    const fs::path records = home / "XDG_DATA_HOME" / "OrvellaPlayer" / "resume";
    bool recorded = false;
    while (secondsSince(begin) < 60) {
        std::error_code error;
        if (device && !recorded && !fs::is_empty(records, error) && !error) {
            recorded = true;
            start.bytesRead = device->bytesRead() - deviceBefore;
            start.filesRead = device->filesRead();
        }
        if (photoPaintedEverywhere(server)) {
            start.seconds = secondsSince(begin);
            if (!device)
                start.bytesRead = storageBytesRead(bench::launchedPlayer(pid));
            else if (!recorded)
                start.bytesRead = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The player's own process, which its launcher waits for. Read before the exit, so the peak
    // is the start-up's own.
    const pid_t player = bench::launchedPlayer(pid);
    start.peakKilobytes = bench::peakKilobytes(player);
    while (stick && start.seconds >= 0 && secondsSince(begin) < 60) {
        if (!mapsCodeFrom(player, *stick)) {
            start.codeHeldSeconds = secondsSince(begin);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return start;
}

// The bundle as a slow stick shows it: bindfs reading at most `stickReadRate`, mounted afresh
// (and the files below dropped from the page cache) before each start, so nothing is cached.
class SlowStick {
public:
    SlowStick(fs::path bundle, fs::path mountPoint) : m_bundle(std::move(bundle)), m_mountPoint(std::move(mountPoint))
    {
        fs::create_directories(m_mountPoint);
    }
    ~SlowStick() { unmount(); }
    // Answers the bytes the drop left in the page cache, -1 when it could not be mounted.
    long long plugIn()
    {
        unmount();
        const long long left = dropFromPageCache(m_bundle);
        m_mounted = bench::runProgram({"bindfs", std::string("--read-rate=") + stickReadRate, "--no-allow-other",
                                       m_bundle.string(), m_mountPoint.string()})
                        .succeeded;
        return m_mounted ? left : -1;
    }
    const fs::path& path() const { return m_mountPoint; }

private:
    void unmount()
    {
        if (m_mounted)
            bench::runProgram({"fusermount", "-u", m_mountPoint.string()});
        m_mounted = false;
    }
    fs::path m_bundle;
    fs::path m_mountPoint;
    bool m_mounted = false;
};

double pythonParseSeconds(const fs::path& manifest)
{
    const fs::path out = manifest.parent_path() / "python-seconds.txt";
    const std::string script = "import json,sys,time\nt=time.perf_counter()\njson.load(open(sys.argv[1]))\n"
                               "open(sys.argv[2],'w').write(str(time.perf_counter()-t))\n";
    const pid_t pid = spawn({"python3", "-c", script, manifest.string(), out.string()}, {"PATH=/usr/bin:/bin"});
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream in(out);
    double seconds = -1;
    in >> seconds;
    return seconds;
}

void copyPayload(const fs::path& payload, const fs::path& into)
{
    fs::copy(payload, into, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

void reportPayload(const fs::path& payload)
{
    std::vector<std::pair<std::uintmax_t, std::string>> files;
    std::uintmax_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(payload)) {
        if (!entry.is_regular_file())
            continue;
        files.emplace_back(entry.file_size(), fs::relative(entry.path(), payload).string());
        total += entry.file_size();
    }
    std::sort(files.rbegin(), files.rend());
    std::printf("payload: %.1f MB in %zu files; largest:\n", total / 1e6, files.size());
    for (std::size_t index = 0; index < std::min<std::size_t>(5, files.size()); ++index)
        std::printf("  %8.1f MB  %s\n", files[index].first / 1e6, files[index].second.c_str());
}
} // namespace

struct Starts {
    std::vector<double> seconds;
    std::vector<double> megabytesRead;
    std::vector<double> codeHeldSeconds;
    std::vector<double> peakMegabytes; // of each start, at its first photo
    long long mostLeftCached = 0; // the most any drop before a start left in the page cache
    std::map<std::string, std::vector<double>> megabytesByFile; // read of each, from a block device's stick
    bool showed = true;
};

// Whether the series is to run: every series unless PLAYER_START_SERIES names some.
bool wanted(const std::string& series)
{
    const char* named = std::getenv("PLAYER_START_SERIES");
    if (!named || !*named)
        return true;
    const std::string list = "," + std::string(named) + ",";
    return list.find("," + series + ",") != std::string::npos;
}

std::string describe(const std::vector<double>& seconds)
{
    char text[128];
    std::snprintf(text, sizeof text, "median %.3f s, p99 %.3f s, worst %.3f s", median(seconds),
                  percentile(seconds, 0.99), worst(seconds));
    return text;
}

std::string describe(const Starts& starts) { return describe(starts.seconds); }

void reportMachine(const char* when)
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    const int usable = ::sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : -1;
    std::string named;
    for (int core = 0; usable > 0 && core < CPU_SETSIZE; ++core) {
        if (CPU_ISSET(core, &cores))
            named += (named.empty() ? "" : ",") + std::to_string(core);
    }
    double load[3] = {-1, -1, -1};
    ::getloadavg(load, 3);
    std::printf("%s: %d cores usable of %u (%s); load average %.2f %.2f %.2f\n", when, usable,
                std::thread::hardware_concurrency(), named.c_str(), load[0], load[1], load[2]);
}

// From a slow stick: the starts, when the code was off it, and for a block device's stick what
// was read before the first photo, in all and of its largest files.
void reportSlowStarts(const std::string& from, const Starts& starts)
{
    std::printf("         from %s, cold: %s (%.1f kB left cached)\n", from.c_str(), describe(starts).c_str(),
                double(starts.mostLeftCached) / 1e3);
    if (starts.codeHeldSeconds.size() == starts.seconds.size())
        std::printf("           code off the stick at: %s\n", describe(starts.codeHeldSeconds).c_str());
    else
        std::printf("           code off the stick: only %zu of %zu starts within 60 s\n", starts.codeHeldSeconds.size(),
                    starts.seconds.size());
    if (starts.megabytesByFile.empty() || starts.megabytesRead.empty())
        return;
    std::printf("           read from the device until the first photo showed (the player's resume record written, "
                "%zu of %zu starts): median %.1f MB, p99 %.1f MB, worst %.1f MB; of its files (median, in the page "
                "cache then):\n",
                starts.megabytesRead.size(), starts.seconds.size(), median(starts.megabytesRead),
                percentile(starts.megabytesRead, 0.99), worst(starts.megabytesRead));
    std::vector<std::pair<double, std::string>> files;
    double all = 0;
    for (auto [file, megabytes] : starts.megabytesByFile) {
        // A file not read by some start counts nothing there.
        megabytes.resize(starts.seconds.size(), 0.0);
        files.emplace_back(median(megabytes), file);
        all += files.back().first;
    }
    std::sort(files.rbegin(), files.rend());
    for (std::size_t index = 0; index < std::min<std::size_t>(12, files.size()); ++index)
        std::printf("  %8.2f MB  %s\n", files[index].first, files[index].second.c_str());
    std::printf("  %8.2f MB  in all of %zu files\n", all, files.size());
}

int main(int argc, char** argv)
{
    const fs::path payload = argc > 1 ? fs::path(argv[1]) : fs::path(TAVREL_PAYLOAD_DIR);
    if (!fs::is_directory(payload)) {
        std::fprintf(stderr, "no player payload at %s (build the TavrelPayload target)\n", payload.c_str());
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    reportMachine("before");
    reportPayload(payload);
    const bench::XServerForBench server({{3840, 2160}, {3840, 2160}, {3840, 2160}});
    if (!server.isRunning()) {
        std::fprintf(stderr, "no X server could be started (Xvfb and xrandr are needed)\n");
        return 1;
    }
    const fs::path work = fs::temp_directory_path() / ("player-bench-" + std::to_string(::getpid()));
    std::vector<int> itemCounts;
    for (int index = 2; index < argc; ++index)
        itemCounts.push_back(std::atoi(argv[index]));
    if (itemCounts.empty())
        itemCounts = {500, 20000};
    for (const int items : itemCounts) {
        const fs::path root = work / std::to_string(items);
        bench_support::writePhotoBundle(
            root, items, {{"sort", "random"}, {"shuffle_seed", 42}, {"interval_seconds", 5}});
        copyPayload(payload, root / "Tavrel");

        std::vector<double> opens;
        std::vector<double> pythons;
        for (int run = 0; run < runs; ++run) {
            const auto begin = Clock::now();
            const auto result = engine::BundleReader::open(root, {engine::BundleVerification::sizeAndCount, nullptr, true, true});
            opens.push_back(secondsSince(begin));
            if (!result.bundle)
                return 1;
            pythons.push_back(pythonParseSeconds(root / "bundle.json"));
        }

        // `prepare` runs before each start and answers where the bundle is and what the drop of
        // the page cache left there (-1: no place); a start that shows nothing within 60 s ends
        // the series. With `stick`, the start waits until the code is off it.
        const auto series = [&](const std::function<std::pair<fs::path, long long>()>& prepare,
                                const std::optional<fs::path>& stick = std::nullopt,
                                const BlockDeviceStick* device = nullptr) {
            Starts starts;
            for (int run = 0; run < runs; ++run) {
                const auto [from, left] = prepare();
                const Start start = left >= 0 ? startPlayer(from, work / "home", server, stick, device) : Start{};
                if (start.seconds < 0) {
                    starts.showed = false;
                    break;
                }
                starts.seconds.push_back(start.seconds);
                if (start.bytesRead >= 0)
                    starts.megabytesRead.push_back(double(start.bytesRead) / 1e6);
                if (start.codeHeldSeconds >= 0)
                    starts.codeHeldSeconds.push_back(start.codeHeldSeconds);
                starts.peakMegabytes.push_back(double(start.peakKilobytes) / 1024.0);
                starts.mostLeftCached = std::max(starts.mostLeftCached, left);
                for (const auto& [file, bytes] : start.filesRead) {
                    auto& read = starts.megabytesByFile[file];
                    read.resize(starts.seconds.size() - 1, 0.0);
                    read.push_back(double(bytes) / 1e6);
                }
            }
            return starts;
        };
        const Starts warm = wanted("warm") ? series([&] { return std::pair(root, 0LL); }) : Starts{};
        const Starts cold = wanted("cold") ? series([&] { return std::pair(root, dropFromPageCache(root)); }) : Starts{};
        SlowStick stick(root, work / "stick");
        const Starts slow = wanted("bindfs")
            ? series([&] { return std::pair(stick.path(), stick.plugIn()); }, stick.path())
            : Starts{};
        std::optional<BlockDeviceStick> device;
        if (wanted("block"))
            device.emplace(root, work);
        const Starts blocked = device && device->ready()
            ? series([&] { return std::pair(device->path(), device->plugIn()); }, device->path(), &*device)
            : Starts{};
        std::printf("%6d items, first photo painted on three 4K monitors (%d starts each):\n", items, runs);
        if (wanted("warm") && warm.showed)
            std::printf("         warm:                  %s (peak median %.1f MB, p99 %.1f MB, worst %.1f MB)\n",
                        describe(warm).c_str(), median(warm.peakMegabytes), percentile(warm.peakMegabytes, 0.99),
                        worst(warm.peakMegabytes));
        else if (wanted("warm"))
            std::printf("         warm: the player showed nothing within 60 s\n");
        if (wanted("cold") && cold.showed)
            std::printf("         cold:                  %s after reading %.1f MB (%.1f kB left cached)\n",
                        describe(cold).c_str(), median(cold.megabytesRead), double(cold.mostLeftCached) / 1e3);
        else if (wanted("cold"))
            std::printf("         cold: the player showed nothing within 60 s\n");
        if (wanted("bindfs") && slow.showed)
            reportSlowStarts(std::string("a ") + stickReadRate + "B/s stick through bindfs", slow);
        else if (wanted("bindfs"))
            std::printf("         from a %sB/s stick: no start showed a photo within 60 s (bindfs is needed)\n",
                        stickReadRate);
        if (device) {
            const std::string limited = "a stick held to " + std::to_string(stickBytesPerSecond / 1'000'000)
                + " MB/s at its block device ("
                + (device->fileSystem() == "vfat" ? "FAT32" : "ext2, the kernel has no FAT") + ", on a loop device)";
            if (!device->ready())
                std::printf("         from a stick held at its block device: not measured (%s)\n", device->why().c_str());
            else if (blocked.showed)
                reportSlowStarts(limited, blocked);
            else
                std::printf("         from %s: no start showed a photo within 60 s\n", limited.c_str());
        }
        std::printf("         bundle open median %.1f ms = %.2f x python json.load median %.1f ms\n",
                    median(opens) * 1000, median(opens) / median(pythons), median(pythons) * 1000);
    }
    fs::remove_all(work);
    reportMachine("after");
    return 0;
}
