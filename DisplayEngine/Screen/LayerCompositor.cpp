#include "DisplayEngine/Screen/LayerCompositor.h"

#include "DisplayEngine/Screen/LayerResampler.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <latch>
#include <memory>
#include <vector>

namespace engine {

namespace {

// Fewer rows than this per band cost more in hand-over than they save.
constexpr int rowsPerBandAtLeast = 32;
constexpr int bandsPerThread = 4;

QThreadPool& bandPool()
{
    static auto* pool = [] {
        auto* created = new QThreadPool;
        // The painting thread draws a band itself.
        created->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        created->setExpiryTimeout(-1);
        return created;
    }();
    return *pool;
}

bool is32BitRgb(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

struct Composite {
    const QImage* picture;
    QImage* target;
    LayerPlacement placement;
    int opacity; // 0 to 256
};

void compositeBand(const Composite& job, const std::vector<QRect>& rects)
{
    for (const QRect& rect : rects)
        resampleLayer(*job.picture, *job.target, rect, job.placement, job.opacity);
}

// The bands of one draw. A helper that starts after every band is drawn finds none left; it
// holds its own share of this, as the draw may have returned by then.
struct Bands {
    Bands(const Composite& composite, int count)
        : job(composite), rects(std::size_t(count)), done(count)
    {
    }
    void drawWhatIsLeft()
    {
        for (int band = next++; band < int(rects.size()); band = next++) {
            compositeBand(job, rects[std::size_t(band)]);
            done.count_down();
        }
    }
    const Composite job;
    std::vector<std::vector<QRect>> rects;
    std::atomic<int> next{0};
    std::latch done;
};

} // namespace

int LayerCompositor::threads() { return bandPool().maxThreadCount() + 1; }

bool LayerCompositor::draw(QPainter& painter, const QImage& picture, QPointF offset)
{
    QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster || picture.isNull()
        || !is32BitRgb(picture.format()))
        return false;
    QPaintDevice* device = engine->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image)
        return false;
    auto* target = static_cast<QImage*>(device);
    // A shared image would be copied by writing to it, away from what the painter draws on.
    if (!is32BitRgb(target->format()) || !target->isDetached())
        return false;
    const double ratio = picture.devicePixelRatio();
    const QTransform placed = QTransform::fromScale(1 / ratio, 1 / ratio)
                              * QTransform::fromTranslate(offset.x(), offset.y()) * painter.deviceTransform();
    if (placed.type() > QTransform::TxScale || placed.m11() <= 0 || placed.m22() <= 0)
        return false;
    const double opacity = std::clamp(painter.opacity(), 0.0, 1.0);
    if (opacity <= 0)
        return true;

    // The device pixels whose centres the picture covers, inside every clip; an edge through a
    // centre leaves that pixel to the right or below, as Qt rounds it.
    const QRectF landed = placed.mapRect(QRectF(QPointF(0, 0), QSizeF(picture.size())));
    const auto edge = [](double at) { return int(std::floor(at + 0.5)); };
    const QPoint topLeft(edge(landed.left()), edge(landed.top()));
    const QPoint end(edge(landed.right()), edge(landed.bottom()));
    QRegion region = QRegion(QRect(topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y()))) & target->rect();
    if (const QRegion system = engine->systemClip(); !system.isEmpty())
        region &= system;
    if (painter.hasClipping())
        region &= painter.deviceTransform().map(painter.clipRegion());
    if (region.isEmpty())
        return true;

    const Composite job{&picture, target, {placed.m11(), placed.m22(), placed.dx(), placed.dy()},
                        int(std::lround(opacity * 256))};

    // Bands of whole rows, several per thread, each drawn by whichever thread takes it first: a
    // thread the system holds back (the machine is busy) delays the frame by one band at most,
    // not by its whole share. The painting thread takes bands too.
    const QRect bounds = region.boundingRect();
    const int bands = std::clamp(bounds.height() / rowsPerBandAtLeast, 1, threads() * bandsPerThread);
    auto work = std::make_shared<Bands>(job, bands);
    for (int band = 0; band < bands; ++band) {
        const int top = bounds.top() + bounds.height() * band / bands;
        const int bottom = bounds.top() + bounds.height() * (band + 1) / bands;
        const QRect strip(bounds.left(), top, bounds.width(), bottom - top);
        for (const QRect& rect : region) {
            if (const QRect part = rect & strip; !part.isEmpty())
                work->rects[std::size_t(band)].push_back(part);
        }
    }
    const int helpers = std::min(bands, threads()) - 1;
    for (int helper = 0; helper < helpers; ++helper)
        bandPool().start([work] { work->drawWhatIsLeft(); });
    work->drawWhatIsLeft();
    // Only bands already taken by another thread are waited for.
    work->done.wait();
    return true;
}

} // namespace engine
