#pragma once

#include "DisplayEngine/Screen/LayerPlacement.h"

#include <QRect>
#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class QImage;

// The plan of a frame's layers: worked out once per frame, in doubles and 16.16 fixed point
// alike for every instruction set, and read by the kernels row by row.
namespace engine::resampling {

// Enough for the widest vector's pixels past the last column.
constexpr int columnPadding = 16;

// One layer worked out ahead: which two source pixels and weights make each of its columns and
// rows.
struct LayerRows {
    const uchar* picture = nullptr;
    qsizetype pictureStride = 0;
    int pictureHeight = 0;
    QRect area; // the frame pixels it covers
    // The source columns it needs; a row's are blended between two source rows before its
    // columns are.
    int firstColumn = 0;
    int columnCount = 0;
    // Per frame column of `area` (padded): the left tap, counted from `firstColumn`, and the right
    // tap's weight (0 to 256) once for each of the pixel's four bytes.
    std::vector<int32_t> columnTaps;
    std::vector<uint16_t> columnWeights;
    // Per frame row of `area`: the upper source row and the lower one's weight.
    std::vector<int32_t> rowTaps;
    std::vector<uint16_t> rowWeights;
    // A turned picture (LayerPlacement::turn): per frame column of `area` (padded), the left tap's
    // weight (0 to 256), the source row position of a frame row y as rowScale · y + rowShift
    // (between the rows above and below the pixel's centre, as Qt's smoothing reads it), and the
    // frame rows it covers, from rowFirst to before rowEnd; `columnTaps` as above.
    std::vector<int32_t> turnWeights;
    std::vector<float> rowScale;
    std::vector<float> rowShift;
    std::vector<int32_t> rowFirst;
    std::vector<int32_t> rowEnd;
    int opacity = 256;
    bool turned = false;
    bool copy = false;          // an opaque picture at full opacity replaces what is below
    bool opaquePicture = false; // a picture without alpha
    bool unscaled = false;      // every tap a whole source pixel, the columns side by side
    // Where each vector of `area`'s columns, counted from its first, takes its taps from (see
    // LayerScratch), planned once for a frame for vectors of `windowLanes` lanes.
    std::vector<int32_t> windowStart;
    std::vector<int32_t> windowTaps;
    int windowLanes = 0;
};

// The columns of one layer that one draw covers, from..to in the frame, and the source columns
// they read.
struct Span {
    int from = 0;
    int to = 0;
    int sourceFrom = 0;
    int sourceTo = 0; // inclusive
    bool isEmpty() const { return to <= from; }
};

// What one thread drawing a frame keeps for a layer.
struct LayerScratch {
    Span span;
    // The two source rows mixed, with room for the right tap of the last column and for whole
    // vectors past it.
    std::vector<uint32_t> blended;
    // The span's windows (see planWindows): the layer's own where the span starts on a vector of
    // them, else planned here.
    const int32_t* windowStart = nullptr;
    const int32_t* windowTaps = nullptr;
    std::vector<int32_t> ownWindowStart;
    std::vector<int32_t> ownWindowTaps;
    // Draws the span's columns from..to (counted from its first; `from` on a vector's start) of
    // one frame row, `target` at column `from`.
    void (*drawRow)(const LayerRows&, LayerScratch&, int, uint8_t*, int, int) = nullptr;
    // The same straight over the background, where it is the lowest layer of a row: none when
    // it needs the background laid first.
    void (*drawRowOnGround)(const LayerRows&, LayerScratch&, int, uint8_t*, int, int) = nullptr;
    uint32_t ground = 0;
};

struct FrameRows {
    uchar* frame = nullptr;
    qsizetype frameStride = 0;
    QRect bounds;
    bool opaqueFrame = false; // a frame without alpha keeps its alpha byte at 255
    bool hasBackground = false;
    uint32_t background = 0;
    // The first `layerCount` are this frame's; those past it keep their tables for the next.
    std::vector<LayerRows> layers;
    std::size_t layerCount = 0;
    // Per thread that draws at once (LayerFrame::draw's `thread`), per layer; sized as layers are
    // added, so that no draw allocates.
    mutable std::vector<std::vector<LayerScratch>> scratch;
};

inline Span spanOf(const LayerRows& layer, int left, int right)
{
    Span span;
    span.from = std::max(left, layer.area.left());
    span.to = std::min(right, layer.area.right() + 1);
    if (span.isEmpty())
        return span;
    span.sourceFrom = layer.columnTaps[std::size_t(span.from - layer.area.left())];
    span.sourceTo
        = std::min(layer.columnTaps[std::size_t(span.to - 1 - layer.area.left())] + 1, layer.columnCount - 1);
    return span;
}

// The lowest layer a row needs: one that replaces everything below it over the whole span hides
// the background and the layers under it.
inline std::size_t lowestShown(const FrameRows& frame, int row, int left, int right)
{
    for (std::size_t index = frame.layerCount; index-- > 0;) {
        const LayerRows& layer = frame.layers[index];
        if (layer.copy && !layer.turned && row >= layer.area.top() && row <= layer.area.bottom() && layer.area.left() <= left
            && layer.area.right() + 1 >= right)
            return index;
    }
    return frame.layerCount;
}

// A scaled layer: the two source pixels and weights of each column and row of `drawn`.
void planScaled(LayerRows& layer, const QImage& picture, const QRect& drawn, const LayerPlacement& placement);

// A turned layer, column by column: where each frame column's centre falls on the picture, and
// how that column's rows are scaled.
void planTurned(LayerRows& layer, const QImage& picture, const QRect& drawn, const LayerPlacement& placement);

} // namespace engine::resampling
