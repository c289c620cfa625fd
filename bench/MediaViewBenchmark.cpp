// Times a 24-megapixel JPEG and a HEIC brought to the size a 1920x1080 or 3840x2160 layer
// shows, beside peers producing the same size in the same run, measured like for like:
// - whole process with whole process, time and CPU (user and system, all threads): this program
//   started once per decode (--decode-once) beside vipsthumbnail, `djpeg -scale` (at the smallest
//   scale that covers the size, which it writes unresampled; ours is run again writing that very
//   size beside it) and heif-convert, each writing its picture to a file; median, p99 and worst
//   of runs taken in turn;
// - warm with warm: the item view from request to picture, and the decode call alone, in this
//   process, beside each peer's time less its own start-up (the same peer on a tiny picture).
// Then shows photos in a row and reports the resident memory along the way (it should stay flat).
//
//   MediaViewBenchmark [photos-in-a-row]   (default 500)
//   MediaViewBenchmark --decode-once <photo> <long edge> <output.ppm>

#include "DisplayEngine/Manager/SlideshowManager.h"
#include "DisplayEngine/Manager/Views/EngineProcess.h"
#include "DisplayEngine/MediaViews/MediaTasks.h"
#include "DisplayEngine/MediaViews/SlideshowRegularImageView.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"
#include "Platform/Imaging/ImageDecoder.h"
#include "Platform/KeyValueStore.h"
#include "BenchmarkSupport.h"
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

constexpr int runs = 11;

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
        ImageItem item(photo);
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
        auto* view = new SlideshowRegularImageView(ImageItem(photos.front()), m_viewModel, m_gestures, 1.0, nullptr,
                                                   m_process.itemViews(), &m_host);
        view->setGeometry(m_host.rect());
        m_host.show();
        view->show();
        for (int index = 0; index < count; ++index) {
            const qint64 previous = view->cachedImage().cacheKey();
            view->setImageItem(ImageItem(photos[std::size_t(index) % photos.size()]));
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
    QWidget m_host;
};

// The long edge of the picture fitted into the layer, as the view asks for it.
int longEdgeShown(QSize picture, QSize layer)
{
    const double scale = std::min(double(layer.width()) / picture.width(), double(layer.height()) / picture.height());
    return int(std::ceil(std::max(picture.width(), picture.height()) * std::min(scale, 1.0)));
}

// The smallest libjpeg scale n/8 whose picture still covers the fitted size.
int djpegEighths(QSize picture, QSize layer)
{
    const int edge = longEdgeShown(picture, layer);
    const int longSide = std::max(picture.width(), picture.height());
    for (int eighths = 1; eighths < 8; ++eighths)
        if (longSide * eighths / 8 >= edge)
            return eighths;
    return 8;
}

int decodeOnce(const char* photo, int longEdge, const char* output)
{
    const auto decoded = platform::decodeImage(std::filesystem::path(photo), longEdge);
    return decoded && decoded->image.save(QString::fromLocal8Bit(output), "PPM") ? 0 : 1;
}

// Every run of a whole program: wall time and CPU, in milliseconds.
struct ProcessRuns {
    std::vector<double> milliseconds;
    std::vector<double> cpuMilliseconds;
};

// Nothing when a run fails.
std::optional<ProcessRuns> programRuns(const std::vector<std::string>& arguments)
{
    ProcessRuns runsOf;
    for (int attempt = 0; attempt < runs; ++attempt) {
        const auto ran = bench::runProgram(arguments);
        if (!ran.succeeded)
            return std::nullopt;
        runsOf.milliseconds.push_back(ran.seconds * 1e3);
        runsOf.cpuMilliseconds.push_back(ran.cpuSeconds * 1e3);
    }
    return runsOf;
}

std::string figures(const ProcessRuns& runsOf)
{
    return "time " + bench_support::spread(runsOf.milliseconds, "%.1f") + " ms, CPU "
        + bench_support::spread(runsOf.cpuMilliseconds, "%.1f") + " ms";
}

struct Peer {
    const char* name;
    std::string program;
    std::function<std::vector<std::string>(const fs::path& photo, const fs::path& output)> arguments;
    // The long edge the peer writes when it is not the fitted one: ours is run at it beside.
    int writesLongEdge = 0;
};

void compare(Bench& bench, const QString& label, const fs::path& photo, const fs::path& tiny, QSize picture,
             QSize layer, const std::vector<Peer>& peers)
{
    const fs::path output = photo.parent_path() / "peer.ppm";
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const auto oursAt = [&](int longEdge) {
        return programRuns({self, "--decode-once", photo.string(), std::to_string(longEdge), output.string()});
    };
    const int fitted = longEdgeShown(picture, layer);
    const auto ourProcess = oursAt(fitted);
    std::vector<double> view;
    std::vector<double> decodeCall;
    for (int attempt = 0; attempt < runs; ++attempt) {
        view.push_back(bench.showOnce(photo, layer));
        QElapsedTimer timer;
        timer.start();
        const auto decoded = platform::decodeImage(photo, fitted);
        decodeCall.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double ourView = median(view);
    const double ourCall = median(decodeCall);
    std::printf("%s (fitted long edge %d)\n", qPrintable(label), fitted);
    if (!ourProcess) {
        std::printf("  ours failed\n");
        return;
    }
    std::printf("  %-26s whole process %s\n  %-26s warm: view %s ms, decode call %s ms\n", "ours",
                figures(*ourProcess).c_str(), "", bench_support::spread(view, "%.1f").c_str(),
                bench_support::spread(decodeCall, "%.1f").c_str());
    for (const Peer& peer : peers) {
        std::vector<std::string> arguments{peer.program};
        const auto add = [&](const fs::path& from) {
            std::vector<std::string> all = arguments;
            for (auto& argument : peer.arguments(from, output))
                all.push_back(std::move(argument));
            return all;
        };
        const auto whole = programRuns(add(photo));
        const auto startUp = programRuns(add(tiny));
        if (!whole || !startUp) {
            std::printf("  %-26s failed or missing\n", peer.name);
            continue;
        }
        const auto like = peer.writesLongEdge > 0 ? oursAt(peer.writesLongEdge) : ourProcess;
        if (!like) {
            std::printf("  ours at %d failed\n", peer.writesLongEdge);
            continue;
        }
        const double warm = std::max(0.1, median(whole->milliseconds) - median(startUp->milliseconds));
        std::printf("  %-26s whole process %s\n", peer.name, figures(*whole).c_str());
        if (peer.writesLongEdge > 0)
            std::printf("  %-26s whole process %s\n", ("ours at its size, " + std::to_string(peer.writesLongEdge)).c_str(),
                        figures(*like).c_str());
        std::printf("  %-26s ours %.2fx its time, %.2fx its CPU (medians); warm %7.1f ms (ours: view %.2fx, decode "
                    "call %.2fx)\n",
                    "", median(like->milliseconds) / median(whole->milliseconds),
                    median(like->cpuMilliseconds) / std::max(0.01, median(whole->cpuMilliseconds)), warm,
                    ourView / warm, ourCall / warm);
    }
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
    const int inARow = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;

    QTemporaryDir folder;
    const fs::path root = folder.path().toStdString();
    std::printf("Generating 24-megapixel photos...\n");
    const QSize picture(6000, 4000);
    std::vector<fs::path> photos;
    for (int index = 0; index < 4; ++index) {
        photos.push_back(root / ("photo" + std::to_string(index) + ".jpg"));
        writePhoto(QString::fromStdString(photos.back().string()), picture, index + 1);
    }
    const fs::path tinyJpeg = root / "tiny.jpg";
    writePhoto(QString::fromStdString(tinyJpeg.string()), QSize(16, 16), 9);
    const fs::path heic = root / "photo.heic";
    const fs::path tinyHeic = root / "tiny.heic";
    const bool haveHeic = run("heif-enc", {"-q", "80", QString::fromStdString(photos.front().string()), "-o",
                                           QString::fromStdString(heic.string())}) &&
        run("heif-enc", {"-q", "80", QString::fromStdString(tinyJpeg.string()), "-o",
                         QString::fromStdString(tinyHeic.string())});

    bench_support::printConditions();
    const auto vips = [&](QSize layer) {
        return Peer{"vipsthumbnail", "vipsthumbnail", [=](const fs::path& photo, const fs::path& output) {
                        return std::vector<std::string>{photo.string(), "--size",
                                                        std::to_string(layer.width()) + "x" + std::to_string(layer.height()),
                                                        "-o", output.string()};
                    }};
    };
    Bench bench;
    for (const QSize layer : {QSize(1920, 1080), QSize(3840, 2160)}) {
        const int eighths = djpegEighths(picture, layer);
        const Peer djpeg{"djpeg -scale", "djpeg",
                         [=](const fs::path& photo, const fs::path& output) {
                             return std::vector<std::string>{"-scale", std::to_string(eighths) + "/8", "-outfile",
                                                             output.string(), photo.string()};
                         },
                         std::max(picture.width(), picture.height()) * eighths / 8};
        compare(bench, QStringLiteral("JPEG 24 MP on %1x%2 (djpeg at %3/8)").arg(layer.width()).arg(layer.height()).arg(eighths),
                photos.front(), tinyJpeg, picture, layer, {vips(layer), djpeg});
    }
    if (haveHeic) {
        const Peer heifConvert{"heif-convert (full size)", "heif-convert",
                               [=](const fs::path& photo, const fs::path& output) {
                                   return std::vector<std::string>{photo.string(),
                                                                   (output.parent_path() / "peer.y4m").string()};
                               },
                               std::max(picture.width(), picture.height())};
        compare(bench, "HEIC 24 MP on 1920x1080", heic, tinyHeic, picture, QSize(1920, 1080),
                {vips(QSize(1920, 1080)), heifConvert});
    } else {
        std::printf("HEIC: heif-enc is not available, skipped\n");
    }

    std::printf("Showing %d photos in a row on a 1920x1080 layer:\n", inARow);
    bench.photosInARow(photos, inARow);
    mediaTasks().waitForIdle();
    bench_support::printConditions("and at the end");
    return 0;
}
