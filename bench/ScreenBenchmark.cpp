// The slideshow screen's two costs that mourners would see.
//
// 1. Paint time of one frame of a Ken Burns transition (both photo layers scaled, moved and
//    faded) at 1920x1080 and 3840x2160, as both programs show it (kiosk mode, no control bar),
//    beside the bare cost of blending two full-screen pictures with QPainter in the same run.
//    Goal: median under 8 ms at 1920x1080, one core. For comparison: a slide (layers moved,
//    not scaled) and a Ken Burns frame of portrait photos (bars of nothing beside them).
// 2. With the default 5 s interval, over 24-megapixel JPEGs and HEICs in turn, how often the
//    incoming photo is not decoded yet when its transition starts (goal: never), beside the
//    decode time of each kind alone.
//
//   ScreenBenchmark [slides]   (default 8; the second part takes about 5 s per slide)
//   ScreenBenchmark frames     (the first part only, on smaller photos)

#include "DisplayEngine/Core/EngineServices.h"
#include "DisplayEngine/Manager/SlideshowManager.h"
#include "DisplayEngine/MediaViews/MediaTasks.h"
#include "DisplayEngine/MediaViews/SlideshowRegularImageView.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"
#include "DisplayEngine/Screen/SlideshowPhotoLayers.h"
#include "DisplayEngine/Screen/SlideshowView.h"
#include "Platform/Imaging/ImageDecoder.h"
#include "Platform/KeyValueStore.h"
#include "Platform/Scheduler.h"
#include "BenchmarkSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace engine;
namespace fs = std::filesystem;

namespace {

constexpr int framesMeasured = 120;

// Both programs run the screen in kiosk mode: no control bar over the photos.
class KioskHost final : public HostShell {
public:
    bool isKioskMode() const override { return true; }
};

using bench_support::writePhoto;

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double milliseconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

SlideshowSettings settingsFor(TransitionStyle style, bool autoAdvance)
{
    SlideshowSettings settings;
    settings.transitionStyle = style;
    settings.transitionDuration = 1.0;
    settings.autoAdvance = autoAdvance;
    return settings;
}

void waitUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// Part 1: frames of a transition, time stepped by a fake clock so every frame is the same
// amount of motion.
void transitionFrames(const std::vector<fs::path>& photos, QSize screen, TransitionStyle style = TransitionStyle::kenBurns,
                      const char* what = "Ken Burns")
{
    auto time = std::make_shared<platform::FakeScheduler>();
    platform::Scheduler::setCurrent(time);
    platform::Clock::setCurrent(time->sharedClock());
    SlideshowManager manager;
    SlideshowViewModel model(QUuid::createUuid());
    model.setUseTransientSettings(true);
    model.setManager(&manager);
    model.setSettings(settingsFor(style, false));
    SlideshowViewModel::StartRequest request;
    request.images = {ImageItem(photos[0]), ImageItem(photos[1])};
    request.sortMode = SortMode::sequential;
    model.loadAndStart(request);

    QWidget window;
    window.resize(screen);
    SlideshowView view(model, nullptr, &window);
    view.setGeometry(window.rect());
    window.show();
    // Both photos decoded: the first on screen, the second ahead.
    waitUntil([&] {
        auto* shown = dynamic_cast<SlideshowRegularImageView*>(view.photoLayers()->itemView(SlideshowPhotoLayers::Layer::primary));
        auto* ahead = dynamic_cast<SlideshowRegularImageView*>(view.photoLayers()->prefetchedView());
        return shown && ahead && !shown->cachedImage().isNull() && !ahead->cachedImage().isNull();
    });
    time->advance(platform::Seconds(2)); // the first photo drifts
    model.next(Advance::manual);
    time->advance(platform::Seconds(0.05));

    QImage frame(screen, QImage::Format_RGB32);
    std::vector<double> ours;
    for (int index = 0; index < framesMeasured; ++index) {
        QElapsedTimer timer;
        timer.start();
        time->advance(platform::Seconds(0.9 / framesMeasured)); // fires the frame timer: layers move
        QPainter painter(&frame);
        window.render(&painter);
        painter.end();
        ours.push_back(milliseconds(timer));
    }

    // The peer: two full-screen pictures blended, with no transform.
    QImage first(screen, QImage::Format_RGB32);
    first.fill(Qt::darkBlue);
    QImage second(screen, QImage::Format_RGB32);
    second.fill(Qt::darkRed);
    std::vector<double> peer;
    for (int index = 0; index < framesMeasured; ++index) {
        QElapsedTimer timer;
        timer.start();
        QPainter painter(&frame);
        painter.fillRect(frame.rect(), Qt::black);
        painter.setOpacity(0.5);
        painter.drawImage(0, 0, first);
        painter.drawImage(0, 0, second);
        painter.end();
        peer.push_back(milliseconds(timer));
    }
    std::printf("%-18s frame %4dx%-4d   ours median %6.2f ms   two-picture blend %6.2f ms   ratio %.2f\n", what,
                screen.width(), screen.height(), median(ours), median(peer), median(ours) / median(peer));
    platform::Scheduler::setCurrent(nullptr);
    platform::Clock::setCurrent(nullptr);
}

// Part 2: a real-time slideshow with the default interval; a miss is a transition that
// starts while its incoming photo has no decoded picture.
void readiness(const std::vector<fs::path>& sequence, int slides)
{
    SlideshowManager manager;
    SlideshowViewModel model(QUuid::createUuid());
    model.setUseTransientSettings(true);
    model.setManager(&manager);
    model.setSettings(settingsFor(TransitionStyle::crossFade, true));
    std::vector<ImageItem> items;
    for (const auto& file : sequence)
        items.emplace_back(file);
    SlideshowViewModel::StartRequest request;
    request.images = items;
    request.sortMode = SortMode::sequential;

    QWidget window;
    window.resize(1920, 1080);
    SlideshowView view(model, nullptr, &window);
    view.setGeometry(window.rect());
    window.show();
    int transitions = 0;
    int misses = 0;
    QObject::connect(&model, &SlideshowViewModel::changed, &view, [&](SlideshowViewModel::Field field) {
        if (field != SlideshowViewModel::Field::isTransitioning || !model.isTransitioning())
            return;
        const auto incoming = model.isPrimaryLayerActive() ? SlideshowPhotoLayers::Layer::primary
                                                           : SlideshowPhotoLayers::Layer::secondary;
        auto* layer = dynamic_cast<SlideshowRegularImageView*>(view.photoLayers()->itemView(incoming));
        ++transitions;
        if (!layer || layer->cachedImage().isNull())
            ++misses;
    });
    model.loadAndStart(request);
    std::printf("Playing %d slides every %.0f s...\n", slides, model.slideDuration());
    waitUntil([&] { return transitions >= slides; });
    std::printf("Incoming photo not decoded at its transition: %d of %d\n", misses, transitions);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Each figure goes out as soon as it is known: a run cut short, or a log written to a file,
    // still shows the figures measured so far.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication application(argc, argv);
    platform::KeyValueStore::setStandard(std::make_shared<platform::InMemoryKeyValueStore>());
    EngineServices::setHostShell(std::make_shared<KioskHost>());
    const bool framesOnly = argc > 1 && std::string(argv[1]) == "frames";
    const int slides = argc > 1 && !framesOnly ? std::max(1, std::atoi(argv[1])) : 8;
    QThreadPool::globalInstance()->setMaxThreadCount(1);

    QTemporaryDir folder;
    const fs::path root = folder.path().toStdString();
    if (framesOnly) {
        // Layers are decoded at the screen's size whatever the photo's, so smaller photos do.
        std::vector<fs::path> photos;
        std::vector<fs::path> portraits;
        for (int index = 0; index < 2; ++index) {
            photos.push_back(root / ("frame" + std::to_string(index) + ".jpg"));
            writePhoto(QString::fromStdString(photos.back().string()), QSize(3840, 2160), index + 1);
            portraits.push_back(root / ("portrait" + std::to_string(index) + ".jpg"));
            writePhoto(QString::fromStdString(portraits.back().string()), QSize(2160, 3840), index + 1);
        }
        transitionFrames(photos, QSize(1920, 1080));
        transitionFrames(photos, QSize(3840, 2160));
        transitionFrames(photos, QSize(1920, 1080), TransitionStyle::slide, "Slide");
        transitionFrames(photos, QSize(3840, 2160), TransitionStyle::slide, "Slide");
        transitionFrames(portraits, QSize(1920, 1080), TransitionStyle::kenBurns, "Ken Burns portrait");
        MediaTasks::waitForIdle();
        return 0;
    }
    std::printf("Generating 24-megapixel photos...\n");
    std::vector<fs::path> jpegs;
    std::vector<fs::path> sequence;
    for (int index = 0; index < 4; ++index) {
        jpegs.push_back(root / ("photo" + std::to_string(index) + ".jpg"));
        writePhoto(QString::fromStdString(jpegs.back().string()), QSize(6000, 4000), index + 1);
        sequence.push_back(jpegs.back());
        const fs::path heic = root / ("photo" + std::to_string(index) + ".heic");
        if (run("heif-enc", {"-q", "80", QString::fromStdString(jpegs.back().string()), "-o",
                             QString::fromStdString(heic.string())}))
            sequence.push_back(heic);
    }

    transitionFrames(jpegs, QSize(1920, 1080));
    transitionFrames(jpegs, QSize(3840, 2160));
    transitionFrames(jpegs, QSize(1920, 1080), TransitionStyle::slide, "Slide");

    for (const auto& sample : {jpegs.front(), sequence.size() > 1 ? sequence[1] : jpegs.front()}) {
        std::vector<double> decode;
        for (int attempt = 0; attempt < 3; ++attempt) {
            QElapsedTimer timer;
            timer.start();
            platform::decodeImage(sample, 1920);
            decode.push_back(milliseconds(timer));
        }
        std::printf("Decode alone, %-5s 24 MP to 1920: median %7.1f ms\n", sample.extension().string().c_str(),
                    median(decode));
    }
    readiness(sequence, slides);
    MediaTasks::waitForIdle();
    return 0;
}
