// Times camera-like 24-megapixel JPEGs (sensor noise, one tagged turned in EXIF) and a HEIC
// brought to the size a 1920x1080 or 3840x2160 layer shows, beside peers in the same run:
// - whole process with whole process: PhotoDecodeOnce (our decoding in a process that loads
//   only what it needs) started once per decode, writing the picture as PPM to /dev/null, taken
//   in turn, round after round, with `djpeg -scale` at the smallest n/8 whose picture covers
//   that size (writing that picture, unresampled, as PPM to /dev/null), vipsthumbnail,
//   heif-convert for the HEIC, and an earlier build of PhotoDecodeOnce when one is named; time
//   and CPU (user and system, all threads) per decode as median, p99 and worst, with the cores
//   from the affinity and the load; first, each one's start-up alone on a 16x16 JPEG, this
//   program's too (--decode-once);
// - warm: the item view from request to picture, and the decode call alone, in this process.
// Then shows photos in a row and reports the resident memory along the way (it should stay flat).
//
//   MediaViewBenchmark [photos-in-a-row] [--before <an earlier build of PhotoDecodeOnce>]
//                                          (default 500 photos in a row; 0 skips them)
//   MediaViewBenchmark --decode-once <photo> <long edge> <output.ppm>

#include "DisplayEngine/Core/ImageItemIds.h"
#include "DisplayEngine/Manager/SlideshowManager.h"
#include "DisplayEngine/Manager/Views/EngineProcess.h"
#include "DisplayEngine/MediaViews/MediaTasks.h"
#include "DisplayEngine/MediaViews/SlideshowRegularImageView.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"
#include "Platform/Imaging/DecodedImage.h"
#include "Platform/Imaging/ImageDecoder.h"
#include "Platform/KeyValueStore.h"
#include "BenchmarkSupport.h"
#include "PortablePixmap.h"
#include "tests/support/ProcessInputs.h"
#include "support/ProcessMemory.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace engine;
namespace fs = std::filesystem;

namespace {

using bench_support::median;
using bench_support::writePhoto;

constexpr int rounds = 31;

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

class Bench {
public:
    Bench()
    {
        m_viewModel.setUseTransientSettings(true);
        m_host.setAutoFillBackground(true);
    }

    // Milliseconds from creating and showing the view to its decoded picture.
    double showOnce(const fs::path& photo, QSize layer)
    {
        m_host.resize(layer);
        QElapsedTimer timer;
        timer.start();
        ImageItem item(m_itemIds.next(), photo);
        auto* view = new SlideshowRegularImageView(item, m_viewModel, m_gestures, 1.0, nullptr,
                                                   m_process.itemViews(), &m_host);
        view->setGeometry(m_host.rect());
        m_host.show();
        view->show();
        while (view->cachedImage().isNull())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        delete view;
        return elapsed;
    }

    void photosInARow(const std::vector<fs::path>& photos, int count)
    {
        m_host.resize(1920, 1080);
        auto* view = new SlideshowRegularImageView(ImageItem(m_itemIds.next(), photos.front()), m_viewModel, m_gestures,
                                                   1.0, nullptr, m_process.itemViews(), &m_host);
        view->setGeometry(m_host.rect());
        m_host.show();
        view->show();
        for (int index = 0; index < count; ++index) {
            const qint64 previous = view->cachedImage().cacheKey();
            view->setImageItem(ImageItem(m_itemIds.next(), photos[std::size_t(index) % photos.size()]));
            while (view->cachedImage().cacheKey() == previous)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            if ((index + 1) % 100 == 0 || index + 1 == count)
                std::printf("  after %4d photos: resident %6ld KiB, peak %6ld KiB\n", index + 1, bench::residentKilobytes(),
                            bench::peakKilobytes());
        }
        delete view;
    }

private:
    // The process as the programs make it.
    EngineProcess m_process =
        EngineProcess::start(testing_support::processInputs(platform::Scheduler::currentShared(), std::make_shared<NullHostShell>()));
    SlideshowViewModel m_viewModel{QUuid::createUuid(), m_process.playback(), SlideshowSettings::load(platform::KeyValueStore::standard()),
                                   CollageSlideshowSettings::load(platform::KeyValueStore::standard())};
    std::shared_ptr<SlideshowGestureState> m_gestures = std::make_shared<SlideshowGestureState>();
    ImageItemIds m_itemIds;
    QWidget m_host;
};

// The long edge of the picture fitted into the layer, as the view asks for it.
int longEdgeShown(QSize picture, QSize layer)
{
    const double scale = std::min(double(layer.width()) / picture.width(), double(layer.height()) / picture.height());
    return int(std::ceil(std::max(picture.width(), picture.height()) * std::min(scale, 1.0)));
}

// The smallest n/8 at which libjpeg's picture (each side rounded up) still covers the stored
// size shown.
int djpegEighths(QSize stored, QSize shown)
{
    const auto covers = [](int side, int eighths, int wanted) { return (side * eighths + 7) / 8 >= wanted; };
    for (int eighths = 1; eighths < 8; ++eighths)
        if (covers(stored.width(), eighths, shown.width()) && covers(stored.height(), eighths, shown.height()))
            return eighths;
    return 8;
}

int decodeOnce(const char* photo, int longEdge, const char* output)
{
    const auto decoded = platform::decodeImage(std::filesystem::path(photo), longEdge);
    return decoded && bench_support::writePortablePixmap(decoded->image, output) ? 0 : 1;
}

// Every run of a whole program: wall time and CPU, in milliseconds.
struct ProcessRuns {
    std::vector<double> milliseconds;
    std::vector<double> cpuMilliseconds;
};

struct Contender {
    std::string name;
    std::vector<std::string> arguments;
};

// Each contender once per round, in turn, so that what the machine does meanwhile falls on all
// alike. Nothing when a run fails.
std::optional<std::vector<ProcessRuns>> alternated(const std::vector<Contender>& contenders)
{
    std::vector<ProcessRuns> all(contenders.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t index = 0; index < contenders.size(); ++index) {
            const auto ran = bench::runProgram(contenders[index].arguments);
            if (!ran.succeeded) {
                std::printf("  %s failed\n", contenders[index].name.c_str());
                return std::nullopt;
            }
            all[index].milliseconds.push_back(ran.seconds * 1e3);
            all[index].cpuMilliseconds.push_back(ran.cpuSeconds * 1e3);
        }
    }
    return all;
}

bool installed(const char* program) { return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty(); }

void printRuns(const std::vector<Contender>& contenders, const std::vector<ProcessRuns>& results)
{
    const ProcessRuns& ours = results.front();
    for (std::size_t index = 0; index < contenders.size(); ++index) {
        const ProcessRuns& runsOf = results[index];
        std::printf("  %-34s time %s ms, CPU %s ms\n", contenders[index].name.c_str(),
                    bench_support::spread(runsOf.milliseconds, "%.1f").c_str(),
                    bench_support::spread(runsOf.cpuMilliseconds, "%.1f").c_str());
        if (index > 0)
            std::printf("  %-34s ours %.2fx its time, %.2fx its CPU (medians)\n", "",
                        median(ours.milliseconds) / median(runsOf.milliseconds),
                        median(ours.cpuMilliseconds) / std::max(0.01, median(runsOf.cpuMilliseconds)));
    }
}

// What each whole process costs before it decodes anything worth the name.
void startUps(const fs::path& tiny, const std::string& before)
{
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    std::vector<Contender> contenders{{"ours", {PHOTO_DECODE_ONCE, tiny.string(), "16", "/dev/null"}},
                                      {"ours, in this program", {self, "--decode-once", tiny.string(), "16", "/dev/null"}}};
    if (!before.empty())
        contenders.push_back({"ours before", {before, tiny.string(), "16", "/dev/null"}});
    contenders.push_back({"djpeg", {"djpeg", "-outfile", "/dev/null", tiny.string()}});
    std::printf("Start-up: a 16x16 JPEG, %d rounds\n", rounds);
    if (const auto results = alternated(contenders))
        printRuns(contenders, *results);
}

// Ours (and the earlier build, when named) decoding to the fitted size, then the peers.
void compare(Bench& bench, const QString& label, const fs::path& photo, QSize shown, QSize layer,
             const std::string& before, const std::vector<Contender>& peers)
{
    const int fitted = longEdgeShown(shown, layer);
    const auto decodeOnceBy = [&](const std::string& program) {
        return std::vector<std::string>{program, photo.string(), std::to_string(fitted), "/dev/null"};
    };
    std::vector<Contender> contenders{{"ours", decodeOnceBy(PHOTO_DECODE_ONCE)}};
    if (!before.empty())
        contenders.push_back({"ours before", decodeOnceBy(before)});
    contenders.insert(contenders.end(), peers.begin(), peers.end());
    std::printf("%s (fitted long edge %d), %d rounds\n", qPrintable(label), fitted, rounds);
    const auto results = alternated(contenders);
    if (!results)
        return;
    printRuns(contenders, *results);
    std::vector<double> view;
    std::vector<double> decodeCall;
    for (int attempt = 0; attempt < 11; ++attempt) {
        view.push_back(bench.showOnce(photo, layer));
        QElapsedTimer timer;
        timer.start();
        const auto decoded = platform::decodeImage(photo, fitted);
        decodeCall.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("  %-34s warm: view %s ms, decode call %s ms\n", "ours", bench_support::spread(view, "%.1f").c_str(),
                bench_support::spread(decodeCall, "%.1f").c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--decode-once")
        return decodeOnce(argv[2], std::atoi(argv[3]), argv[4]);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    platform::KeyValueStore::setStandard(std::make_shared<platform::InMemoryKeyValueStore>());
    int inARow = 500;
    std::string before;
    for (int index = 1; index < argc; ++index) {
        if (std::string(argv[index]) == "--before" && index + 1 < argc)
            before = fs::absolute(argv[++index]).string();
        else
            inARow = std::max(0, std::atoi(argv[index]));
    }

    QTemporaryDir folder;
    const fs::path root = folder.path().toStdString();
    std::printf("Generating 24-megapixel photos...\n");
    const QSize stored(6000, 4000);
    // As a camera held upright and one held turned write them.
    struct Photo {
        fs::path file;
        int orientation;
    };
    std::vector<Photo> cameraPhotos;
    for (const int orientation : {1, 6}) {
        cameraPhotos.push_back({root / ("camera" + std::to_string(orientation) + ".jpg"), orientation});
        writePhoto(QString::fromStdString(cameraPhotos.back().file.string()), stored, orientation + 10, orientation);
    }
    std::vector<fs::path> photos;
    for (int index = 0; index < 4; ++index) {
        photos.push_back(root / ("photo" + std::to_string(index) + ".jpg"));
        writePhoto(QString::fromStdString(photos.back().string()), stored, index + 1);
    }
    const fs::path heic = root / "photo.heic";
    const bool haveHeic = run("heif-enc", {"-q", "80", QString::fromStdString(photos.front().string()), "-o",
                                           QString::fromStdString(heic.string())});

    bench_support::printConditions();
    const fs::path vipsOutput = root / "vips.ppm";
    const auto vips = [&](const fs::path& photo, QSize layer) {
        return Contender{"vipsthumbnail (to a file)",
                         {"vipsthumbnail", photo.string(), "--size",
                          std::to_string(layer.width()) + "x" + std::to_string(layer.height()), "-o", vipsOutput.string()}};
    };
    const fs::path tiny = root / "tiny.jpg";
    writePhoto(QString::fromStdString(tiny.string()), QSize(16, 16), 9);
    startUps(tiny, before);
    Bench bench;
    for (const Photo& photo : cameraPhotos) {
        const QSize shown = platform::orientedSize(stored, photo.orientation);
        for (const QSize layer : {QSize(1920, 1080), QSize(3840, 2160)}) {
            const QSize storedShown =
                platform::orientedSize(platform::sizeForLongEdge(shown, longEdgeShown(shown, layer)), photo.orientation);
            const int eighths = djpegEighths(stored, storedShown);
            std::vector<Contender> peers{{"djpeg -scale " + std::to_string(eighths) + "/8",
                                          {"djpeg", "-scale", std::to_string(eighths) + "/8", "-outfile", "/dev/null",
                                           photo.file.string()}}};
            if (installed("vipsthumbnail"))
                peers.push_back(vips(photo.file, layer));
            compare(bench,
                    QStringLiteral("JPEG 24 MP, EXIF orientation %1, on %2x%3").arg(photo.orientation).arg(layer.width()).arg(layer.height()),
                    photo.file, shown, layer, before, peers);
        }
    }
    if (haveHeic && installed("heif-convert")) {
        const std::string self = QCoreApplication::applicationFilePath().toStdString();
        std::vector<Contender> peers{
            {"heif-convert (full size, to a file)", {"heif-convert", heic.string(), (root / "peer.y4m").string()}},
            {"ours at full size", {self, "--decode-once", heic.string(), std::to_string(stored.width()), "/dev/null"}}};
        if (installed("vipsthumbnail"))
            peers.push_back(vips(heic, QSize(1920, 1080)));
        compare(bench, "HEIC 24 MP on 1920x1080", heic, stored, QSize(1920, 1080), before, peers);
    } else {
        std::printf("HEIC: heif-enc or heif-convert is not available, skipped\n");
    }

    if (inARow > 0) {
        std::printf("Showing %d photos in a row on a 1920x1080 layer:\n", inARow);
        bench.photosInARow(photos, inARow);
    }
    mediaTasks().waitForIdle();
    bench_support::printConditions("and at the end");
    return 0;
}
