#include "DisplayEngine/Screen/LayerCompositor.h"

#include "DisplayEngine/Screen/LayerBands.h"
#include "DisplayEngine/Screen/LayerFrame.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace engine {

namespace {

// Fewer rows than this per band cost more in hand-over than they save.
constexpr int rowsPerBandAtLeast = 32;
constexpr int bandsPerThread = 4;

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

// Where the painter may draw on its image inside `area` (device pixels): inside the image and
// every clip, as rectangles that do not overlap. A clip of one rectangle, as a widget's paint
// event has, is worked out without a region.
void drawableRects(QPainter& painter, const QImage& target, const QRect& area, std::vector<QRect>& rects)
{
    rects.clear();
    QRect bounds = target.rect() & area;
    const QRegion system = painter.paintEngine()->systemClip();
    if (!painter.hasClipping() && system.rectCount() <= 1) {
        if (!system.isEmpty())
            bounds &= system.boundingRect();
        if (!bounds.isEmpty())
            rects.push_back(bounds);
        return;
    }
    QRegion region(bounds);
    if (!system.isEmpty())
        region &= system;
    if (painter.hasClipping())
        region &= painter.deviceTransform().map(painter.clipRegion());
    rects.assign(region.begin(), region.end());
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

// What a frame draws, kept by each painting thread from frame to frame: a frame like the last
// allocates nothing.
struct FrameWork {
    LayerFrame frame;
    std::vector<QRect> rects;
    // The pieces of `rects` in each band: band b's are bandRects[bandStarts[b]] on to
    // bandRects[bandStarts[b + 1]].
    std::vector<QRect> bandRects;
    std::vector<int> bandStarts;
    std::vector<std::pair<const MovingLayer*, Landing>> placed;
};

FrameWork& frameWork()
{
    thread_local FrameWork work;
    return work;
}

// Bands of whole rows, several per thread, each drawn by whichever thread takes it first: a
// thread the system holds back (the machine is busy) delays the frame by one band at most, not
// by its whole share. The painting thread takes bands too.
void drawInBands(FrameWork& work, LayerBands& crew)
{
    QRect bounds;
    for (const QRect& rect : work.rects)
        bounds |= rect;
    if (bounds.isEmpty())
        return;
    const int bands
        = std::clamp(bounds.height() / rowsPerBandAtLeast, 1, crew.threads() * bandsPerThread);
    work.bandRects.clear();
    work.bandStarts.clear();
    for (int band = 0; band < bands; ++band) {
        work.bandStarts.push_back(int(work.bandRects.size()));
        const int top = bounds.top() + bounds.height() * band / bands;
        const int bottom = bounds.top() + bounds.height() * (band + 1) / bands;
        const QRect strip(bounds.left(), top, bounds.width(), bottom - top);
        for (const QRect& rect : work.rects) {
            if (const QRect part = rect & strip; !part.isEmpty())
                work.bandRects.push_back(part);
        }
    }
    work.bandStarts.push_back(int(work.bandRects.size()));
    crew.run(
        bands,
        [](const void* context, int band, int thread) {
            const auto& drawn = *static_cast<const FrameWork*>(context);
            for (int index = drawn.bandStarts[std::size_t(band)]; index < drawn.bandStarts[std::size_t(band) + 1]; ++index)
                drawn.frame.draw(drawn.bandRects[std::size_t(index)], thread);
        },
        &work);
}

int opacityOf(double opacity) { return int(std::lround(std::clamp(opacity, 0.0, 1.0) * 256)); }

} // namespace

int LayerCompositor::threads() const { return m_bands.threads(); }

bool LayerCompositor::draw(QPainter& painter, const QImage& picture, QPointF offset) const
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
    FrameWork& work = frameWork();
    drawableRects(painter, *target, landing->pixels, work.rects);
    if (work.rects.empty())
        return true;
    QRect drawn;
    for (const QRect& rect : work.rects)
        drawn |= rect;
    work.frame.reset(*target, threads());
    work.frame.addLayer(picture, drawn, landing->placement, opacity);
    drawInBands(work, m_bands);
    return true;
}

bool LayerCompositor::drawFrame(QPainter& painter, const QRectF& area, QColor background,
                                const std::vector<MovingLayer>& layers) const
{
    QImage* target = targetOf(painter);
    if (target == nullptr || painter.opacity() < 1)
        return false;
    FrameWork& work = frameWork();
    work.placed.clear();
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
        work.placed.emplace_back(&layer, *landing);
    }
    drawableRects(painter, *target, painter.deviceTransform().mapRect(area).toAlignedRect(), work.rects);
    if (work.rects.empty())
        return true;
    QRect drawn;
    for (const QRect& rect : work.rects)
        drawn |= rect;
    work.frame.reset(*target, threads());
    work.frame.setBackground(qPremultiply(background.rgba()));
    for (const auto& [layer, landing] : work.placed)
        work.frame.addLayer(layer->picture, landing.pixels & drawn, landing.placement, opacityOf(layer->opacity));
    drawInBands(work, m_bands);
    return true;
}

void LayerCompositor::drawLayer(QPainter& painter, const MovingLayer& layer) const
{
    if (layer.opacity <= 0 || layer.picture.isNull())
        return;
    // Put back by hand rather than saved: a painter's save allocates its state each time.
    const double opacity = painter.opacity();
    const QTransform world = painter.worldTransform();
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(opacity * std::min(1.0, layer.opacity));
    const QTransform moved = onWholePixels(layer.transform * world);
    if (moved.type() > QTransform::TxTranslate)
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setWorldTransform(moved);
    if (!draw(painter, layer.picture, layer.offset))
        painter.drawImage(layer.offset, layer.picture);
    painter.setWorldTransform(world);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter.setOpacity(opacity);
}

} // namespace engine
