// Runs a Photo Wall (scrolling flow wall, tiles cycling) and a Memory Table (cards dropping onto a
// scatter wall) for minutes at 1920x1080 and 3840x2160 with a pool of thousands of full-sized
// JPEGs, painting at the wall's own frame clock (30 frames a second for the Photo Wall, 60 for the
// Memory Table) on this thread while one worker decodes. The wall's clock is stepped one frame at
// a time, and each frame's real time passes too, a table's rest as much as a falling card: the
// decodes run beside the frames as they do in the program, never waited for. A frame is all the painting thread does for it
// (heartbeat, pictures that arrived, and the paint of where the frame differs from the last, as
// the view's frame clock asks; a table at rest sends no frame and is not counted). Reports its cost as the process's CPU time over the
// frame (every thread: the painting thread, Qt's pooled drawing threads and the decoding worker
// while it runs), the elapsed frame time and the painting thread's own CPU time (99th percentile
// and worst first, then the median; on a shared machine the elapsed time also measures the
// neighbours), the Memory Table's most cards drawn on their own in one frame, the first
// frame of a new wall on its own (the wall appearing, laying itself out and painting once, into a
// window whose buffer already exists), the resident memory along the way (it should stay flat
// after the first minute), how many decodes ran on the painting thread (none may), and the
// loader's decode of one tile beside vipsthumbnail making the same tile, each as a whole process
// that starts, decodes and writes the tile. A fixed loop of about a
// frame's work, timed the same way after every frame, shows how far this machine's neighbours
// alone stretch a thread's CPU time: worst frames near its worst are noise.
//
//   CollageWallBenchmark [minutes] [pool] [height] [flow|table]   (defaults 3, 5000, both sizes, both walls)
//   CollageWallBenchmark --decode-tile PHOTO WIDTH OUTPUT          (one tile's decode, as the run times it)

#include "DisplayEngine/Collage/CollageCoordinator.h"
#include "DisplayEngine/Collage/CollageHeartbeats.h"
#include "DisplayEngine/Collage/CollageWall.h"
#include "DisplayEngine/Collage/Views/CollageImageLoader.h"
#include "DisplayEngine/Collage/Views/CollageWallView.h"
#include "DisplayEngine/Collage/Views/CollageWallsShown.h"
#include "DisplayEngine/Core/HostShell.h"
#include "DisplayEngine/Core/ImageItemIds.h"
#include "DisplayEngine/MediaViews/MediaTasks.h"
#include "DisplayEngine/MediaViews/VideoPreviewFrameExtractor.h"
#include "DisplayEngine/Core/TagManager.h"
#include "DisplayEngine/Core/UndecodableMedia.h"
#include "Platform/KeyValueStore.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Scheduler.h"
#include "BenchmarkSupport.h"
#include "support/ProcessMemory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <time.h>

using namespace engine;
namespace fs = std::filesystem;

namespace {

constexpr int distinctPhotos = 24;

// What the program's window asks of the X server for a part of a frame moved as it is, done here
// by the painting thread itself so that its time counts: each row of `area` copied `by` along.
void moveWithin(QImage& image, const QRect& area, QPoint by)
{
    const QRect to = area.translated(by) & area & image.rect();
    if (to.isEmpty())
        return;
    const QRect from = to.translated(-by);
    const int bytes = to.width() * 4;
    const auto row = [&](int index) {
        std::memmove(image.scanLine(to.top() + index) + to.left() * 4,
                     image.constScanLine(from.top() + index) + from.left() * 4, std::size_t(bytes));
    };
    if (by.y() > 0) {
        for (int index = to.height() - 1; index >= 0; --index)
            row(index);
    } else {
        for (int index = 0; index < to.height(); ++index)
            row(index);
    }
}

using bench_support::median;
using bench_support::percentile;
using bench_support::worst;
using bench_support::writePhoto;

// CPU time of the calling thread: what a frame costs, without the time the machine's other work
// kept this thread off a core.
double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// CPU time of every thread of the process.
double processCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

constexpr const char* decodeTileArgument = "--decode-tile";

// The loader's decode of one tile as a process of its own, as the peer runs: it starts, decodes
// the tile and writes it.   CollageWallBenchmark --decode-tile PHOTO WIDTH OUTPUT
int decodeTileProcess(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5)
        return 2;
    const QImage picture = CollageImageLoader::decodeForBox(argv[2], QSize(std::atoi(argv[3]), 0));
    return !picture.isNull() && picture.save(QString::fromLocal8Bit(argv[4]), "PPM") ? 0 : 1;
}

// Milliseconds a process took from its start to its end; nothing when it failed.
std::optional<double> timeProcess(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return double(timer.nsecsElapsed()) / 1e6;
}

// One tile's decode by the loader against vipsthumbnail making the same width, both whole
// processes writing the tile uncompressed, taken in turns.
void compareTileDecode(const fs::path& photo, int width, const QString& outputFolder)
{
    std::vector<double> ours;
    std::vector<double> peer;
    const QString file = QString::fromStdString(photo.string());
    for (int run = 0; run < 9; ++run) {
        const auto own = timeProcess(QCoreApplication::applicationFilePath(),
                                     {decodeTileArgument, file, QString::number(width), outputFolder + "/ours.ppm"});
        const auto theirs = timeProcess("vipsthumbnail", {file, "--size", QString::number(width), "-o",
                                                          outputFolder + "/peer.ppm"});
        if (!own || !theirs) {
            std::printf("tile decode: %s failed\n", own ? "vipsthumbnail" : "our decoding process");
            return;
        }
        ours.push_back(*own);
        peer.push_back(*theirs);
    }
    std::printf("tile decode %4d wide, whole processes, %zu runs each:\n"
                "  ours worst %7.1f ms, median %7.1f ms   vipsthumbnail worst %7.1f ms, median %7.1f ms   "
                "ratio of medians %.2f\n",
                width, ours.size(), worst(ours), median(ours), worst(peer), median(peer), median(ours) / median(peer));
}

// The same arithmetic every time: what the machine, not the wall, does to a measured time.
double fixedWorkMilliseconds()
{
    const double start = threadCpuMilliseconds();
    volatile double sum = 0;
    for (int step = 0; step < 300000; ++step)
        sum = sum + step * 0.5;
    return threadCpuMilliseconds() - start;
}

// The walls' settings, as a program's start-up makes them on its preferences.
CollageSlideshowSettingsStore& collageSettings()
{
    static auto* settings = new CollageSlideshowSettingsStore(platform::KeyValueStore::standardShared());
    return *settings;
}

void runWall(QSize size, CollageLayout layout, const std::vector<ImageItem>& pool, double minutes)
{
    // The window's buffer exists before a wall's first frame (a new wall replaces another in it).
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::black);
    const double appearStart = threadCpuMilliseconds();
    auto scheduler = std::make_shared<platform::FakeScheduler>();
    CollageCoordinator coordinator;
    VideoPreviewFrameStore moments(std::make_shared<platform::InMemoryKeyValueStore>());
    const auto host = std::make_shared<NullHostShell>();
    UndecodableMedia undecodable(host);
    TagManager tags(std::make_shared<platform::InMemoryKeyValueStore>(), scheduler, std::make_shared<NullAnalyticsSink>());
    VideoPreviewFrameExtractor posters(moments, undecodable, mediaTasks(), platform::NotificationCenter::shared(),
                                       systemUniformRandom());
    CollageImageLoader loader(posters, 1);
    CollageHeartbeats heartbeats;
    CollageWallsShown wallsShown;
    CollageWall::Inputs inputs;
    inputs.pool = pool;
    inputs.layout = layout;
    std::mt19937_64 generator(42);
    auto wall = std::make_unique<CollageWall>(std::move(inputs), collageSettings(), &coordinator,
                                              *scheduler, [&generator](double low, double high) {
                                                  return std::uniform_real_distribution<double>(low, high)(generator);
                                              });
    CollageWall* model = wall.get();
    CollageWallView view(std::move(wall), {loader, tags, undecodable,
                                           platform::NotificationCenter::shared(),
                                           platform::KeyValueStore::standardShared(), host,
                                           CollageWallView::PointerInput::taken, heartbeats, wallsShown,
                                           systemUniformRandom(), qApp});
    view.resize(size);
    model->setSize(size.width(), size.height());
    model->appear();

    const double appearing = threadCpuMilliseconds() - appearStart;
    std::vector<double> elapsedTimes;
    std::vector<double> cpu;
    std::vector<double> processCpu;
    std::vector<double> fixedWork;
    std::size_t mostCardsDrawn = 0;
    double firstFrame = 0;
    const double framesPerSecond = 1000.0 / view.frameTimerInterval();
    const int frames = static_cast<int>(minutes * 60 * framesPerSecond);
    const int framesPerMinute = static_cast<int>(60 * framesPerSecond);
    long residentAtMinute = 0;
    long residentMax = 0;
    QElapsedTimer pace;
    pace.start();
    for (int frame = 0; frame < frames; ++frame) {
        scheduler->advance(platform::Seconds(1 / framesPerSecond));
        // A frame is everything the painting thread does for it: the heartbeat, pictures that
        // arrived, and the paint.
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMilliseconds();
        const double processStart = processCpuMilliseconds();
        if (std::floor(frame / framesPerSecond / CollageWall::heartbeat)
            != std::floor((frame - 1) / framesPerSecond / CollageWall::heartbeat))
            model->tick();
        QCoreApplication::processEvents();
        // As the frame clock does: parts of the last frame moved as they are, and only where
        // the frame differs from them drawn.
        CollageWallPainter::Frame next = view.nextFrame();
        if (frame == 0)
            next = {{}, QRegion(view.rect())};
        const QRegion changed = next.region;
        for (const CollageWallPainter::Frame::Move& move : next.moves)
            moveWithin(target, move.area, move.by);
        if (!changed.isEmpty())
            view.render(&target, QPoint(), changed);
        const double cpuElapsed = threadCpuMilliseconds() - cpuStart;
        const double processElapsed = processCpuMilliseconds() - processStart;
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        mostCardsDrawn = std::max(mostCardsDrawn, view.cardsDrawnLastFrame());
        // The first second fills the wall while its pictures arrive; it is load, not a frame.
        if (frame == 0)
            firstFrame = appearing + cpuElapsed;
        fixedWork.push_back(fixedWorkMilliseconds());
        // A table at rest sends no frame, and its frame clock stands still.
        if (frame >= framesPerSecond && !next.isEmpty()) {
            elapsedTimes.push_back(elapsed);
            cpu.push_back(cpuElapsed);
            processCpu.push_back(processElapsed);
        }
        // The rest of the frame's time passes as it does in the program, the decodes running on
        // and their pictures arriving; a frame that took longer leaves the next one less.
        const qint64 due = qint64((frame + 1) * 1e9 / framesPerSecond);
        if (const qint64 left = due - pace.nsecsElapsed(); left > 0) {
            QEventLoop rest;
            QTimer::singleShot(int((left + 999999) / 1000000), Qt::PreciseTimer, &rest, &QEventLoop::quit);
            rest.exec();
        }
        if (frame % framesPerMinute == framesPerMinute - 1) {
            const long resident = bench::residentKilobytes();
            if (residentAtMinute == 0)
                residentAtMinute = resident;
            residentMax = std::max(residentMax, resident);
            std::printf("  %dx%d minute %2d: resident %ld MB, cache %zu pictures %lld MB\n", size.width(), size.height(),
                        (frame + 1) / framesPerMinute, resident / 1024, loader.cachedCount(),
                        static_cast<long long>(loader.cachedBytes() >> 20));
        }
    }
    loader.waitForIdle();
    std::printf("%s %dx%d over %.1f minutes, %zu frames\n"
                "  elapsed per frame (includes waiting for a core): p99 %.2f ms, worst %.2f ms (median %.2f ms)\n"
                "  process CPU per frame (all threads): p99 %.2f ms, worst %.2f ms (median %.2f ms)\n"
                "  painting thread's own time: p99 %.2f ms, p99.9 %.2f ms, worst %.2f ms (median %.2f ms); "
                "first frame %.1f ms\n"
                "  cards drawn on their own in one frame, beside the table's picture: at most %zu\n"
                "  the machine's noise on the same clock: a fixed loop of median %.2f ms took at worst %.2f ms\n"
                "  decodes %d (dropped %d, on the painting thread %d); resident after minute 1 %ld MB, highest %ld MB\n",
                layout == CollageLayout::flow ? "Photo Wall" : "Memory Table", size.width(), size.height(), minutes,
                cpu.size(), percentile(elapsedTimes, 0.99), worst(elapsedTimes), median(elapsedTimes),
                percentile(processCpu, 0.99), worst(processCpu), median(processCpu), percentile(cpu, 0.99),
                percentile(cpu, 0.999), worst(cpu), median(cpu), firstFrame, mostCardsDrawn, median(fixedWork),
                worst(fixedWork), loader.decodesStarted(), loader.decodesDropped(), loader.decodesOnCallerThread(),
                residentAtMinute / 1024, residentMax / 1024);
    // The floor beside it: one copy of a whole frame, what any frame of a moving wall must hand on.
    QImage from(size, QImage::Format_ARGB32_Premultiplied);
    from.fill(Qt::darkBlue);
    std::vector<double> copies;
    for (int copy = 0; copy < 200; ++copy) {
        QElapsedTimer timer;
        timer.start();
        std::memcpy(target.bits(), from.constBits(), std::size_t(from.sizeInBytes()));
        copies.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("  one copy of the frame beside it: %s ms; the painting thread's median %.2fx that\n",
                bench_support::spread(copies).c_str(), median(cpu) / std::max(1e-6, median(copies)));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == decodeTileArgument)
        return decodeTileProcess(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::KeyValueStore::setStandard(std::make_shared<platform::InMemoryKeyValueStore>());
    const double minutes = argc > 1 ? std::max(0.1, std::atof(argv[1])) : 3;
    const int poolSize = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5000;

    QTemporaryDir folder;
    const fs::path root = folder.path().toStdString();
    std::vector<fs::path> originals;
    for (int index = 0; index < distinctPhotos; ++index) {
        const fs::path file = root / ("photo" + std::to_string(index) + ".jpg");
        const QSize photoSize = index % 3 == 0 ? QSize(3000, 4000) : QSize(4000, 3000);
        writePhoto(QString::fromStdString(file.string()), photoSize, index);
        originals.push_back(file);
    }
    // Every item is its own file name, so the wall decodes and caches each one on its own.
    std::vector<ImageItem> pool;
    ImageItemIds itemIds;
    for (int index = 0; index < poolSize; ++index) {
        const fs::path link = root / ("item" + std::to_string(index) + ".jpg");
        fs::create_symlink(originals[static_cast<std::size_t>(index) % originals.size()], link);
        pool.emplace_back(itemIds.next(), link);
    }
    collageSettings().setFlowAutoCycleTiles(true);
    collageSettings().setFlowScrollPointerPause(0);

    // The program's own windows have been built and painted before any wall appears: Qt's
    // one-time set-up (style, fonts, paint engine) is not a wall's first frame.
    {
        QWidget window;
        window.resize(64, 64);
        QImage canvas(window.size(), QImage::Format_ARGB32_Premultiplied);
        window.render(&canvas);
    }
    bench_support::printConditions();
    compareTileDecode(originals[1], 376, folder.path());
    const int onlyHeight = argc > 3 ? std::atoi(argv[3]) : 0;
    const std::string onlyWall = argc > 4 ? argv[4] : "";
    for (const auto& [name, layout] : {std::pair{"flow", CollageLayout::flow}, std::pair{"table", CollageLayout::scatter}}) {
        if (!onlyWall.empty() && onlyWall != name)
            continue;
        for (const QSize size : {QSize(1920, 1080), QSize(3840, 2160)}) {
            if (onlyHeight == 0 || onlyHeight == size.height())
                runWall(size, layout, pool, minutes);
        }
    }
    std::printf("peak resident %ld MB\n", bench::peakKilobytes() / 1024);
    bench_support::printConditions("and at the end");
    return 0;
}
