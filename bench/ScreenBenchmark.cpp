// The slideshow screen's two costs that mourners would see.
//
// 1. Paint time of the frames of the programs' 0.25 s transitions at 1920x1080 and 3840x2160,
//    as both programs show them (kiosk mode, no control bar): each transition's first frame on
//    its own, then the median, p99 and worst frame of all and the CPU time of every thread a
//    frame. Beside them, in the same run: for a Ken Burns frame (both layers scaled, moved and
//    faded) the same picture drawn by Qt (two screen-sized layers smooth-scaled and faded with
//    QPainter, Qt's thread pool free as in the programs) and by our compositor alone (the
//    background and both layers in one pass, as the window draws them, then on each instruction
//    set the processor has); for a
//    cross-fade and a slide (layers faded or moved, not scaled) two full-screen pictures blended
//    unscaled; for a flip one screen-sized layer turned in perspective by Qt and by our compositor
//    alone; for all a memcpy of one screen, and the two scaled layers by OpenGL where the
//    platform has it (run with QT_QPA_PLATFORM=xcb on an X server). A Ken Burns frame of
//    portrait photos (bars of nothing beside them) too.
// 2. With the default 5 s interval, over 24-megapixel JPEGs and HEICs in turn, how often the
//    incoming photo is not decoded yet, or its moving picture not made yet, when its transition
//    starts (goal: never), beside the decode time of each kind alone.
//
//   ScreenBenchmark [slides]   (default 8; the second part takes about 5 s per slide)
//   ScreenBenchmark frames     (the first part only, on smaller photos)
// Give it the cores to measure on, e.g. `taskset -c 0-3`, and say the machine's load beside it.

#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Core/ImageItemIds.h"
#include "DisplayEngine/Manager/SlideshowManager.h"
#include "DisplayEngine/Manager/Views/EngineProcess.h"
#include "DisplayEngine/MediaViews/MediaTasks.h"
#include "DisplayEngine/MediaViews/SlideshowRegularImageView.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"
#include "DisplayEngine/Screen/PhotoLayerEffect.h"
#include "DisplayEngine/Screen/SlideshowPhotoLayers.h"
#include "DisplayEngine/Screen/GpuLayerRenderer.h"
#include "DisplayEngine/Screen/LayerCompositor.h"
#include "DisplayEngine/Screen/SlideshowView.h"
#include "Platform/Imaging/ImageDecoder.h"
#include "Platform/KeyValueStore.h"
#include "Platform/Scheduler.h"
#include "BenchmarkSupport.h"
#include "tests/support/ProcessInputs.h"

#include <hwy/targets.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLinearGradient>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <cstdio>
#include <string>
#include <vector>

#include <time.h>

using namespace engine;
namespace fs = std::filesystem;

namespace {

constexpr int framesMeasured = 120;

// Both programs run the screen in kiosk mode: no control bar over the photos.
class KioskHost final : public HostShell {
public:
    bool isKioskMode() const override { return true; }
};

using bench_support::median;
using bench_support::percentile;
using bench_support::worst;
using bench_support::writePhoto;

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

double milliseconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

// What both programs set unless the show says otherwise.
constexpr double transitionSeconds = 0.25;
constexpr double slideSeconds = 5;
constexpr int framesPerSecond = 60;

SlideshowSettings settingsFor(TransitionStyle style, bool autoAdvance)
{
    SlideshowSettings settings;
    settings.transitionStyle = style;
    settings.transitionDuration = transitionSeconds;
    settings.autoAdvance = autoAdvance;
    return settings;
}

void waitUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

SlideshowRegularImageView* stillView(SlideshowItemView* view) { return dynamic_cast<SlideshowRegularImageView*>(view); }

// Two screen-sized pictures and a frame to draw them on, for the peers.
struct PeerPictures {
    explicit PeerPictures(QSize screen)
        : frame(screen, QImage::Format_RGB32), first(screen, QImage::Format_RGB32), second(screen, QImage::Format_RGB32)
    {
        first.fill(Qt::darkBlue);
        second.fill(Qt::darkRed);
    }
    QImage frame;
    QImage first;
    QImage second;
};

// The two layers of frame `p` (0 to 1) of a Ken Burns cross-fade: each scaled about the centre,
// drifting, one fading out as the other fades in.
struct PeerLayer {
    const QImage* image;
    QTransform transform;
    double opacity;
};
std::vector<PeerLayer> peerLayers(const PeerPictures& pictures, QSize screen, double p)
{
    std::vector<PeerLayer> layers;
    for (const auto& [image, scale, opacity] :
         {std::tuple{&pictures.first, 1.08 + 0.02 * p, 1 - p}, std::tuple{&pictures.second, 1.1 - 0.1 * p, p}}) {
        QTransform transform;
        transform.translate(screen.width() / 2.0 + 7.3 * p, screen.height() / 2.0 - 3.1 * p);
        transform.scale(scale, scale);
        transform.translate(-screen.width() / 2.0, -screen.height() / 2.0);
        layers.push_back({image, transform, opacity});
    }
    return layers;
}

// CPU time of every thread of the process.
double processCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct FrameTimes {
    std::vector<double> elapsed;
    std::vector<double> cpu; // every thread of the process
};

// Times one frame's work, the clock and every thread's CPU.
template <typename Work>
void timeFrame(FrameTimes& times, const Work& work)
{
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = processCpuMilliseconds();
    work();
    times.elapsed.push_back(milliseconds(timer));
    times.cpu.push_back(processCpuMilliseconds() - cpuStart);
}

std::string describe(const FrameTimes& times)
{
    char text[160];
    std::snprintf(text, sizeof text, "median %6.2f p99 %6.2f worst %6.2f ms, CPU median %6.2f p99 %6.2f ms a frame",
                  median(times.elapsed), percentile(times.elapsed, 0.99), worst(times.elapsed), median(times.cpu),
                  percentile(times.cpu, 0.99));
    return text;
}

// Two screen-sized layers smooth-scaled about the centre and faded over black, as a Ken Burns
// frame is (the scale changes every frame): by Qt alone, or by the layer compositor in one pass.
FrameTimes twoScaledLayers(QSize screen, int frames, const LayerCompositor& compositor, bool byQt)
{
    PeerPictures pictures(screen);
    FrameTimes times;
    for (int index = 0; index < frames; ++index) {
        const double p = double(index) / frames;
        timeFrame(times, [&] {
            QPainter painter(&pictures.frame);
            if (!byQt) {
                std::vector<MovingLayer> layers;
                for (const PeerLayer& layer : peerLayers(pictures, screen, p))
                    layers.push_back({*layer.image, QPointF(0, 0), layer.transform, layer.opacity});
                if (compositor.drawFrame(painter, QRectF(pictures.frame.rect()), Qt::black, layers))
                    return;
            }
            painter.fillRect(pictures.frame.rect(), Qt::black);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            for (const PeerLayer& layer : peerLayers(pictures, screen, p)) {
                painter.setTransform(layer.transform);
                painter.setOpacity(layer.opacity);
                painter.drawImage(0, 0, *layer.image);
            }
        });
    }
    return times;
}

// A flip's frame: one screen-sized layer turned about its vertical axis in perspective over black,
// as far as frame `p` (0 to 1) turns it: by Qt alone, or by the layer compositor in one pass.
FrameTimes oneTurnedLayer(QSize screen, int frames, const LayerCompositor& compositor, bool byQt)
{
    PeerPictures pictures(screen);
    FrameTimes times;
    for (int index = 0; index < frames; ++index) {
        const double p = double(index) / frames;
        PhotoLayerEffect::Motion motion;
        motion.rotationDegrees = p < 0.5 ? -90 * p : 90 * (1 - p);
        const QImage& picture = p < 0.5 ? pictures.first : pictures.second;
        const QTransform transform = PhotoLayerEffect::transform(motion, QSizeF(screen));
        timeFrame(times, [&] {
            QPainter painter(&pictures.frame);
            if (!byQt
                && compositor.drawFrame(painter, QRectF(pictures.frame.rect()), Qt::black,
                                        {MovingLayer{picture, QPointF(0, 0), transform, 1}}))
                return;
            painter.fillRect(pictures.frame.rect(), Qt::black);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setTransform(transform);
            painter.drawImage(0, 0, picture);
        });
    }
    return times;
}

// The same two layers drawn by OpenGL into a screen-sized framebuffer, waiting for each frame to
// be finished; empty where no OpenGL context can be made (the offscreen platform: run with
// QT_QPA_PLATFORM=xcb on an X server for it).
std::vector<double> twoScaledLayersByOpenGl(QSize screen, int frames, QByteArray& renderer)
{
    QOpenGLContext context;
    QOffscreenSurface surface;
    if (!context.create())
        return {};
    surface.setFormat(context.format());
    surface.create();
    if (!context.makeCurrent(&surface))
        return {};
    renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    PeerPictures pictures(screen);
    std::vector<double> times;
    {
        QOpenGLFramebufferObject target(screen);
        target.bind();
        GpuLayerRenderer layers;
        for (int index = 0; index < frames; ++index) {
            const double p = double(index) / frames;
            std::vector<MovingLayer> moving;
            for (const PeerLayer& layer : peerLayers(pictures, screen, p))
                moving.push_back({*layer.image, QPointF(0, 0), layer.transform, layer.opacity});
            QElapsedTimer timer;
            timer.start();
            layers.render(screen, 1, Qt::black, moving);
            context.functions()->glFinish();
            times.push_back(milliseconds(timer));
        }
        layers.release();
    }
    context.doneCurrent();
    return times;
}

// Two full-screen pictures blended by Qt, with no transform.
FrameTimes unscaledBlend(QSize screen, int frames)
{
    PeerPictures pictures(screen);
    FrameTimes times;
    for (int index = 0; index < frames; ++index) {
        timeFrame(times, [&] {
            QPainter painter(&pictures.frame);
            painter.fillRect(pictures.frame.rect(), Qt::black);
            painter.setOpacity(0.5);
            painter.drawImage(0, 0, pictures.first);
            painter.drawImage(0, 0, pictures.second);
        });
    }
    return times;
}

FrameTimes screenCopies(QSize screen, int frames)
{
    QImage from(screen, QImage::Format_RGB32);
    from.fill(Qt::darkBlue);
    QImage to(screen, QImage::Format_RGB32);
    to.fill(Qt::black);
    FrameTimes times;
    for (int index = 0; index < frames; ++index)
        timeFrame(times, [&] { std::memcpy(to.bits(), from.constBits(), std::size_t(from.sizeInBytes())); });
    return times;
}

// Lets the real time of one frame pass (less what its work took): what the program decodes and
// makes off the painting thread runs beside, as it does between its frames.
void waitForFrameSlot(const QElapsedTimer& pace, qint64& due)
{
    due += qint64(1e9 / framesPerSecond);
    if (const qint64 left = due - pace.nsecsElapsed(); left > 0) {
        QEventLoop rest;
        QTimer::singleShot(int((left + 999999) / 1000000), Qt::PreciseTimer, &rest, &QEventLoop::quit);
        rest.exec();
    }
}

// Part 1: frames of transitions, time stepped by a fake clock so every frame is the same amount
// of motion, each frame also taking its real sixtieth of a second. Between transitions a slide's
// seconds pass the same way (the next photo and the one after it are decoded and their moving
// pictures made meanwhile, off the painting thread, never waited for), and the screen is painted
// once at rest. A transition whose photo is not ready then shows it late, as the program would.
void transitionFrames(const std::vector<fs::path>& photos, QSize screen, TransitionStyle style = TransitionStyle::kenBurns,
                      const char* what = "Ken Burns")
{
    auto time = std::make_shared<platform::FakeScheduler>();
    platform::Scheduler::setCurrent(time);
    platform::Clock::setCurrent(time->sharedClock());
    const EngineProcess process = EngineProcess::start(testing_support::processInputs(time, std::make_shared<KioskHost>()));
    SlideshowManager manager({*process.collageSettings, time}, process.playback());
    SlideshowViewModel model(QUuid::createUuid(), process.playback(), SlideshowSettings::load(platform::KeyValueStore::standard()),
                             CollageSlideshowSettings::load(platform::KeyValueStore::standard()));
    model.setUseTransientSettings(true);
    model.setManager(&manager);
    model.setSettings(settingsFor(style, false));
    SlideshowViewModel::StartRequest request;
    ImageItemIds itemIds;
    for (const auto& photo : photos)
        request.images.emplace_back(itemIds.next(), photo);
    request.sortMode = SortMode::sequential;
    model.loadAndStart(request);

    QWidget window;
    window.resize(screen);
    SlideshowView view(model, nullptr, manager.collageSettings(), process.views(), &window);
    view.setGeometry(window.rect());
    window.show();

    const auto finish = [] {
        platform::Scheduler::setCurrent(nullptr);
        platform::Clock::setCurrent(nullptr);
    };
    QImage frame(screen, QImage::Format_RGB32);
    const auto paint = [&] {
        QPainter painter(&frame);
        window.render(&painter);
    };
    constexpr int framesPerTransition = int(transitionSeconds * framesPerSecond);
    FrameTimes ours;
    std::vector<double> firstFrames;
    int madeOnDemand = 0;
    const int transitions = static_cast<int>(photos.size()) - 1;
    QElapsedTimer pace;
    pace.start();
    qint64 due = 0;
    constexpr int framesAtRest = int((slideSeconds - transitionSeconds) * framesPerSecond);
    int notReady = 0;
    for (int transition = 0; transition < transitions; ++transition) {
        // The photo drifts through its slide; the photos after it decode meanwhile.
        for (int index = 0; index < framesAtRest; ++index) {
            waitForFrameSlot(pace, due);
            time->advance(platform::Seconds(1.0 / framesPerSecond));
        }
        paint();
        auto* ahead = stillView(view.photoLayers()->prefetchedView());
        notReady += ahead && ahead->hasLayerPicture() ? 0 : 1;
        model.next(Advance::manual);
        for (int index = 0; index < framesPerTransition; ++index) {
            waitForFrameSlot(pace, due);
            timeFrame(ours, [&] {
                time->advance(platform::Seconds(1.0 / framesPerSecond)); // fires the frame timer: layers move
                paint();
            });
            if (index == 0)
                firstFrames.push_back(ours.elapsed.back());
        }
        for (const auto layer : {SlideshowPhotoLayers::Layer::primary, SlideshowPhotoLayers::Layer::secondary}) {
            if (auto* still = stillView(view.photoLayers()->itemView(layer)))
                madeOnDemand += still->layerPicturesMadeOnDemand();
        }
    }
    const int frames = static_cast<int>(ours.elapsed.size());
    std::string first;
    for (const double value : firstFrames) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%.1f", first.empty() ? "" : " ", value);
        first += text;
    }
    std::printf("%-18s %4dx%-4d ours %s\n%-28s first frames %s ms (pictures made on demand %d, next photo not ready "
                "as its transition began %d of %d)\n",
                what, screen.width(), screen.height(), describe(ours).c_str(), "", first.c_str(), madeOnDemand, notReady,
                transitions);
    // The compositor on the bands the window drew on.
    const LayerCompositor layers(*process.layerBands);
    if (style == TransitionStyle::kenBurns) {
        const FrameTimes qt = twoScaledLayers(screen, frames, layers, true);
        const FrameTimes compositor = twoScaledLayers(screen, frames, layers, false);
        std::printf("%-28s Qt two smooth-scaled layers  %s; ratio of medians %.2f\n"
                    "%-28s our compositor alone in one pass, %d threads %s\n",
                    "", describe(qt).c_str(), median(ours.elapsed) / median(qt.elapsed), "", layers.threads(),
                    describe(compositor).c_str());
        // The widest instruction set is chosen as the program runs; the narrower ones beside it.
        for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
            hwy::SetSupportedTargetsForTest(target);
            std::printf("%-28s   with %-6s only          %s\n", "", hwy::TargetName(target),
                        describe(twoScaledLayers(screen, frames, layers, false)).c_str());
        }
        hwy::SetSupportedTargetsForTest(0);
    }
    if (style == TransitionStyle::flip) {
        const FrameTimes qt = oneTurnedLayer(screen, frames, layers, true);
        const FrameTimes compositor = oneTurnedLayer(screen, frames, layers, false);
        std::printf("%-28s Qt one smooth-turned layer   %s; ratio of medians %.2f\n"
                    "%-28s our compositor alone in one pass, %d threads %s\n",
                    "", describe(qt).c_str(), median(ours.elapsed) / median(qt.elapsed), "", layers.threads(),
                    describe(compositor).c_str());
    }
    const FrameTimes blend = unscaledBlend(screen, frames);
    const FrameTimes copies = screenCopies(screen, frames);
    std::printf("%-28s Qt's unscaled two-picture blend %s; ratio of medians %.2f\n"
                "%-28s memcpy of a screen           %s\n",
                "", describe(blend).c_str(), median(ours.elapsed) / median(blend.elapsed), "", describe(copies).c_str());
    if (style != TransitionStyle::kenBurns)
        return finish();
    QByteArray renderer;
    const std::vector<double> byOpenGl = twoScaledLayersByOpenGl(screen, frames, renderer);
    if (byOpenGl.empty())
        std::printf("%-28s the same two layers by OpenGL: no context here\n", "");
    else
        std::printf("%-28s the same two layers by OpenGL (%s): median %6.2f p99 %6.2f worst %7.2f ms, first %6.2f ms\n",
                    "", renderer.constData(), median(byOpenGl), percentile(byOpenGl, 0.99), worst(byOpenGl),
                    byOpenGl.front());
    finish();
}

// Part 2: a real-time slideshow with the default interval; a miss is a transition that
// starts while its incoming photo has no decoded picture.
void readiness(const std::vector<fs::path>& sequence, int slides)
{
    const EngineProcess process =
        EngineProcess::start(testing_support::processInputs(platform::Scheduler::currentShared(), std::make_shared<KioskHost>()));
    SlideshowManager manager({*process.collageSettings, platform::Scheduler::currentShared()},
                             process.playback());
    SlideshowViewModel model(QUuid::createUuid(), process.playback(), SlideshowSettings::load(platform::KeyValueStore::standard()),
                             CollageSlideshowSettings::load(platform::KeyValueStore::standard()));
    model.setUseTransientSettings(true);
    model.setManager(&manager);
    model.setSettings(settingsFor(TransitionStyle::crossFade, true));
    std::vector<ImageItem> items;
    ImageItemIds itemIds;
    for (const auto& file : sequence)
        items.emplace_back(itemIds.next(), file);
    SlideshowViewModel::StartRequest request;
    request.images = items;
    request.sortMode = SortMode::sequential;

    QWidget window;
    window.resize(1920, 1080);
    SlideshowView view(model, nullptr, manager.collageSettings(), process.views(), &window);
    view.setGeometry(window.rect());
    window.show();
    int transitions = 0;
    int misses = 0;
    int unprepared = 0;
    QObject::connect(&model, &SlideshowViewModel::transitionChanged, &view, [&](TransitionField field) {
        if (field != TransitionField::isTransitioning || !model.isTransitioning())
            return;
        const auto incoming = model.isPrimaryLayerActive() ? SlideshowPhotoLayers::Layer::primary
                                                           : SlideshowPhotoLayers::Layer::secondary;
        auto* layer = dynamic_cast<SlideshowRegularImageView*>(view.photoLayers()->itemView(incoming));
        ++transitions;
        if (!layer || layer->cachedImage().isNull())
            ++misses;
        else if (!layer->hasLayerPicture())
            ++unprepared;
    });
    model.loadAndStart(request);
    std::printf("Playing %d slides every %.0f s...\n", slides, model.slideDuration());
    waitUntil([&] { return transitions >= slides; });
    std::printf("Incoming photo not decoded at its transition: %d of %d; decoded but its moving picture not made: %d\n",
                misses, transitions, unprepared);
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
    const bool framesOnly = argc > 1 && std::string(argv[1]) == "frames";
    const int slides = argc > 1 && !framesOnly ? std::max(1, std::atoi(argv[1])) : 8;
    // Qt's thread pool is left as the programs leave it: Qt's peers may use it.

    QTemporaryDir folder;
    const fs::path root = folder.path().toStdString();
    if (framesOnly) {
        bench_support::printConditions();
        // Layers are decoded at the screen's size whatever the photo's, so smaller photos do.
        std::vector<fs::path> photos;
        std::vector<fs::path> portraits;
        for (int index = 0; index < 8; ++index) {
            photos.push_back(root / ("frame" + std::to_string(index) + ".jpg"));
            writePhoto(QString::fromStdString(photos.back().string()), QSize(3840, 2160), index + 1);
            portraits.push_back(root / ("portrait" + std::to_string(index) + ".jpg"));
            writePhoto(QString::fromStdString(portraits.back().string()), QSize(2160, 3840), index + 1);
        }
        transitionFrames(photos, QSize(1920, 1080));
        transitionFrames(photos, QSize(3840, 2160));
        transitionFrames(photos, QSize(1920, 1080), TransitionStyle::crossFade, "Cross-fade");
        transitionFrames(photos, QSize(3840, 2160), TransitionStyle::crossFade, "Cross-fade");
        transitionFrames(photos, QSize(1920, 1080), TransitionStyle::slide, "Slide");
        transitionFrames(photos, QSize(3840, 2160), TransitionStyle::slide, "Slide");
        transitionFrames(photos, QSize(1920, 1080), TransitionStyle::flip, "Flip");
        transitionFrames(photos, QSize(3840, 2160), TransitionStyle::flip, "Flip");
        transitionFrames(portraits, QSize(1920, 1080), TransitionStyle::kenBurns, "Ken Burns portrait");
        mediaTasks().waitForIdle();
        bench_support::printConditions("and at the end");
        return 0;
    }
    bench_support::printConditions();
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
    transitionFrames(jpegs, QSize(3840, 2160), TransitionStyle::crossFade, "Cross-fade");
    transitionFrames(jpegs, QSize(1920, 1080), TransitionStyle::slide, "Slide");
    transitionFrames(jpegs, QSize(3840, 2160), TransitionStyle::flip, "Flip");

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
    mediaTasks().waitForIdle();
    bench_support::printConditions("and at the end");
    return 0;
}
