#include "DisplayEngine/Screen/LayerResamplerPlan.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace engine::resampling {

namespace {

struct Tap {
    int32_t index;
    uint16_t weight;
};

// Source positions in 16.16 fixed point, a row's stepped from its first pixel as Qt's smoothing
// steps them, so both land on the same pixels and weights.
struct Stepping {
    int32_t first;
    int32_t step;
};

Stepping steppingFor(int firstPixel, double scale, double offset)
{
    return {int32_t(((firstPixel + 0.5 - offset) / scale) * 65536) - 32768, int32_t(65536 / scale)};
}

// The source pixel left of (or above) a frame pixel's centre and the weight of the next one;
// past either edge the edge pixel alone.
Tap tapAt(int32_t position, int sourceSize)
{
    const int32_t index = position >> 16;
    if (index < 0)
        return {0, 0};
    if (index >= sourceSize - 1)
        return {sourceSize - 1, 0};
    return {index, uint16_t((position & 0xffff) >> 8)};
}

} // namespace

void planScaled(LayerRows& layer, const QImage& picture, const QRect& drawn, const LayerPlacement& placement)
{
    layer.columnTaps.assign(std::size_t(drawn.width() + columnPadding), 0);
    layer.columnWeights.assign(layer.columnTaps.size() * 4, 0);
    int first = picture.width();
    int last = 0;
    const Stepping across = steppingFor(drawn.left(), placement.scaleX, placement.dx);
    for (int column = 0; column < drawn.width(); ++column) {
        const Tap tap = tapAt(across.first + column * across.step, picture.width());
        first = std::min(first, int(tap.index));
        last = std::max(last, std::min(int(tap.index) + 1, picture.width() - 1));
        layer.columnTaps[std::size_t(column)] = tap.index;
        std::fill_n(layer.columnWeights.begin() + 4 * column, 4, tap.weight);
    }
    bool unscaled = true;
    for (int column = 0; column < drawn.width(); ++column) {
        layer.columnTaps[std::size_t(column)] -= first;
        unscaled = unscaled && layer.columnWeights[std::size_t(4 * column)] == 0
            && layer.columnTaps[std::size_t(column)] == layer.columnTaps[0] + column;
    }
    layer.rowTaps.resize(std::size_t(drawn.height()));
    layer.rowWeights.resize(layer.rowTaps.size());
    for (int row = 0; row < drawn.height(); ++row) {
        const Tap tap = tapAt(steppingFor(drawn.top() + row, placement.scaleY, placement.dy).first, picture.height());
        layer.rowTaps[std::size_t(row)] = tap.index;
        layer.rowWeights[std::size_t(row)] = tap.weight;
        unscaled = unscaled && tap.weight == 0;
    }
    layer.picture = picture.constBits();
    layer.pictureStride = picture.bytesPerLine();
    layer.pictureHeight = picture.height();
    layer.area = drawn;
    layer.firstColumn = first;
    layer.columnCount = last - first + 1;
    layer.unscaled = unscaled;
}

// Worked out in doubles once, so that every instruction set reads the same taps.
void planTurned(LayerRows& layer, const QImage& picture, const QRect& drawn, const LayerPlacement& placement)
{
    const std::size_t columns = std::size_t(drawn.width() + columnPadding);
    layer.columnTaps.assign(columns, 0);
    layer.columnWeights.assign(columns * 4, 0);
    layer.turnWeights.assign(columns, 0);
    layer.rowScale.assign(columns, 0);
    layer.rowShift.assign(columns, 0);
    layer.rowFirst.assign(columns, 0);
    layer.rowEnd.assign(columns, 0);
    const int width = picture.width();
    const int height = picture.height();
    for (int column = 0; column < drawn.width(); ++column) {
        const std::size_t at = std::size_t(column);
        // Across: (scaleX · x + dx) / (turn · x + 1) is the column's centre.
        const double centre = drawn.left() + column + 0.5;
        const double x = (centre - placement.dx) / (placement.scaleX - centre * placement.turn);
        if (!(x >= 0 && x < width))
            continue;
        const double depth = placement.turn * x + 1;
        const double across = x - 0.5;
        int tap = int(std::floor(across));
        int weight = int((across - tap) * 256);
        if (tap < 0) {
            tap = 0;
            weight = 0;
        } else if (tap >= width - 1) {
            tap = width - 2;
            weight = 256;
        }
        layer.columnTaps[at] = tap;
        layer.turnWeights[at] = weight;
        // Down: (scaleY · y + slope · x + dy) / depth is the row's centre.
        const double dy = placement.slope * x + placement.dy;
        const double scale = depth / placement.scaleY;
        layer.rowScale[at] = float(scale);
        layer.rowShift[at] = float(0.5 * scale - dy / placement.scaleY - 0.5);
        // The pixels whose centres the outline holds.
        const double top = dy / depth;
        const double bottom = (placement.scaleY * height + dy) / depth;
        layer.rowFirst[at] = std::max(drawn.top(), int(std::ceil(top - 0.5)));
        layer.rowEnd[at] = std::min(drawn.bottom() + 1, int(std::ceil(bottom - 0.5)));
    }
    layer.picture = picture.constBits();
    layer.pictureStride = picture.bytesPerLine();
    layer.pictureHeight = picture.height();
    layer.area = drawn;
    layer.firstColumn = 0;
    layer.columnCount = width;
    layer.turned = true;
}

} // namespace engine::resampling
