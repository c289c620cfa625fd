#include "DisplayEngine/Screen/CpuLayerView.h"
#include "DisplayEngine/Screen/LayerCompositor.h"
#include "DisplayEngine/Screen/PhotoLayerEffect.h"
#include "DisplayEngine/Screen/SlideshowPhotoLayers.h"
#include "ScreenFixture.h"
#include "support/TestItemIds.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

using testing_support::freshItemId;

// Every allocation through operator new in this test program, on any thread, is counted while
// counting is on; all go to malloc as the library's own operator new sends them. Qt's lists
// allocate with malloc directly and are not seen.
namespace {

std::atomic<bool> countingAllocations{false};
std::atomic<long> allocationsCounted{0};

void* allocate(std::size_t size) noexcept
{
    if (countingAllocations.load(std::memory_order_relaxed))
        allocationsCounted.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateOrThrow(std::size_t size)
{
    if (void* memory = allocate(size))
        return memory;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace {

using engine::LayerCompositor;
using engine::MovingLayer;

QImage picture(QSize size, QImage::Format format, QColor colour)
{
    QImage image(size, format);
    image.fill(colour);
    return image;
}

// A layer moved as the slideshow moves it.
QTransform moved(QSize size, double scale, QSizeF offset, double degrees = 0)
{
    engine::PhotoLayerEffect::Motion motion;
    motion.scale = scale;
    motion.offset = offset;
    motion.rotationDegrees = degrees;
    return engine::PhotoLayerEffect::transform(motion, QSizeF(size));
}

// The frames of a transition allocate what they need on the first pass through its motion; the
// same motion drawn again, as every later transition of the show draws it, allocates nothing:
// neither the layers' tables nor the bands nor the hand-over to the threads that draw them.
TEST(LayerCompositor, AFrameLikeOneBeforeAllocatesNothing)
{
    // The bands a slideshow window draws on.
    const LayerCompositor compositor(testing_support::processLayerBands());
    const QSize screen(640, 720); // tall enough for a band on every thread
    const QImage first = picture(screen, QImage::Format_RGB32, Qt::darkBlue);
    const QImage second = picture(screen, QImage::Format_RGB32, Qt::darkRed);
    const QImage withAlpha = picture({320, 360}, QImage::Format_ARGB32_Premultiplied, QColor(40, 90, 20, 128));
    constexpr int frames = 15;
    using Frame = std::vector<MovingLayer>;
    const struct {
        const char* name;
        Frame (*layers)(const QImage& first, const QImage& second, const QImage& withAlpha, QSize screen, double p);
    } cases[] = {
        {"Ken Burns: both layers scaled, drifting and faded",
         [](const QImage& a, const QImage& b, const QImage&, QSize size, double p) {
             return Frame{{a, {0, 0}, moved(size, 1.08 + 0.02 * p, {7.3 * p, -3.1 * p}), 1 - p},
                          {b, {0, 0}, moved(size, 1.1 - 0.1 * p, {0.5, 0.25}), p}};
         }},
        {"a slide: both moved by whole pixels",
         [](const QImage& a, const QImage& b, const QImage&, QSize size, double p) {
             const double across = size.width() * p;
             return Frame{{a, {0, 0}, moved(size, 1, {-across, 0}), 1}, {b, {0, 0}, moved(size, 1, {size.width() - across, 0}), 1}};
         }},
        {"a flip: one layer turned in perspective",
         [](const QImage& a, const QImage&, const QImage&, QSize size, double p) {
             return Frame{{a, {0, 0}, moved(size, 1, {0, 0}, -80 * p), 1}};
         }},
        {"a picture with alpha, shrunk and faded, over a layer",
         [](const QImage& a, const QImage&, const QImage& alpha, QSize size, double p) {
             return Frame{{a, {0, 0}, moved(size, 1.04, {p, p}), 1},
                          {alpha, {150.5, 200.25}, moved(size, 0.9 + 0.05 * p, {0, 0}), 0.3 + 0.5 * p}};
         }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        QImage target(screen, QImage::Format_RGB32);
        target.fill(Qt::gray);
        std::vector<Frame> motion;
        for (int index = 0; index < frames; ++index)
            motion.push_back(testCase.layers(first, second, withAlpha, screen, double(index) / frames));
        QPainter painter(&target);
        const QRectF area(QPointF(0, 0), QSizeF(screen));
        const auto drawAll = [&] {
            for (const Frame& frame : motion) {
                ASSERT_TRUE(compositor.drawFrame(painter, area, Qt::black, frame));
                for (const MovingLayer& layer : frame)
                    compositor.drawLayer(painter, layer);
            }
        };
        drawAll();
        const QImage once = target.copy();
        allocationsCounted = 0;
        countingAllocations = true;
        drawAll();
        countingAllocations = false;
        EXPECT_EQ(allocationsCounted.load(), 0);
        EXPECT_EQ(target, once) << "the same frames drawn again";
        EXPECT_NE(target.pixel(320, 360), QColor(Qt::gray).rgb()) << "something drawn";
    }
}

using AllocationTest = screen_testing::ScreenTest;

// Opens a painter as any widget does, and draws nothing: what Qt's own painting of a widget
// allocates, without a fill that Qt might hand to its threads.
class PlainWidget final : public QWidget {
public:
    PlainWidget()
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter painter(this); }
};

// A slideshow window's frames, as its frame clock moves the photo layers and the one pass paints
// them: once the first transition has run, a later one allocates nothing in either, beyond what
// Qt allocates to paint any widget.
TEST_F(AllocationTest, AWindowFrameLikeOneBeforeAllocatesNothing)
{
    using namespace engine;
    host->kiosk = true;
    qputenv("ORVELLA_LAYERS", "cpu");
    std::vector<ImageItem> items;
    for (const auto& [name, colour] : {std::pair{"1.png", Qt::red}, {"2.png", Qt::blue}, {"3.png", Qt::green}})
        items.emplace_back(freshItemId(), solidPhoto(name, colour, {1920, 1080}));
    // Counts what `work` allocates.
    const auto allocations = [](const auto& work) {
        allocationsCounted = 0;
        countingAllocations = true;
        work();
        countingAllocations = false;
        return allocationsCounted.load();
    };
    PlainWidget plain;
    plain.resize(screenSize);
    for (const TransitionStyle style : {TransitionStyle::kenBurns, TransitionStyle::crossFade, TransitionStyle::flip}) {
        SCOPED_TRACE(std::string(enumText(style)));
        auto& model = startSlideshow(items, settingsWith(style, 0.5));
        auto& view = showView(model);
        auto* onePass = view.photoLayers()->findChild<CpuLayerView*>();
        ASSERT_NE(onePass, nullptr);
        QImage screen(view.size(), QImage::Format_RGB32);
        QPainter painter(&screen);
        const auto paint = [&](QWidget& widget) { widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren); };
        paint(plain);
        long ticks = 0;
        long paints = 0;
        long qtPaints = 0;
        int frames = 0;
        for (int transition = 0; transition < 2; ++transition) {
            settle();
            model.next(Advance::manual);
            settle();
            // The first frame starts the layers' motion; the frames after it are alike.
            time.advance(1.0 / 60);
            ticks = paints = qtPaints = frames = 0;
            for (; frames < 20 && model.isTransitioning(); ++frames) {
                ticks += allocations([&] { time.advance(1.0 / 60); }); // the frame clock moves the layers
                ASSERT_TRUE(view.photoLayers()->isDrawnInOnePass());
                paints += allocations([&] { paint(*onePass); });
                qtPaints += allocations([&] { paint(plain); });
            }
        }
        EXPECT_GT(frames, 10);
        EXPECT_EQ(ticks, 0);
        EXPECT_EQ(paints, qtPaints);
        EXPECT_EQ(onePass->framesDrawnByQt(), 0) << "every frame by the one pass";
        painter.end();
        views.clear();
        windows.clear();
        routing.slideshows.clear();
        viewModels.clear();
    }
    qunsetenv("ORVELLA_LAYERS");
}

} // namespace
