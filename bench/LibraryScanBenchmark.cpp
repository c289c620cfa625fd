// Scans a generated tree of 100,000 files (80 % photos, folders nested five deep) the way the
// main program scans the family's folders, beside GNU find listing the same tree, and prints,
// median and worst of several runs: the whole scanning process (start-up, scan and the engine's
// items a show start makes, then exit) against find's whole process; the scan plus those items
// alone, timed inside the process, against find; the items alone; and the scan's peak memory per
// photo found. Each scan runs in a fresh process of this program so that its time and peak
// memory are its own.
//
//   LibraryScanBenchmark [folder]   (default: a folder under the temporary folder, kept)

#include "Orvella/Model/Library/LibraryScanner.h"
#include "BenchmarkSupport.h"
#include "support/ProcessMemory.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench_support::median;
using bench_support::worst;

constexpr int fileCount = 100'000;
constexpr int filesPerFolder = 100;
constexpr int runs = 9;

// 4 × 5 × 5 × 10 folders, each holding one more folder: files lie five folders deep.
void generate(const fs::path& root)
{
    if (fs::exists(root / ".complete"))
        return;
    fs::remove_all(root);
    int made = 0;
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 5; ++b)
            for (int c = 0; c < 5; ++c)
                for (int d = 0; d < 10; ++d) {
                    const fs::path folder = root / ("family" + std::to_string(a)) / ("year" + std::to_string(b)) /
                                            ("event" + std::to_string(c)) / ("roll" + std::to_string(d)) / "album";
                    fs::create_directories(folder);
                    for (int i = 0; i < filesPerFolder && made < fileCount; ++i, ++made) {
                        // Four photos in five; the rest are sidecars and notes the scan passes over.
                        const char* extension = i % 5 == 4 ? (i % 10 == 4 ? ".xmp" : ".txt") : (i % 3 ? ".jpg" : ".HEIC");
                        const fs::path file = folder / ("IMG_" + std::to_string(made) + extension);
                        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                        if (fd < 0) {
                            std::perror(file.c_str());
                            std::exit(1);
                        }
                        ::close(fd);
                    }
                }
    std::fclose(std::fopen((root / ".complete").c_str(), "w"));
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Measure {
    double processSeconds = 0; // the whole process, start to exit
    long peakKilobytes = 0;
    double scanSeconds = 0; // inside the process
    long found = 0;
    double itemSeconds = 0;
};

// Runs a program; with capture, also reads "scan-seconds found item-seconds" from its output.
Measure run(const std::vector<std::string>& arguments, bool capture)
{
    const auto ran =
        bench::runProgram(arguments, capture ? bench::ProgramOutput::captured : bench::ProgramOutput::discarded);
    if (!ran.succeeded) {
        std::fprintf(stderr, "%s failed\n", arguments.front().c_str());
        std::exit(1);
    }
    Measure measure{ran.seconds, ran.peakKilobytes, 0, 0, 0};
    if (capture)
        std::sscanf(ran.output.c_str(), "%lf %ld %lf", &measure.scanSeconds, &measure.found, &measure.itemSeconds);
    return measure;
}

void report(const char* name, const std::vector<double>& seconds, const std::vector<double>& find)
{
    std::printf("%-40s median %8.1f ms, worst %8.1f ms", name, median(seconds) * 1e3, worst(seconds) * 1e3);
    if (!find.empty())
        std::printf("  (%.2fx find)", median(seconds) / median(find));
    std::printf("\n");
}

int scanOnly(const fs::path& folder)
{
    const std::string path = folder.string();
    const auto start = std::chrono::steady_clock::now();
    const auto result = orvella::LibraryScanner::scan({{path, std::nullopt}}, false, {{path, folder}},
                                                       std::make_shared<engine::ImageItemIds>());
    const double seconds = secondsSince(start);
    // The engine's items are made later, when a show starts or an export is prepared.
    const auto itemsStart = std::chrono::steady_clock::now();
    const std::size_t items = result.items.items().size();
    std::printf("%.6f %zu %.6f\n", seconds, items, secondsSince(itemsStart));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--scan-only") {
        QCoreApplication app(argc, argv);
        return scanOnly(argv[2]);
    }
    const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "orvella-scan-benchmark";
    const fs::path empty = root.string() + "-empty";
    generate(root);
    fs::create_directories(empty);
    const std::string self = fs::read_symlink("/proc/self/exe").string();

    // Warm the directory cache for both before measuring.
    run({"find", root.string(), "-type", "f"}, false);
    const Measure baseline = run({self, "--scan-only", empty.string()}, true);
    std::vector<double> processTimes, scanTimes, itemTimes, findTimes;
    Measure scan;
    for (int i = 0; i < runs; ++i) {
        scan = run({self, "--scan-only", root.string()}, true);
        processTimes.push_back(scan.processSeconds);
        scanTimes.push_back(scan.scanSeconds + scan.itemSeconds);
        itemTimes.push_back(scan.itemSeconds);
        findTimes.push_back(run({"find", root.string(), "-type", "f"}, false).processSeconds);
    }
    const double perPhoto =
        scan.found > 0 ? double(scan.peakKilobytes - baseline.peakKilobytes) * 1024.0 / double(scan.found) : 0;
    std::printf("tree: %d files, %ld photos found; %d runs each, directory cache warm\n", fileCount, scan.found, runs);
    report("scanning process, start to exit", processTimes, findTimes);
    report("scan and the items a show start makes", scanTimes, findTimes);
    report("  of which the items", itemTimes, {});
    report("find -type f, start to exit", findTimes, {});
    std::printf("scan peak %.1f MB (empty scan %.1f MB): %.0f bytes per photo found\n",
                double(scan.peakKilobytes) / 1024, double(baseline.peakKilobytes) / 1024, perPhoto);
    return 0;
}
