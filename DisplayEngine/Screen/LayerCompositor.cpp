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
#include <functional>
#include <latch>
#include <memory>
#include <optional>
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

// The image in memory the painter draws on, when it is one the compositor can write to.
QImage* targetOf(QPainter& painter)
{
    QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster)
        return nullptr;
    QPaintDevice* device = engine->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image)
        return nullptr;
    auto* target = static_cast<QImage*>(device);
    // A shared image would be copied by writing to it, away from what the painter draws on.
    if (!is32BitRgb(target->format()) || !target->isDetached())
        return nullptr;
    return target;
}

// Where the painter may draw on its image: inside the image and every clip.
QRegion drawableRegion(QPainter& painter, const QImage& target)
{
    QRegion region(target.rect());
    if (const QRegion system = painter.paintEngine()->systemClip(); !system.isEmpty())
        region &= system;
    if (painter.hasClipping())
        region &= painter.deviceTransform().map(painter.clipRegion());
    return region;
}

struct Landing {
    LayerPlacement placement;
    QRect pixels; // the device pixels whose centres the picture covers
};

// Where a picture lands through the painter's device transform: scaled and moved, or turned
// about a vertical axis in perspective (a flip); none for a turn of any other kind or a mirror.
std::optional<Landing> landingOf(const QImage& picture, QPointF offset, const QTransform& device)
{
    const double ratio = picture.devicePixelRatio();
    const QTransform placed
        = QTransform::fromScale(1 / ratio, 1 / ratio) * QTransform::fromTranslate(offset.x(), offset.y()) * device;
    // (x, y) lands on ((m11 · x + m31) / w, (m22 · y + m12 · x + m32) / w), w = m13 · x + m33.
    if (placed.m21() != 0 || placed.m23() != 0 || placed.m33() <= 0
        || (placed.m13() == 0 && placed.m12() != 0))
        return std::nullopt;
    const double norm = 1 / placed.m33();
    const LayerPlacement placement{placed.m11() * norm, placed.m22() * norm, placed.dx() * norm,
                                   placed.dy() * norm,  placed.m13() * norm, placed.m12() * norm};
    const double width = picture.width();
    const double height = picture.height();
    const double farEdge = placement.turn * width + 1;
    // Columns must stay in order across: the near side may not pass the far one.
    if (placement.scaleX - placement.dx * placement.turn <= 0 || placement.scaleY <= 0 || farEdge <= 0)
        return std::nullopt;
    if (placement.turn != 0 && (picture.width() < 2 || picture.height() < 2))
        return std::nullopt;
    // The left edge stands at depth 1, the right one at farEdge.
    const double left = placement.dx;
    const double right = (placement.scaleX * width + placement.dx) / farEdge;
    const double farTop = placement.slope * width + placement.dy;
    const double top = std::min(placement.dy, farTop / farEdge);
    const double bottom = std::max(placement.scaleY * height + placement.dy, (placement.scaleY * height + farTop) / farEdge);
    // An edge through a centre leaves that pixel to the right or below, as Qt rounds it.
    const auto edge = [](double at) { return int(std::floor(at + 0.5)); };
    // A turned picture's outline is placed more finely within these, a column at a time.
    const int margin = placement.turn != 0 ? 1 : 0;
    const QPoint topLeft(edge(left) - margin, edge(top) - margin);
    const QPoint end(edge(right) + margin, edge(bottom) + margin);
    return Landing{placement, QRect(topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y()))};
}

QTransform onWholePixels(const QTransform& moved)
{
    if (moved.type() > QTransform::TxTranslate)
        return moved;
    return QTransform::fromTranslate(std::round(moved.dx()), std::round(moved.dy()));
}

// The bands of one draw. A helper that starts after every band is drawn finds none left; it
// holds its own share of this, as the draw may have returned by then.
struct Bands {
    Bands(std::function<void(const QRect&)> drawRect, int count)
        : draw(std::move(drawRect)), rects(std::size_t(count)), done(count)
    {
    }
    void drawWhatIsLeft()
    {
        for (int band = next++; band < int(rects.size()); band = next++) {
            for (const QRect& rect : rects[std::size_t(band)])
                draw(rect);
            done.count_down();
        }
    }
    const std::function<void(const QRect&)> draw;
    std::vector<std::vector<QRect>> rects;
    std::atomic<int> next{0};
    std::latch done;
};

// Bands of whole rows, several per thread, each drawn by whichever thread takes it first: a
// thread the system holds back (the machine is busy) delays the frame by one band at most, not
// by its whole share. The painting thread takes bands too.
void drawInBands(const QRegion& region, std::function<void(const QRect&)> drawRect)
{
    const QRect bounds = region.boundingRect();
    const int bands
        = std::clamp(bounds.height() / rowsPerBandAtLeast, 1, LayerCompositor::threads() * bandsPerThread);
    auto work = std::make_shared<Bands>(std::move(drawRect), bands);
    for (int band = 0; band < bands; ++band) {
        const int top = bounds.top() + bounds.height() * band / bands;
        const int bottom = bounds.top() + bounds.height() * (band + 1) / bands;
        const QRect strip(bounds.left(), top, bounds.width(), bottom - top);
        for (const QRect& rect : region) {
            if (const QRect part = rect & strip; !part.isEmpty())
                work->rects[std::size_t(band)].push_back(part);
        }
    }
    const int helpers = std::min(bands, LayerCompositor::threads()) - 1;
    for (int helper = 0; helper < helpers; ++helper)
        bandPool().start([work] { work->drawWhatIsLeft(); });
    work->drawWhatIsLeft();
    // Only bands already taken by another thread are waited for.
    work->done.wait();
}

int opacityOf(double opacity) { return int(std::lround(std::clamp(opacity, 0.0, 1.0) * 256)); }

} // namespace

int LayerCompositor::threads() { return bandPool().maxThreadCount() + 1; }

bool LayerCompositor::draw(QPainter& painter, const QImage& picture, QPointF offset)
{
    QImage* target = targetOf(painter);
    if (target == nullptr || picture.isNull() || !is32BitRgb(picture.format()))
        return false;
    const std::optional<Landing> landing = landingOf(picture, offset, painter.deviceTransform());
    if (!landing)
        return false;
    const int opacity = opacityOf(painter.opacity());
    if (opacity <= 0)
        return true;
    const QRegion region = drawableRegion(painter, *target) & landing->pixels;
    if (region.isEmpty())
        return true;
    LayerFrame frame(*target);
    frame.addLayer(picture, landing->pixels & region.boundingRect(), landing->placement, opacity);
    drawInBands(region, [&frame](const QRect& rect) { frame.draw(rect); });
    return true;
}

bool LayerCompositor::drawFrame(QPainter& painter, const QRectF& area, QColor background,
                                const std::vector<MovingLayer>& layers)
{
    QImage* target = targetOf(painter);
    if (target == nullptr || painter.opacity() < 1)
        return false;
    const QRegion region = drawableRegion(painter, *target) & painter.deviceTransform().mapRect(area).toAlignedRect();
    struct Placed {
        const MovingLayer* layer;
        Landing landing;
    };
    std::vector<Placed> placed;
    const QTransform world = painter.worldTransform();
    for (const MovingLayer& layer : layers) {
        if (layer.opacity <= 0 || layer.picture.isNull())
            continue;
        if (!is32BitRgb(layer.picture.format()))
            return false;
        painter.setWorldTransform(onWholePixels(layer.transform * world));
        const std::optional<Landing> landing = landingOf(layer.picture, layer.offset, painter.deviceTransform());
        painter.setWorldTransform(world);
        if (!landing)
            return false;
        placed.push_back({&layer, *landing});
    }
    if (region.isEmpty())
        return true;
    LayerFrame frame(*target);
    frame.setBackground(qPremultiply(background.rgba()));
    for (const Placed& layer : placed)
        frame.addLayer(layer.layer->picture, layer.landing.pixels & region.boundingRect(), layer.landing.placement,
                       opacityOf(layer.layer->opacity));
    drawInBands(region, [&frame](const QRect& rect) { frame.draw(rect); });
    return true;
}

void LayerCompositor::drawLayer(QPainter& painter, const MovingLayer& layer)
{
    if (layer.opacity <= 0 || layer.picture.isNull())
        return;
    painter.save();
    painter.setOpacity(painter.opacity() * std::min(1.0, layer.opacity));
    const QTransform moved = onWholePixels(layer.transform * painter.worldTransform());
    if (moved.type() > QTransform::TxTranslate)
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setWorldTransform(moved);
    if (!draw(painter, layer.picture, layer.offset))
        painter.drawImage(layer.offset, layer.picture);
    painter.restore();
}

} // namespace engine
