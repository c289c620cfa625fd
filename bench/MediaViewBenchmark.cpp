// Times a 24-megapixel JPEG and a HEIC brought to the size a 1920x1080 or 3840x2160 layer
// shows, beside peers producing the same size in the same run, measured like for like:
// - whole process with whole process: this program started once per decode (--decode-once)
//   beside vipsthumbnail, `djpeg -scale` (at the smallest scale that covers the size) and
//   heif-convert, each writing its picture to a file;
// - warm with warm: the item view from request to picture, and the decode call alone, in this
//   process, beside each peer's time less its own start-up (the same peer on a tiny picture).
// Then shows photos in a row and reports the resident memory along the way (it should stay flat).
//
//   MediaViewBenchmark [photos-in-a-row]   (default 500)
//   MediaViewBenchmark --decode-once <photo> <width> <height> <output.ppm>

#include "DisplayEngine/Manager/SlideshowManager.h"
#include "DisplayEngine/MediaViews/MediaTasks.h"
#include "DisplayEngine/MediaViews/SlideshowRegularImageView.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"
#include "Platform/Imaging/ImageDecoder.h"
#include "Platform/KeyValueStore.h"
#include "BenchmarkSupport.h"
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

constexpr int runs = 5;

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
                                                   ItemViewServices::ofProcess(platform::Scheduler::current()), &m_host);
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
                                                   ItemViewServices::ofProcess(platform::Scheduler::current()), &m_host);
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
    SlideshowViewModel m_viewModel{QUuid::createUuid()};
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

int decodeOnce(const char* photo, QSize layer, const char* output)
{
    const auto header = platform::readImageHeader(std::filesystem::path(photo));
    if (!header)
        return 1;
    const auto decoded = platform::decodeImage(std::filesystem::path(photo), longEdgeShown(header->displayedSize, layer));
    return decoded && decoded->image.save(QString::fromLocal8Bit(output), "PPM") ? 0 : 1;
}

// Median wall time of a program, in milliseconds; nothing when it fails.
std::optional<double> programMilliseconds(const QString& program, const QStringList& arguments)
{
    std::vector<double> times;
    for (int attempt = 0; attempt < runs; ++attempt) {
        QElapsedTimer timer;
        timer.start();
        if (!run(program, arguments))
            return std::nullopt;
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

struct Peer {
    const char* name;
    QString program;
    std::function<QStringList(const fs::path& photo, const fs::path& output)> arguments;
};

void compare(Bench& bench, const QString& label, const fs::path& photo, const fs::path& tiny, QSize picture,
             QSize layer, const std::vector<Peer>& peers)
{
    const fs::path output = photo.parent_path() / "peer.ppm";
    const QString self = QCoreApplication::applicationFilePath();
    const auto ourProcess = programMilliseconds(
        self, {"--decode-once", QString::fromStdString(photo.string()), QString::number(layer.width()),
               QString::number(layer.height()), QString::fromStdString(output.string())});
    std::vector<double> view;
    std::vector<double> decodeCall;
    for (int attempt = 0; attempt < runs; ++attempt) {
        view.push_back(bench.showOnce(photo, layer));
        QElapsedTimer timer;
        timer.start();
        const auto decoded = platform::decodeImage(photo, longEdgeShown(picture, layer));
        decodeCall.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double ourView = median(view);
    const double ourCall = median(decodeCall);
    std::printf("%s (fitted long edge %d)\n", qPrintable(label), longEdgeShown(picture, layer));
    std::printf("  %-26s whole process %8.1f ms   warm: view %7.1f ms, decode call %7.1f ms\n", "ours",
                ourProcess.value_or(0), ourView, ourCall);
    for (const Peer& peer : peers) {
        const auto whole = programMilliseconds(peer.program, peer.arguments(photo, output));
        const auto startUp = programMilliseconds(peer.program, peer.arguments(tiny, output));
        if (!whole || !startUp || !ourProcess) {
            std::printf("  %-26s failed or missing\n", peer.name);
            continue;
        }
        const double warm = std::max(0.1, *whole - *startUp);
        std::printf("  %-26s whole process %8.1f ms (ours %.2fx)   warm %7.1f ms (ours: view %.2fx, decode call "
                    "%.2fx)\n",
                    peer.name, *whole, *ourProcess / *whole, warm, ourView / warm, ourCall / warm);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::string(argv[1]) == "--decode-once")
        return decodeOnce(argv[2], QSize(std::atoi(argv[3]), std::atoi(argv[4])), argv[5]);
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

    const auto qpath = [](const fs::path& file) { return QString::fromStdString(file.string()); };
    const auto vips = [&](QSize layer) {
        return Peer{"vipsthumbnail", "vipsthumbnail", [=](const fs::path& photo, const fs::path& output) {
                        return QStringList{qpath(photo), "--size",
                                           QStringLiteral("%1x%2").arg(layer.width()).arg(layer.height()), "-o",
                                           qpath(output)};
                    }};
    };
    Bench bench;
    for (const QSize layer : {QSize(1920, 1080), QSize(3840, 2160)}) {
        const int eighths = djpegEighths(picture, layer);
        const Peer djpeg{"djpeg -scale", "djpeg", [=](const fs::path& photo, const fs::path& output) {
                             return QStringList{"-scale", QStringLiteral("%1/8").arg(eighths), "-outfile",
                                                qpath(output), qpath(photo)};
                         }};
        compare(bench, QStringLiteral("JPEG 24 MP on %1x%2 (djpeg at %3/8)").arg(layer.width()).arg(layer.height()).arg(eighths),
                photos.front(), tinyJpeg, picture, layer, {vips(layer), djpeg});
    }
    if (haveHeic) {
        const Peer heifConvert{"heif-convert (full size)", "heif-convert",
                               [=](const fs::path& photo, const fs::path& output) {
                                   return QStringList{qpath(photo), qpath(output.parent_path() / "peer.y4m")};
                               }};
        compare(bench, "HEIC 24 MP on 1920x1080", heic, tinyHeic, picture, QSize(1920, 1080),
                {vips(QSize(1920, 1080)), heifConvert});
    } else {
        std::printf("HEIC: heif-enc is not available, skipped\n");
    }

    std::printf("Showing %d photos in a row on a 1920x1080 layer:\n", inARow);
    bench.photosInARow(photos, inARow);
    mediaTasks().waitForIdle();
    return 0;
}
