/*
 * Collects a frame's target, background and planned layers in one `FrameRows`, which
 * `resampling::drawArea` then turns into pixels. `reset` comes first, as it sets the target and
 * the number of per-thread scratch entries; the background and layers follow, and `draw` comes
 * last. All planning and buffer growth for the layers happens in `addLayer`, before several
 * threads may be drawing from the same plans.
 */
#include "DisplayEngine/Screen/LayerFrame.h"

#include "DisplayEngine/Screen/LayerResamplerKernels.h"
#include "DisplayEngine/Screen/LayerResamplerPlan.h"

#include <QImage>

#include <algorithm>

namespace engine {

LayerFrame::LayerFrame() : m_rows(std::make_unique<resampling::FrameRows>()) {}

LayerFrame::LayerFrame(QImage& frame) : LayerFrame() { reset(frame, 1); }

void LayerFrame::reset(QImage& frame, int threads)
{
    // A count of zero or less still leaves an entry for thread 0.
    m_rows->scratch.resize(std::size_t(std::max(1, threads)));
    // `bits()` detaches a shared image, so this points into the frame's own pixels; the image must
    // not be reallocated or replaced before the last `draw`.
    m_rows->frame = frame.bits();
    m_rows->frameStride = frame.bytesPerLine();
    m_rows->bounds = frame.rect();
    m_rows->opaqueFrame = !frame.hasAlphaChannel();
    m_rows->hasBackground = false;
    m_rows->background = 0;
    // Only the count is cleared: entries beyond it are leftovers until `addLayer` plans them anew.
    m_rows->layerCount = 0;
}

LayerFrame::~LayerFrame() = default;

void LayerFrame::setBackground(QRgb premultiplied)
{
    m_rows->hasBackground = true;
    // A frame without alpha keeps its top byte at 255: 0x00102030 is stored as 0xff102030.
    m_rows->background = m_rows->opaqueFrame ? premultiplied | 0xff000000u : premultiplied;
}

void LayerFrame::addLayer(const QImage& picture, const QRect& area, const LayerPlacement& placement, int opacity)
{
    using namespace resampling;
    const QRect drawn = area & m_rows->bounds;
    // A layer that shows nothing takes no index, so `layerCount` covers planned layers only.
    if (drawn.isEmpty() || picture.isNull() || opacity <= 0)
        return;
    if (placement.turn != 0 && (picture.width() < 2 || picture.height() < 2))
        return;
    // The tables of a layer of a frame before are filled again in place.
    if (m_rows->layers.size() == m_rows->layerCount)
        m_rows->layers.emplace_back();
    const std::size_t index = m_rows->layerCount++;
    LayerRows& layer = m_rows->layers[index];
    // The entry may have served another kind of layer in an earlier frame, so its flags are
    // cleared before planning.
    layer.turned = false;
    layer.unscaled = false;
    layer.windowLanes = 0;
    if (placement.turn != 0) {
        planTurned(layer, picture, drawn, placement);
        layer.opaquePicture = !picture.hasAlphaChannel();
        layer.copy = layer.opaquePicture && opacity >= 256;
        layer.opacity = std::min(opacity, 256);
        // Reads the layer's `columnCount`, so it has to follow the planning.
        keepScratchFor(index);
        return;
    }
    planScaled(layer, picture, drawn, placement);
    layer.opacity = std::min(opacity, 256);
    layer.opaquePicture = !picture.hasAlphaChannel();
    // An opaque picture at opacity 255 is still blended; only 256 replaces what is below.
    layer.copy = layer.opaquePicture && opacity >= 256;
    planLayerWindows(layer);
    keepScratchFor(index);
}

void LayerFrame::keepScratchFor(std::size_t index)
{
    // Sized for every thread, since any of them may draw any layer. A buffer already long enough
    // is kept, so a narrow layer after a wide one allocates nothing.
    const std::size_t blended = std::size_t(m_rows->layers[index].columnCount + 2 * resampling::columnPadding);
    for (std::vector<resampling::LayerScratch>& thread : m_rows->scratch) {
        if (thread.size() <= index)
            thread.resize(index + 1);
        if (thread[index].blended.size() < blended)
            thread[index].blended.resize(blended, 0);
    }
}

void LayerFrame::draw(const QRect& area, int thread) const
{
    const QRect drawn = area & m_rows->bounds;
    if (drawn.isEmpty() || (m_rows->layerCount == 0 && !m_rows->hasBackground))
        return;
    // `right()` and `bottom()` name the last pixel, while the ends passed here are exclusive: left
    // 10 and width 5 give 14, passed as 15.
    resampling::drawArea(*m_rows, thread, drawn.left(), drawn.top(), drawn.right() + 1, drawn.bottom() + 1);
}

void resampleLayer(const QImage& picture, QImage& frame, const QRect& area, const LayerPlacement& placement, int opacity)
{
    // No background is set, so the layer goes over the pixels the frame already has.
    LayerFrame layers(frame);
    layers.addLayer(picture, area, placement, opacity);
    layers.draw(area);
}

} // namespace engine
