// Exports generated 24-megapixel JPEGs (about 10 MB each, noisy like a real photo) and prints
// milliseconds per photo and peak memory beside the same two tiers made in the same run by
// vipsthumbnail (one process per tier, all files at once; then the same pair once per core
// over a share of the files, all at the same time) and by ImageMagick's convert with the
// jpeg:size hint (one process per photo and tier). The export runs on one thread and on every
// core this process was given (its affinity, as `taskset` sets it), with the CPU per photo of
// every process beside. Every photo is a picture of its own. Then SHA-256 throughput beside `openssl dgst
// -sha256` over the same files, each a whole process hashing them all, the files in the page
// cache for both.
//
//   ExportBenchmark [photo count]   (default 40)

#include "DisplayEngine/Bundle/BundleWriter.h"
#include "Platform/Hashing.h"
#include "support/ProcessMemory.h"
#include "BenchmarkSupport.h"

#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>

#include <chrono>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace engine;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double mebibytes(long kilobytes)
{
    return double(kilobytes) / 1024.0;
}

// Noisy 6000x4000 photos, each of its own colours and noise, made on every core.
std::vector<fs::path> makePhotos(const fs::path& folder, int count)
{
    fs::create_directories(folder);
    std::vector<fs::path> photos;
    for (int index = 0; index < count; ++index)
        photos.push_back(folder / ("photo" + std::to_string(index) + ".jpg"));
    const auto make = [&](int index) {
        QImage image(6000, 4000, QImage::Format_RGB32);
        std::mt19937 random(unsigned(7 + index));
        std::uniform_int_distribution<int> noise(-24, 24);
        const int tint = index * 53 % 256;
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const auto channel = [&](int base) { return std::clamp(base + noise(random), 0, 255); };
                line[x] = qRgb(channel((x * 255 / 6000 + tint) % 256), channel(y * 255 / 4000), channel(255 - tint));
            }
        }
        QImageWriter writer(QString::fromStdString(photos[std::size_t(index)].string()), "jpeg");
        writer.setQuality(92);
        writer.write(image);
    };
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (std::size_t worker = 0; worker < std::max<std::size_t>(1, bench_support::coresGiven().size()); ++worker)
        workers.emplace_back([&] {
            for (int index = next++; index < count; index = next++)
                make(index);
        });
    for (auto& worker : workers)
        worker.join();
    return photos;
}

struct Yardsticks {
    double pair = 0;        // the vipsthumbnail pair, one process per tier
    double pairAllCores = 0; // the same pair once per core over a share of the photos
};

// A batch's time and CPU (all its processes' threads) per photo: the photos are written in one go,
// so there is no time of one photo to take a median of.
void report(const char* name, double seconds, double cpuSeconds, int photos, double peak, const Yardsticks& peers)
{
    std::printf("%-34s %9.1f ms/photo  CPU %9.1f ms/photo  %8.1f MiB peak  %5.2fx the pair  %5.2fx the pair on all "
                "cores\n",
                name, seconds * 1000.0 / photos, cpuSeconds * 1000.0 / photos, peak, seconds / peers.pair,
                seconds / peers.pairAllCores);
}

// Both vipsthumbnail tiers over the photos, as two processes; with `shares` above one, the
// photos are dealt out and every share's pair runs at the same time. Wall time and the
// largest peak of one process.
bench::ProgramRun vipsPair(const std::vector<fs::path>& photos, const fs::path& output, unsigned shares)
{
    std::vector<std::vector<std::string>> commands;
    for (unsigned share = 0; share < shares; ++share)
        for (const auto& [edge, suffix] : {std::pair{"1200", "_tile"}, std::pair{"2160", "_full"}}) {
            std::vector<std::string> command{"vipsthumbnail", "-s", edge, "-o",
                                             (output / (std::string("%s") + suffix + ".jpg[Q=85,strip]")).string()};
            for (std::size_t index = share; index < photos.size(); index += shares)
                command.push_back(photos[index].string());
            if (command.size() > 5)
                commands.push_back(std::move(command));
        }
    std::vector<bench::ProgramRun> runs(commands.size());
    const auto start = Clock::now();
    if (shares == 1) {
        for (std::size_t index = 0; index < commands.size(); ++index)
            runs[index] = bench::runProgram(commands[index]);
    } else {
        std::vector<std::thread> threads;
        for (std::size_t index = 0; index < commands.size(); ++index)
            threads.emplace_back([&, index] { runs[index] = bench::runProgram(commands[index]); });
        for (auto& thread : threads)
            thread.join();
    }
    bench::ProgramRun total;
    total.seconds = secondsSince(start);
    total.succeeded = true;
    for (const auto& run : runs) {
        total.cpuSeconds += run.cpuSeconds;
        total.succeeded = total.succeeded && run.succeeded;
        total.peakKilobytes = std::max(total.peakKilobytes, run.peakKilobytes);
    }
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--sha256") {
        // The hashing process timed beside openssl's.
        for (int index = 2; index < argc; ++index)
            platform::sha256File(argv[index]);
        return 0;
    }
    QCoreApplication application(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    const fs::path root = fs::temp_directory_path() / "orvella-export-benchmark";
    fs::remove_all(root);
    std::printf("Making %d photos of 6000x4000...\n", count);
    const auto photos = makePhotos(root / "photos", count);
    std::uintmax_t totalBytes = 0;
    for (const auto& photo : photos)
        totalBytes += fs::file_size(photo);
    std::printf("%.1f MB per photo\n\n", double(totalBytes) / count / 1e6);

    // Peers first: their time is the yardstick. "Every core" is every core this process was given.
    bench_support::printConditions();
    const auto cores = static_cast<unsigned>(std::max<std::size_t>(1, bench_support::coresGiven().size()));
    fs::create_directories(root / "vips");
    const auto pair = vipsPair(photos, root / "vips", 1);
    const auto pairAllCores = vipsPair(photos, root / "vips", cores);
    if (!pair.succeeded || !pairAllCores.succeeded)
        std::printf("vipsthumbnail failed; its figures are not meaningful\n");
    const Yardsticks peers{pair.seconds, pairAllCores.seconds};
    report("vipsthumbnail (2 processes)", pair.seconds, pair.cpuSeconds, count, mebibytes(pair.peakKilobytes), peers);
    char allCores[64];
    std::snprintf(allCores, sizeof allCores, "vipsthumbnail (2 x %u at once)", cores);
    report(allCores, pairAllCores.seconds, pairAllCores.cpuSeconds, count, mebibytes(pairAllCores.peakKilobytes), peers);

    double convertSeconds = 0;
    double convertCpu = 0;
    double convertPeak = 0;
    fs::create_directories(root / "convert");
    for (const auto& photo : photos) {
        for (const auto& [edge, hint] : {std::pair{1200, "2400x2400"}, std::pair{2160, "4320x4320"}}) {
            const auto out = root / "convert" / (photo.stem().string() + "_" + std::to_string(edge) + ".jpg");
            const auto ran = bench::runProgram({"convert", "-define", std::string("jpeg:size=") + hint, photo.string(), "-auto-orient",
                                  "-resize", std::to_string(edge) + "x" + std::to_string(edge), "-strip", "-quality",
                                  "85", out.string()});
            convertSeconds += ran.seconds;
            convertCpu += ran.cpuSeconds;
            convertPeak = std::max(convertPeak, mebibytes(ran.peakKilobytes));
        }
    }
    report("convert -define jpeg:size=", convertSeconds, convertCpu, count, convertPeak, peers);

    struct Scenario {
        const char* name;
        BundleFlavor flavor;
        bool originals;
        unsigned threads;
    };
    fs::create_directories(root / "payload" / "Tavrel");
    std::ofstream(root / "payload" / "Tavrel" / "tavrel", std::ios::binary) << std::string(40 << 20, 'p');
    for (const Scenario& scenario : {Scenario{"export, media only, one thread", BundleFlavor::mediaOnly, false, 1},
                                     Scenario{"export, media only, every core", BundleFlavor::mediaOnly, false, 0},
                                     Scenario{"export, with originals", BundleFlavor::mediaOnly, true, 0},
                                     Scenario{"export, with the player", BundleFlavor::withPlayer, true, 0}}) {
        BundleWriteRequest request(root / "stick", "Benchmark");
        fs::create_directories(request.destinationDirectory);
        request.sourceFiles = photos;
        request.flavor = scenario.flavor;
        request.includeOriginals = scenario.originals;
        request.playerPayloadDirectory = root / "payload";
        request.workerThreads = scenario.threads > 0 ? scenario.threads : cores;
        bench::resetPeak();
        const auto start = Clock::now();
        const double cpuStart = bench_support::processCpuSeconds();
        const auto result = BundleWriter::write(request, platform::Clock::current().now(), nullptr, [] { return false; });
        const double seconds = secondsSince(start);
        const double cpuSeconds = bench_support::processCpuSeconds() - cpuStart;
        if (!result.succeeded())
            std::printf("%s failed: %s\n", scenario.name, result.errorMessage()->c_str());
        report(scenario.name, seconds, cpuSeconds, count, mebibytes(bench::peakKilobytes()), peers);
        fs::remove_all(root / "stick");
    }

    // Hashing alone, against openssl over the same bytes: both whole processes, both reading
    // files already in the page cache.
    std::vector<std::string> ours{fs::read_symlink("/proc/self/exe").string(), "--sha256"};
    std::vector<std::string> openssl{"openssl", "dgst", "-sha256"};
    for (const auto& photo : photos) {
        ours.push_back(photo.string());
        openssl.push_back(photo.string());
    }
    bench::runProgram(openssl);
    const auto mine = bench::runProgram(ours);
    const auto theirs = bench::runProgram(openssl);
    std::printf("\nSHA-256: %.0f MB/s here (CPU %.0f ms), %.0f MB/s openssl dgst (CPU %.0f ms) (%.0f%%)\n",
                double(totalBytes) / mine.seconds / 1e6, mine.cpuSeconds * 1e3, double(totalBytes) / theirs.seconds / 1e6,
                theirs.cpuSeconds * 1e3, 100.0 * theirs.seconds / mine.seconds);
    bench_support::printConditions("and at the end");
    fs::remove_all(root);
    return 0;
}
