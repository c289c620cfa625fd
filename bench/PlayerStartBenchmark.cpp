// Starts the built player (the payload, as an export carries it) with its launcher beside
// generated bundles of 500 and 20,000 items on three offscreen screens, and prints the time from
// starting it to its first photo on every screen (the resume record is written right after the
// photo is handed to every window) with the bundle's files in the page cache (warm) and dropped
// from it (cold, as from a stick just plugged in), the bytes the player read from storage before
// that photo (cold), its peak memory, the bundle open beside Python's json.load of the same
// manifest, and the payload's size with its five largest files.
//
//   PlayerStartBenchmark [payload folder]

#include "DisplayEngine/Bundle/BundleReader.h"
#include "Platform/Hashing.h"
#include "support/ProcessMemory.h"

#include <QColor>
#include <QImage>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
constexpr int runs = 3;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void writeText(const fs::path& file, const std::string& text)
{
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// Items share a handful of real photos; the reader checks each item's files all the same.
void writeBundle(const fs::path& root, int items)
{
    fs::create_directories(root / "media/full");
    std::vector<std::pair<std::string, std::uintmax_t>> photos;
    for (int index = 0; index < 8; ++index) {
        const std::string path = "media/full/p" + std::to_string(index) + ".jpg";
        QImage image(2400, 1600, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(index * 40, 200, 220));
        image.save(QString::fromStdString((root / path).string()), "JPEG", 90);
        photos.emplace_back(path, fs::file_size(root / path));
    }
    nlohmann::json list = nlohmann::json::array();
    for (int index = 0; index < items; ++index) {
        const auto& [path, bytes] = photos[static_cast<std::size_t>(index) % photos.size()];
        list.push_back({{"id", "item-" + std::to_string(index)},
                        {"media_type", "image"},
                        {"assets", {{"full", {{"path", path}, {"bytes", bytes}, {"width", 2400}, {"height", 1600}}}}}});
    }
    const nlohmann::json manifest = {{"format", "orvella.bundle"},
                                     {"format_version", 2},
                                     {"min_reader_version", 1},
                                     {"bundle_id", "bench-" + std::to_string(items)},
                                     {"playback", {{"sort", "random"}, {"shuffle_seed", 42}, {"interval_seconds", 5}}},
                                     {"items", list}};
    writeText(root / "bundle.json", manifest.dump());
}

pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
{
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& variable : environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
        std::perror(argv[0]);
        std::exit(1);
    }
    return pid;
}

struct Start {
    double seconds = -1;
    long peakKilobytes = 0;
    long long bytesRead = 0; // from storage, before the first photo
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

// Drops every file of the folder from the page cache, as if its stick had just been plugged in.
void dropFromPageCache(const fs::path& folder)
{
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

Start startPlayer(const fs::path& root, const fs::path& home, const fs::path& screens, const std::string& bundleId)
{
    fs::remove_all(home);
    std::vector<std::string> environment = {
        "QT_QPA_PLATFORM=offscreen:configfile=" + screens.string(), "PATH=/usr/bin:/bin"};
    for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        fs::create_directories(home / variable);
        fs::permissions(home / variable, fs::perms::owner_all); // as a session's runtime folder is
        environment.push_back(std::string(variable) + "=" + (home / variable).string());
    }
    const auto record = home / "XDG_DATA_HOME" / "OrvellaPlayer" / "resume" / (platform::sha256Hex(bundleId) + ".json");
    const auto begin = Clock::now();
    const pid_t pid = spawn({"sh", (root / "Tavrel" / "Tavrel").string()}, environment);
    Start start;
    while (secondsSince(begin) < 60) {
        if (fs::exists(record)) {
            start.seconds = secondsSince(begin);
            start.bytesRead = storageBytesRead(pid);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Read before the exit, so the peak is the start-up's own.
    start.peakKilobytes = bench::peakKilobytes(pid);
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return start;
}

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

int main(int argc, char** argv)
{
    const fs::path payload = argc > 1 ? fs::path(argv[1]) : fs::path(TAVREL_PAYLOAD_DIR);
    const fs::path screens = THREE_SCREENS;
    if (!fs::is_directory(payload)) {
        std::fprintf(stderr, "no player payload at %s (build the TavrelPayload target)\n", payload.c_str());
        return 1;
    }
    reportPayload(payload);
    const fs::path work = fs::temp_directory_path() / ("player-bench-" + std::to_string(::getpid()));
    for (const int items : {500, 20000}) {
        const fs::path root = work / std::to_string(items);
        writeBundle(root, items);
        copyPayload(payload, root / "Tavrel");

        double bestOpen = 1e9;
        for (int run = 0; run < runs; ++run) {
            const auto begin = Clock::now();
            const auto result = engine::BundleReader::open(root, {engine::BundleVerification::sizeAndCount, nullptr, true, true});
            bestOpen = std::min(bestOpen, secondsSince(begin));
            if (!result.bundle)
                return 1;
        }
        double bestPython = 1e9;
        for (int run = 0; run < runs; ++run)
            bestPython = std::min(bestPython, pythonParseSeconds(root / "bundle.json"));

        // The best of a few starts; a cold start drops the bundle and the player from the page
        // cache first. A start that shows nothing has seconds < 0.
        const auto bestStart = [&](bool cold) {
            Start best;
            best.seconds = 1e9;
            for (int run = 0; run < runs; ++run) {
                if (cold)
                    dropFromPageCache(root);
                const auto start = startPlayer(root, work / "home", screens, "bench-" + std::to_string(items));
                if (start.seconds < 0)
                    return start;
                if (start.seconds < best.seconds)
                    best = start;
            }
            return best;
        };
        const Start warm = bestStart(false);
        const Start cold = warm.seconds < 0 ? warm : bestStart(true);
        if (cold.seconds < 0) {
            std::fprintf(stderr, "the player showed nothing within 60 s\n");
            return 1;
        }
        std::printf("%6d items: first photo on 3 screens warm %.3f s, cold %.3f s after reading %.1f MB (peak %.1f MB); "
                    "open %.1f ms = %.2f x python json.load %.1f ms\n",
                    items, warm.seconds, cold.seconds, cold.bytesRead / 1e6, warm.peakKilobytes / 1024.0,
                    bestOpen * 1000, bestOpen / bestPython, bestPython * 1000);
        std::fflush(stdout);
    }
    fs::remove_all(work);
    return 0;
}
