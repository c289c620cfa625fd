#pragma once

#include <QRect>

class QImage;

namespace engine {

// Where a picture lands on a frame, as areas: its pixel (x, y) covers the frame from
// (x · scaleX + dx, y · scaleY + dy) to ((x + 1) · scaleX + dx, (y + 1) · scaleY + dy).
struct LayerPlacement {
    double scaleX = 1;
    double scaleY = 1;
    double dx = 0;
    double dy = 0;
};

// Draws the part of a 32-bit RGB picture that lands in `area` of a 32-bit RGB frame in one pass:
// scaled bilinearly (edge pixels repeat outwards, as Qt's smoothing reads them), faded by
// `opacity` (0 to 256) and blended over the frame, or written over it where the picture is opaque
// at full opacity. The widest SIMD the processor has (SSE4, AVX2, AVX-512) is chosen when first
// used. Any thread; calls on areas that do not overlap may run at once.
void resampleLayer(const QImage& picture, QImage& frame, const QRect& area, const LayerPlacement& placement,
                   int opacity);

} // namespace engine
