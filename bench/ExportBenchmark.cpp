// Exports generated 24-megapixel JPEGs (about 10 MB each, noisy like a real photo) and prints
// milliseconds per photo and peak memory beside the same two tiers made in the same run by
// vipsthumbnail (one process per tier, all files at once) and by ImageMagick's convert with
// the jpeg:size hint (one process per photo and tier); then SHA-256 throughput beside
// `openssl dgst -sha256` over the same files.
//
//   ExportBenchmark [photo count]   (default 40)

#include "DisplayEngine/Bundle/BundleWriter.h"
#include "Platform/Hashing.h"
#include "support/ProcessMemory.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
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

// One noisy 6000x4000 photo; the copies differ by a comment segment so none is a duplicate.
std::vector<fs::path> makePhotos(const fs::path& folder, int count)
{
    QImage image(6000, 4000, QImage::Format_RGB32);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-24, 24);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const auto channel = [&](int base) { return std::clamp(base + noise(random), 0, 255); };
            line[x] = qRgb(channel(x * 255 / 6000), channel(y * 255 / 4000), channel(128));
        }
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(92);
    writer.write(image);

    std::vector<fs::path> photos;
    fs::create_directories(folder);
    for (int index = 0; index < count; ++index) {
        const std::string comment = "photo " + std::to_string(index);
        QByteArray copy = jpeg.left(2);
        copy.append(char(0xFF)).append(char(0xFE)).append(char(0)).append(char(comment.size() + 2));
        copy.append(comment.c_str()).append(jpeg.mid(2));
        photos.push_back(folder / ("photo" + std::to_string(index) + ".jpg"));
        std::ofstream(photos.back(), std::ios::binary).write(copy.constData(), copy.size());
    }
    return photos;
}

void report(const char* name, double seconds, int photos, double peak, double reference)
{
    std::printf("%-34s %9.1f ms/photo  %8.1f MiB peak  %5.2fx the vipsthumbnail pair\n", name,
                seconds * 1000.0 / photos, peak, seconds / reference);
}

} // namespace

int main(int argc, char** argv)
{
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

    // Peers first: their time is the yardstick.
    fs::create_directories(root / "vips");
    std::vector<std::string> vipsTile{"vipsthumbnail", "-s", "1200", "-o", (root / "vips" / "%s_tile.jpg[Q=85,strip]").string()};
    std::vector<std::string> vipsFull{"vipsthumbnail", "-s", "2160", "-o", (root / "vips" / "%s_full.jpg[Q=85,strip]").string()};
    for (const auto& photo : photos) {
        vipsTile.push_back(photo.string());
        vipsFull.push_back(photo.string());
    }
    const auto tile = bench::runProgram(vipsTile);
    const auto full = bench::runProgram(vipsFull);
    const double vipsSeconds = tile.seconds + full.seconds;
    if (!tile.succeeded || !full.succeeded)
        std::printf("vipsthumbnail failed; its figures are not meaningful\n");
    report("vipsthumbnail (2 processes)", vipsSeconds, count, mebibytes(std::max(tile.peakKilobytes, full.peakKilobytes)),
           vipsSeconds);

    double convertSeconds = 0;
    double convertPeak = 0;
    fs::create_directories(root / "convert");
    for (const auto& photo : photos) {
        for (const auto& [edge, hint] : {std::pair{1200, "2400x2400"}, std::pair{2160, "4320x4320"}}) {
            const auto out = root / "convert" / (photo.stem().string() + "_" + std::to_string(edge) + ".jpg");
            const auto ran = bench::runProgram({"convert", "-define", std::string("jpeg:size=") + hint, photo.string(), "-auto-orient",
                                  "-resize", std::to_string(edge) + "x" + std::to_string(edge), "-strip", "-quality",
                                  "85", out.string()});
            convertSeconds += ran.seconds;
            convertPeak = std::max(convertPeak, mebibytes(ran.peakKilobytes));
        }
    }
    report("convert -define jpeg:size=", convertSeconds, count, convertPeak, vipsSeconds);

    struct Scenario {
        const char* name;
        BundleFlavor flavor;
        bool originals;
    };
    fs::create_directories(root / "payload" / "Tavrel");
    std::ofstream(root / "payload" / "Tavrel" / "tavrel", std::ios::binary) << std::string(40 << 20, 'p');
    for (const Scenario& scenario : {Scenario{"export, media only", BundleFlavor::mediaOnly, false},
                                     Scenario{"export, with originals", BundleFlavor::mediaOnly, true},
                                     Scenario{"export, with the player", BundleFlavor::withPlayer, true}}) {
        BundleWriteRequest request(root / "stick", "Benchmark");
        request.sourceFiles = photos;
        request.flavor = scenario.flavor;
        request.includeOriginals = scenario.originals;
        request.playerPayloadDirectory = root / "payload";
        bench::resetPeak();
        const auto start = Clock::now();
        const auto result = BundleWriter::write(request, nullptr, [] { return false; });
        const double seconds = secondsSince(start);
        if (!result.succeeded())
            std::printf("%s failed: %s\n", scenario.name, result.errorMessage()->c_str());
        report(scenario.name, seconds, count, mebibytes(bench::peakKilobytes()), vipsSeconds);
        fs::remove_all(root / "stick");
    }

    // Hashing alone, against openssl over the same bytes.
    const auto hashStart = Clock::now();
    for (const auto& photo : photos)
        platform::sha256File(photo);
    const double ourHash = secondsSince(hashStart);
    std::vector<std::string> openssl{"openssl", "dgst", "-sha256"};
    for (const auto& photo : photos)
        openssl.push_back(photo.string());
    const auto theirs = bench::runProgram(openssl);
    std::printf("\nSHA-256: %.0f MB/s here, %.0f MB/s openssl dgst (%.0f%%)\n", double(totalBytes) / ourHash / 1e6,
                double(totalBytes) / theirs.seconds / 1e6, 100.0 * theirs.seconds / ourHash);
    fs::remove_all(root);
    return 0;
}
