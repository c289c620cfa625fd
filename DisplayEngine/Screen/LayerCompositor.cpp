#include "DisplayEngine/Screen/LayerCompositor.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QThread>
#include <QThreadPool>

#include <pixman.h>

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

pixman_transform_t toPixman(const QTransform& transform)
{
    // pixman maps a destination point to the source with column vectors; QTransform uses rows.
    pixman_transform_t result;
    const double rows[3][3] = {{transform.m11(), transform.m21(), transform.dx()},
                               {transform.m12(), transform.m22(), transform.dy()},
                               {0, 0, 1}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            result.matrix[row][column] = pixman_double_to_fixed(rows[row][column]);
    return result;
}

bool isWhole(double value) { return std::abs(value - std::round(value)) < 1e-6; }

struct Composite {
    const QImage* picture;
    QImage* target;
    pixman_transform_t transform;
    pixman_filter_t filter;
    pixman_op_t op;
    quint16 alpha;
};

void compositeBand(const Composite& job, const std::vector<QRect>& rects)
{
    // Qt keeps the alpha byte of a 32-bit RGB pixel at 255, so both formats read as ARGB.
    pixman_image_t* source = pixman_image_create_bits(
        PIXMAN_a8r8g8b8, job.picture->width(), job.picture->height(),
        reinterpret_cast<uint32_t*>(const_cast<uchar*>(job.picture->constBits())), int(job.picture->bytesPerLine()));
    pixman_image_set_transform(source, &job.transform);
    pixman_image_set_filter(source, job.filter, nullptr, 0);
    // Edge pixels repeat outwards, as Qt's smoothing reads them, rather than fading to nothing.
    pixman_image_set_repeat(source, PIXMAN_REPEAT_PAD);
    pixman_image_t* target = pixman_image_create_bits(
        job.target->format() == QImage::Format_RGB32 ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, job.target->width(),
        job.target->height(), reinterpret_cast<uint32_t*>(job.target->bits()), int(job.target->bytesPerLine()));
    pixman_image_t* mask = nullptr;
    if (job.alpha < 0xffff) {
        const pixman_color_t colour{0, 0, 0, job.alpha};
        mask = pixman_image_create_solid_fill(&colour);
    }
    for (const QRect& rect : rects)
        pixman_image_composite32(job.op, source, mask, target, rect.x(), rect.y(), 0, 0, rect.x(), rect.y(),
                                 rect.width(), rect.height());
    if (mask)
        pixman_image_unref(mask);
    pixman_image_unref(target);
    pixman_image_unref(source);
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

    // The device pixels whose centres the picture covers, inside every clip.
    const QRectF landed = placed.mapRect(QRectF(QPointF(0, 0), QSizeF(picture.size())));
    const QPoint topLeft(int(std::ceil(landed.left() - 0.5)), int(std::ceil(landed.top() - 0.5)));
    const QPoint end(int(std::ceil(landed.right() - 0.5)), int(std::ceil(landed.bottom() - 0.5)));
    QRegion region = QRegion(QRect(topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y()))) & target->rect();
    if (const QRegion system = engine->systemClip(); !system.isEmpty())
        region &= system;
    if (painter.hasClipping())
        region &= painter.deviceTransform().map(painter.clipRegion());
    if (region.isEmpty())
        return true;

    const bool moved = placed.type() == QTransform::TxTranslate || placed.type() == QTransform::TxNone;
    const bool onWholePixels = moved && isWhole(placed.dx()) && isWhole(placed.dy());
    const bool opaque = !picture.hasAlphaChannel();
    Composite job{&picture,
                  target,
                  toPixman(placed.inverted()),
                  onWholePixels ? PIXMAN_FILTER_NEAREST : PIXMAN_FILTER_BILINEAR,
                  opaque && opacity >= 1 ? PIXMAN_OP_SRC : PIXMAN_OP_OVER,
                  quint16(std::lround(opacity * 0xffff))};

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
