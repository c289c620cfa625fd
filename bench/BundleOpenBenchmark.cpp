// Opens a generated bundle of the tested size at each check level and prints items per second
// and peak memory beside the time Python's json.load takes to parse the same manifest. The
// decode level uses a probe that reads each file's first bytes; the real probe decodes.
//
//   BundleOpenBenchmark [folder]   (default: a fresh folder under the temporary folder)

#include "DisplayEngine/Bundle/BundleFormat.h"
#include "DisplayEngine/Bundle/BundleHash.h"
#include "DisplayEngine/Bundle/BundleManifest.h"
#include "DisplayEngine/Bundle/BundleReader.h"
#include "support/ProcessMemory.h"
#include "BenchmarkSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string_view>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace engine;
namespace fs = std::filesystem;

namespace {

// The count generate() writes and openOnce() demands back, so a folder reused from an earlier run
// must hold exactly this many items or the timed opens fail.
constexpr int itemCount = BundleFormat::testedItemCount;
constexpr int runs = 15;

// Replaces the file's whole content or ends the program: a short write counts as a failure too,
// since a truncated file would no longer match the size and digest the manifest records for it.
void writeBytes(const fs::path& file, const std::string& bytes)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        std::perror(file.c_str());
        std::exit(1);
    }
    ::close(fd);
}

// A bundle shaped like a real export (two stills per photo, every tenth item a video with a
// poster, digests throughout), with small files so that the full check stays quick to run.
void generate(const fs::path& root)
{
    fs::create_directories(root / "media/tile");
    fs::create_directories(root / "media/full");
    fs::create_directories(root / "media/video");
    // A fixed seed: ids and file contents come out the same at every generation, so separately
    // generated folders hold the same bundle.
    std::mt19937_64 random(2024);
    BundleManifest manifest;
    manifest.format = std::string(BundleFormat::formatIdentifier);
    manifest.formatVersion = BundleFormat::formatVersion;
    manifest.minReaderVersion = BundleFormat::minReaderVersion;
    manifest.bundleId = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
    manifest.title = "Benchmark";
    manifest.createdUtc = "2024-05-01T09:30:00Z";
    BundlePlaybackJSON playback;
    playback.sort = "random";
    playback.shuffleSeed = 42;
    playback.intervalSeconds = 5.0;
    manifest.playback = playback;
    manifest.items = std::vector<BundleItem>{};
    manifest.items->reserve(itemCount);
    std::string bytes;
    for (int i = 0; i < itemCount; ++i) {
        // Sixteen hex digits hold any 64-bit value, and one more char holds the terminator; the
        // zero padding keeps every id, and so every file name, equally long.
        char id[17];
        std::snprintf(id, sizeof id, "%016llx", static_cast<unsigned long long>(random()));
        BundleItem item;
        item.id = id;
        // Items 0, 10, 20 and so on are videos; they get the two stills as well as the video file.
        const bool video = i % 10 == 0;
        item.mediaType = video ? "video" : "image";
        item.sourceName = "IMG_" + std::to_string(10000 + i) + (video ? ".MOV" : ".JPG");
        item.sourceBytes = 4'000'000 + i;
        item.sourceCreatedUtc = "2024-05-01T09:30:00Z";
        item.sourceModifiedUtc = "2024-05-02T10:00:00Z";
        item.assets = std::map<std::string, BundleAsset>{};
        // Writes one file of random bytes and records its true size and digest, so that checks
        // against either pass. The width and height are only claimed: a tile is 700 bytes of noise
        // said to be 1200 × 900. It fills the current item through a reference, so it must run
        // before the item is moved into the manifest.
        const auto addAsset = [&](const std::string& key, const std::string& path, std::size_t size, int width,
                                  int height) {
            // The buffer lives outside the loop, so its allocation is reused from file to file.
            bytes.resize(size);
            for (auto& c : bytes)
                c = static_cast<char>(random());
            writeBytes(root / path, bytes);
            BundleAsset asset;
            asset.path = path;
            if (width > 0) {
                asset.width = width;
                asset.height = height;
            }
            asset.bytes = static_cast<std::int64_t>(size);
            asset.sha256 = BundleHash::sha256(bytes);
            if (key == "video") {
                asset.durationSeconds = 12.5;
                asset.container = "mov";
                asset.videoCodec = "h264";
                asset.audioCodec = "aac";
                asset.hasAudio = true;
            }
            (*item.assets)[key] = asset;
        };
        addAsset("tile", "media/tile/" + std::string(id) + ".jpg", 700, 1200, 900);
        addAsset("full", "media/full/" + std::string(id) + ".jpg", 1500, 2160, 1620);
        if (video)
            addAsset("video", "media/video/" + std::string(id) + ".mov", 3000, 1920, 1080);
        manifest.items->push_back(std::move(item));
    }
    // Written last, because main() takes this file's presence as the sign of a finished bundle: a
    // generation stopped before this point is done again at the next run on that folder.
    writeBytes(root / BundleFormat::manifestFileName, manifest.jsonData());
}

// Reads the first bytes, as a decoder's header check would.
class HeaderProbe final : public BundleAssetProbing {
public:
    // True once at least one byte can be read; a missing or empty file fails. The bytes themselves
    // are not looked at, which is why the generated noise passes as pictures and videos.
    bool probe(const fs::path& file) override
    {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return false;
        char header[16];
        const bool ok = ::read(fd, header, sizeof header) > 0;
        ::close(fd);
        return ok;
    }
};

struct Measure {
    // What the program measured and printed itself, without its start-up; the CPU time below
    // includes that start-up.
    double seconds = 0;
    double cpuSeconds = 0; // of the whole process
    long peakKilobytes = 0;
};

// Runs a program that prints the seconds of its own timed work; its peak is measured outside.
Measure runAndRead(const std::vector<std::string>& arguments)
{
    // Captured, because the program's standard output is the measurement itself.
    const auto run = bench::runProgram(arguments, bench::ProgramOutput::captured);
    if (!run.succeeded) {
        std::fprintf(stderr, "%s failed\n", arguments.front().c_str());
        std::exit(1);
    }
    // The conversion stops at the newline after the number; output that does not begin with a
    // number throws.
    return {std::stod(run.output), run.cpuSeconds, run.peakKilobytes};
}

// Every run of a measure, the peer's and ours taken in turn so that both see the same load.
struct Runs {
    std::vector<double> milliseconds;
    std::vector<double> cpuMilliseconds;
    long peakKilobytes = 0;

    // Keeps every timing for the median and spread, but only the highest peak of all the runs. A
    // measure of 0.25 s is stored as 250 ms.
    void add(const Measure& measure)
    {
        milliseconds.push_back(measure.seconds * 1e3);
        cpuMilliseconds.push_back(measure.cpuSeconds * 1e3);
        peakKilobytes = std::max(peakKilobytes, measure.peakKilobytes);
    }
};

// The names do double duty: main() passes them to the child process, where openOnce() looks them
// up, and prints them as row labels. The order matches the indexes of main()'s results.
const std::pair<const char*, BundleVerification> levels[] = {{"sizeAndCount", BundleVerification::sizeAndCount},
                                                             {"decode", BundleVerification::decode},
                                                             {"full", BundleVerification::full}};

// One open in this fresh process; prints its seconds.
int openOnce(const fs::path& root, std::string_view level)
{
    // Stays in force when the name matches no level.
    BundleVerification verification = BundleVerification::sizeAndCount;
    for (const auto& [name, value] : levels)
        if (name == level)
            verification = value;
    const BundleOpenOptions options{verification, std::make_shared<HeaderProbe>(), true, true};
    // The options and the probe are made before the clock starts, so only the open is timed.
    const auto start = std::chrono::steady_clock::now();
    const auto result = BundleReader::open(root, options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // An open that lost items would look fast, so it counts as a failure; the exit status of 1
    // then makes the parent stop instead of recording a time.
    if (!result.isSuccess() || result.bundle->items().size() != static_cast<std::size_t>(itemCount)) {
        std::fprintf(stderr, "open failed: %s\n", result.error ? result.error->message.c_str() : "items lost");
        return 1;
    }
    // The one line on standard output, which the parent parses; failures are reported on standard
    // error.
    std::printf("%.6f\n", seconds);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Checked before anything else, or the child would take the flag for a folder name and start a
    // benchmark of its own.
    if (argc == 4 && std::string_view(argv[1]) == "--open-once")
        return openOnce(argv[2], argv[3]);
    // The process id keeps two runs without a folder argument apart.
    const fs::path root = argc > 1 ? fs::path(argv[1])
                                   : fs::temp_directory_path() / ("orvella-bundle-bench-" + std::to_string(::getpid()));
    // A folder that already has a manifest is measured as it stands, without being written to.
    const bool generated = !fs::exists(root / BundleFormat::manifestFileName);
    if (generated) {
        std::printf("generating %d items in %s\n", itemCount, root.c_str());
        generate(root);
    }
    const auto manifest = root / BundleFormat::manifestFileName;
    std::printf("bundle.json: %.1f MB, %d items; %d runs of each, each in a fresh process, in turn\n",
                static_cast<double>(fs::file_size(manifest)) / 1e6, itemCount, runs);
    bench_support::printConditions();

    // Python's parse alone, timed inside the interpreter; CPU is the whole interpreter's.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    Runs peer;
    Runs ours[std::size(levels)];
    for (int run = 0; run < runs; ++run) {
        // The clock starts after the imports and covers opening, reading and parsing the file.
        peer.add(runAndRead({"python3", "-c",
                             "import json,sys,time\nt=time.perf_counter()\njson.load(open(sys.argv[1]))\n"
                             "print(time.perf_counter()-t)\n",
                             manifest.string()}));
        for (std::size_t level = 0; level < std::size(levels); ++level)
            ours[level].add(runAndRead({self, "--open-once", root.string(), levels[level].first}));
    }
    using bench_support::median;
    using bench_support::spread;
    std::printf("%-17s %s ms, process CPU %s ms, peak %6.1f MB\n", "python3 json.load",
                spread(peer.milliseconds, "%.1f").c_str(), spread(peer.cpuMilliseconds, "%.1f").c_str(),
                static_cast<double>(peer.peakKilobytes) / 1024);
    for (std::size_t level = 0; level < std::size(levels); ++level) {
        const Runs& measure = ours[level];
        // A median of 200 ms for 10,000 items would print 50,000 items/s. The last figure is our
        // median over Python's: 50 ms against 100 ms gives 0.50x, so below 1 the open beats the
        // bare parse.
        std::printf("%-17s %s ms, process CPU %s ms, %9.0f items/s at the median, peak %6.1f MB, %.2fx python's "
                    "parse time\n",
                    levels[level].first, spread(measure.milliseconds, "%.1f").c_str(),
                    spread(measure.cpuMilliseconds, "%.1f").c_str(), itemCount / (median(measure.milliseconds) / 1e3),
                    static_cast<double>(measure.peakKilobytes) / 1024,
                    median(measure.milliseconds) / median(peer.milliseconds));
    }
    bench_support::printConditions("and at the end");
    // Only the temporary folder made by this run is deleted; a folder named on the command line
    // stays, even when it was filled here, and can be reused.
    if (generated && argc <= 1)
        fs::remove_all(root);
    return 0;
}
