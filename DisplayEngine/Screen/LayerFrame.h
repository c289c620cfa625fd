#pragma once

#include "DisplayEngine/Screen/LayerPlacement.h"

#include <QRect>
#include <QRgb>

#include <cstddef>
#include <memory>

class QImage;

namespace engine {

namespace resampling {
struct FrameRows;
}

// A frame's layers worked out ahead (which source pixels and weights make each column and row),
// then drawn row by row: the background, then each layer over what is below, so that each row
// of the frame is written out once however many layers it holds. The widest SIMD the processor
// has (SSE4, AVX2, AVX-512) is chosen when first used.
class LayerFrame {
public:
    LayerFrame();
    // Draws into `frame`, a 32-bit RGB image that must outlive it.
    explicit LayerFrame(QImage& frame);
    ~LayerFrame();
    LayerFrame(const LayerFrame&) = delete;
    LayerFrame& operator=(const LayerFrame&) = delete;

    // Starts another frame, drawn into `frame` by up to `threads` threads at once, with no
    // background and no layers. The tables of the frame before are filled again in place: a
    // frame like the last allocates nothing.
    void reset(QImage& frame, int threads);
    // What shows where no layer covers the frame (premultiplied); without it the layers are drawn
    // over what the frame holds.
    void setBackground(QRgb premultiplied);
    // A 32-bit RGB picture, which must outlive the frame, drawn over the layers added before it in
    // the frame pixels `area` only: scaled bilinearly (edge pixels repeat outwards, as Qt's
    // smoothing reads them), faded by `opacity` (0 to 256) and blended, or written over what is
    // below where the picture is opaque at full opacity.
    void addLayer(const QImage& picture, const QRect& area, const LayerPlacement& placement, int opacity);
    // Draws the part `area` of the frame. Calls on areas that do not overlap may run at once,
    // each on a `thread` of its own (0 up to the count given to reset).
    void draw(const QRect& area, int thread = 0) const;

private:
    void keepScratchFor(std::size_t layer);
    std::unique_ptr<resampling::FrameRows> m_rows;
};

// One layer drawn into `area` of a frame over what it holds, as a LayerFrame of that layer alone
// draws it.
void resampleLayer(const QImage& picture, QImage& frame, const QRect& area, const LayerPlacement& placement,
                   int opacity);

} // namespace engine
