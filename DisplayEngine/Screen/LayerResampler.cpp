#include "DisplayEngine/Screen/LayerResampler.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// This file is compiled once for each instruction set below; the widest the processor runs is
// chosen on first use.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "DisplayEngine/Screen/LayerResampler.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

#ifndef ORVELLA_LAYER_RESAMPLER_PLAN
#define ORVELLA_LAYER_RESAMPLER_PLAN
namespace engine::resampling {

// Enough for the widest vector's pixels past the last column.
constexpr int columnPadding = 16;

// One draw worked out ahead: which two source pixels and weights make each column and row.
struct Plan {
    const uchar* picture = nullptr;
    qsizetype pictureStride = 0;
    uchar* frame = nullptr;
    qsizetype frameStride = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    // The source columns a row needs, blended between two source rows before the columns are.
    int firstColumn = 0;
    int columnCount = 0;
    // Per frame column (padded): the left tap within the blended row, and the right tap's weight
    // (0 to 256) once for each of the pixel's four bytes.
    const int32_t* columnTaps = nullptr;
    const uint16_t* columnWeights = nullptr;
    // Per frame row: the upper source row and the lower one's weight.
    const int32_t* rowTaps = nullptr;
    const uint16_t* rowWeights = nullptr;
    int pictureHeight = 0;
    int opacity = 256;
    bool copy = false;        // an opaque picture at full opacity replaces what is below
    bool opaqueFrame = false; // a frame without alpha keeps its alpha byte at 255
    bool unscaled = false;    // every tap a whole source pixel, the columns side by side
};

} // namespace engine::resampling
#endif

HWY_BEFORE_NAMESPACE();
namespace engine::resampling::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
// For processors older than SSSE3, one byte at a time with the same arithmetic as the vectors.
void resampleRows(const Plan& plan)
{
    const auto mix = [](unsigned a, unsigned b, unsigned weight) { return (a * (256 - weight) + b * weight) >> 8; };
    const unsigned fade = unsigned(plan.opacity) * 255 >> 8;
    std::vector<uint8_t> blended(std::size_t(plan.columnCount + 1) * 4, 0);
    for (int row = 0; row < plan.height; ++row) {
        const int upper = plan.rowTaps[row];
        const uint8_t* above = plan.picture + plan.pictureStride * upper + 4 * plan.firstColumn;
        const uint8_t* below
            = plan.picture + plan.pictureStride * std::min(upper + 1, plan.pictureHeight - 1) + 4 * plan.firstColumn;
        for (int byte = 0; byte < plan.columnCount * 4; ++byte)
            blended[std::size_t(byte)] = uint8_t(mix(above[byte], below[byte], plan.rowWeights[row]));
        uint8_t* target = plan.frame + plan.frameStride * (plan.top + row) + 4 * plan.left;
        for (int column = 0; column < plan.width; ++column) {
            const uint8_t* left = blended.data() + 4 * plan.columnTaps[column];
            const unsigned weight = plan.columnWeights[4 * column];
            unsigned source[4];
            for (int byte = 0; byte < 4; ++byte) {
                source[byte] = mix(left[byte], left[byte + 4], weight);
                if (!plan.copy && plan.opacity < 256) {
                    const unsigned faded = source[byte] * fade + 128;
                    source[byte] = (faded + (faded >> 8)) >> 8;
                }
            }
            uint8_t* pixel = target + 4 * column;
            for (int byte = 0; byte < 4; ++byte) {
                unsigned result = source[byte];
                if (!plan.copy) {
                    const unsigned scaled = pixel[byte] * (255 - source[3]) + 128;
                    result += (scaled + (scaled >> 8)) >> 8;
                }
                if (byte == 3 && plan.opaqueFrame)
                    result = 255;
                pixel[byte] = uint8_t(std::min(result, 255u));
            }
        }
    }
}
#else

// A pixel's four bytes as 16-bit lanes: 0.8 fixed point leaves room for a weight of up to 256.
using D16 = hn::ScalableTag<uint16_t>;
using D8 = hn::Rebind<uint8_t, D16>;
using DPixels = hn::Repartition<uint32_t, D8>;

// a · (256 − w) + b · w in 8 bits, cut as Qt's smoothing cuts it.
HWY_INLINE hn::Vec<D16> mix(hn::Vec<D16> a, hn::Vec<D16> b, hn::Vec<D16> weight)
{
    const auto kept = hn::Sub(hn::Set(D16(), 256), weight);
    return hn::ShiftRight<8>(hn::Add(hn::Mul(a, kept), hn::Mul(b, weight)));
}

// value · factor / 255, rounded.
HWY_INLINE hn::Vec<D16> scaleBy(hn::Vec<D16> value, hn::Vec<D16> factor)
{
    const auto product = hn::Add(hn::Mul(value, factor), hn::Set(D16(), 128));
    return hn::ShiftRight<8>(hn::Add(product, hn::ShiftRight<8>(product)));
}

HWY_INLINE hn::Vec<D16> widen(const uint8_t* bytes) { return hn::PromoteTo(D16(), hn::LoadU(D8(), bytes)); }

HWY_INLINE void narrow(hn::Vec<D16> value, uint8_t* bytes)
{
    hn::StoreU(hn::DemoteTo(D8(), hn::BitCast(hn::RebindToSigned<D16>(), value)), D8(), bytes);
}

// Where a vector of frame pixels takes its two taps from: mostly a window of twice as many
// source pixels, two lane shuffles instead of two gathers. Only a picture shrunk to less than
// half its size spreads wider and is gathered; so is every vector of 128-bit instruction sets,
// whose shuffles cost more than their gathers.
struct Windows {
    explicit Windows(const Plan& plan)
        : perVector(int(hn::Lanes(DPixels()))), lanes(int(hn::Lanes(hn::ScalableTag<uint32_t>())))
    {
        const int groups = (plan.width + perVector - 1) / perVector;
        start.assign(std::size_t(groups), -1);
        taps.assign(std::size_t(groups * lanes), 0);
        if (lanes < 8)
            return;
        for (int group = 0; group < groups; ++group) {
            const int first = group * perVector;
            const int32_t from = plan.columnTaps[first];
            const int last = std::min(first + perVector, plan.width) - 1;
            if (plan.columnTaps[last] + 1 - from >= lanes)
                continue;
            start[std::size_t(group)] = from;
            for (int column = first; column <= last; ++column)
                taps[std::size_t(group * lanes + column - first)] = plan.columnTaps[column] - from;
        }
    }
    const int perVector;
    const int lanes;
    std::vector<int32_t> start;
    std::vector<int32_t> taps;
};

template <bool copy, bool faded, bool opaqueFrame>
HWY_INLINE void lay(const Plan& plan, hn::Vec<D16> source, uint8_t* pixels);

// One vector of frame pixels: the two taps mixed across, faded and laid over what is there.
template <bool copy, bool faded, bool opaqueFrame>
HWY_INLINE void drawVector(const Plan& plan, const Windows& windows, const uint32_t* blended, int column,
                           uint8_t* pixels)
{
    const D16 d16;
    const DPixels dPixels;
    const hn::ScalableTag<uint32_t> dWindow;
    const hn::RebindToSigned<decltype(dWindow)> dWindowTaps;
    const int group = column / windows.perVector;
    hn::Vec<DPixels> left;
    hn::Vec<DPixels> right;
    if (const int32_t start = windows.start[std::size_t(group)]; start >= 0) {
        const auto window = hn::LoadU(dWindow, blended + start);
        const auto taps = hn::LoadU(dWindowTaps, windows.taps.data() + group * windows.lanes);
        left = hn::LowerHalf(hn::TableLookupLanes(window, hn::IndicesFromVec(dWindow, taps)));
        right = hn::LowerHalf(
            hn::TableLookupLanes(window, hn::IndicesFromVec(dWindow, hn::Add(taps, hn::Set(dWindowTaps, 1)))));
    } else {
        const auto taps = hn::LoadU(hn::RebindToSigned<DPixels>(), plan.columnTaps + column);
        left = hn::GatherIndex(dPixels, blended, taps);
        right = hn::GatherIndex(dPixels, blended + 1, taps);
    }
    lay<copy, faded, opaqueFrame>(plan,
                                  mix(hn::PromoteTo(d16, hn::BitCast(D8(), left)),
                                      hn::PromoteTo(d16, hn::BitCast(D8(), right)),
                                      hn::LoadU(d16, plan.columnWeights + 4 * column)),
                                  pixels);
}

// A vector of source pixels faded and laid over the frame's, or written over them.
template <bool copy, bool faded, bool opaqueFrame>
HWY_INLINE void lay(const Plan& plan, hn::Vec<D16> source, uint8_t* pixels)
{
    const D16 d16;
    if constexpr (copy) {
        narrow(source, pixels);
    } else {
        // Each pixel's alpha (its fourth byte) copied to its four lanes.
        alignas(64) static constexpr uint8_t alphaOfEach[64] = {
            6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15,
            6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15};
        alignas(64) static constexpr uint16_t alphaLane[32] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255,
                                                               0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
        const hn::Repartition<uint8_t, D16> dBytes;
        if constexpr (faded)
            source = scaleBy(source, hn::Set(d16, uint16_t(plan.opacity * 255 >> 8)));
        const auto alpha
            = hn::BitCast(d16, hn::TableLookupBytes(hn::BitCast(dBytes, source), hn::Load(dBytes, alphaOfEach)));
        auto result = hn::Add(source, scaleBy(widen(pixels), hn::Sub(hn::Set(d16, 255), alpha)));
        if constexpr (opaqueFrame)
            result = hn::Or(result, hn::Load(d16, alphaLane));
        narrow(result, pixels);
    }
}

// The source rows above and below a frame row mixed into one, over the columns it needs.
HWY_INLINE void mixRows(const Plan& plan, int row, uint8_t* blended)
{
    const int upper = plan.rowTaps[row];
    const uint8_t* above = plan.picture + plan.pictureStride * upper + 4 * plan.firstColumn;
    if (plan.rowWeights[row] == 0) {
        std::memcpy(blended, above, std::size_t(plan.columnCount) * 4);
        return;
    }
    const uint8_t* below
        = plan.picture + plan.pictureStride * std::min(upper + 1, plan.pictureHeight - 1) + 4 * plan.firstColumn;
    const auto weight = hn::Set(D16(), plan.rowWeights[row]);
    const int perVector = int(hn::Lanes(DPixels()));
    int at = 0;
    for (; at + perVector <= plan.columnCount; at += perVector)
        narrow(mix(widen(above + 4 * at), widen(below + 4 * at), weight), blended + 4 * at);
    if (at < plan.columnCount) {
        // The last few through a copy, so nothing is read past the end of the picture.
        alignas(64) uint8_t upperRest[HWY_MAX_BYTES] = {};
        alignas(64) uint8_t lowerRest[HWY_MAX_BYTES] = {};
        const std::size_t bytes = std::size_t(plan.columnCount - at) * 4;
        std::memcpy(upperRest, above + 4 * at, bytes);
        std::memcpy(lowerRest, below + 4 * at, bytes);
        narrow(mix(widen(upperRest), widen(lowerRest), weight), blended + 4 * at);
    }
}

template <bool copy, bool faded, bool opaqueFrame>
void drawRows(const Plan& plan)
{
    const Windows windows(plan);
    // Room for the right tap of the last column and for whole vectors past it.
    std::vector<uint32_t> blended(std::size_t(plan.columnCount + 2 * columnPadding), 0);
    const int perVector = windows.perVector;
    for (int row = 0; row < plan.height; ++row) {
        mixRows(plan, row, reinterpret_cast<uint8_t*>(blended.data()));
        uint8_t* target = plan.frame + plan.frameStride * (plan.top + row) + 4 * plan.left;
        int column = 0;
        for (; column + perVector <= plan.width; column += perVector)
            drawVector<copy, faded, opaqueFrame>(plan, windows, blended.data(), column, target + 4 * column);
        if (column < plan.width) {
            // The last few through a copy, so nothing is written past the end of the row.
            alignas(64) uint8_t rest[HWY_MAX_BYTES] = {};
            const std::size_t bytes = std::size_t(plan.width - column) * 4;
            std::memcpy(rest, target + 4 * column, bytes);
            drawVector<copy, faded, opaqueFrame>(plan, windows, blended.data(), column, rest);
            std::memcpy(target + 4 * column, rest, bytes);
        }
    }
}

// A picture moved by whole pixels and not scaled (a slide, a cross-fade) is laid straight from
// its rows.
template <bool copy, bool faded, bool opaqueFrame>
void drawUnscaledRows(const Plan& plan)
{
    const int perVector = int(hn::Lanes(DPixels()));
    for (int row = 0; row < plan.height; ++row) {
        const uint8_t* from
            = plan.picture + plan.pictureStride * plan.rowTaps[row] + 4 * (plan.firstColumn + plan.columnTaps[0]);
        uint8_t* target = plan.frame + plan.frameStride * (plan.top + row) + 4 * plan.left;
        if constexpr (copy) {
            std::memcpy(target, from, std::size_t(plan.width) * 4);
            continue;
        }
        int column = 0;
        for (; column + perVector <= plan.width; column += perVector)
            lay<copy, faded, opaqueFrame>(plan, widen(from + 4 * column), target + 4 * column);
        if (column < plan.width) {
            alignas(64) uint8_t sourceRest[HWY_MAX_BYTES] = {};
            alignas(64) uint8_t rest[HWY_MAX_BYTES] = {};
            const std::size_t bytes = std::size_t(plan.width - column) * 4;
            std::memcpy(sourceRest, from + 4 * column, bytes);
            std::memcpy(rest, target + 4 * column, bytes);
            lay<copy, faded, opaqueFrame>(plan, widen(sourceRest), rest);
            std::memcpy(target + 4 * column, rest, bytes);
        }
    }
}

template <bool copy, bool faded, bool opaqueFrame>
void drawLayer(const Plan& plan)
{
    if (plan.unscaled)
        drawUnscaledRows<copy, faded, opaqueFrame>(plan);
    else
        drawRows<copy, faded, opaqueFrame>(plan);
}

void resampleRows(const Plan& plan)
{
    const bool faded = plan.opacity < 256;
    if (plan.copy)
        drawLayer<true, false, false>(plan);
    else if (faded && plan.opaqueFrame)
        drawLayer<false, true, true>(plan);
    else if (faded)
        drawLayer<false, true, false>(plan);
    else if (plan.opaqueFrame)
        drawLayer<false, false, true>(plan);
    else
        drawLayer<false, false, false>(plan);
}

#endif

} // namespace engine::resampling::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace engine {

namespace resampling {
HWY_EXPORT(resampleRows);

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

} // namespace resampling

void resampleLayer(const QImage& picture, QImage& frame, const QRect& area, const LayerPlacement& placement, int opacity)
{
    using namespace resampling;
    const QRect drawn = area & frame.rect();
    if (drawn.isEmpty() || picture.isNull() || opacity <= 0)
        return;
    std::vector<int32_t> columnTaps(std::size_t(drawn.width() + columnPadding), 0);
    std::vector<uint16_t> columnWeights(columnTaps.size() * 4, 0);
    int first = picture.width();
    int last = 0;
    const Stepping across = steppingFor(drawn.left(), placement.scaleX, placement.dx);
    for (int column = 0; column < drawn.width(); ++column) {
        const Tap tap = tapAt(across.first + column * across.step, picture.width());
        first = std::min(first, int(tap.index));
        last = std::max(last, std::min(int(tap.index) + 1, picture.width() - 1));
        columnTaps[std::size_t(column)] = tap.index;
        std::fill_n(columnWeights.begin() + 4 * column, 4, tap.weight);
    }
    bool unscaled = true;
    for (int column = 0; column < drawn.width(); ++column) {
        columnTaps[std::size_t(column)] -= first;
        unscaled = unscaled && columnWeights[std::size_t(4 * column)] == 0
            && columnTaps[std::size_t(column)] == columnTaps[0] + column;
    }
    std::vector<int32_t> rowTaps(std::size_t(drawn.height()));
    std::vector<uint16_t> rowWeights(rowTaps.size());
    for (int row = 0; row < drawn.height(); ++row) {
        const Tap tap = tapAt(steppingFor(drawn.top() + row, placement.scaleY, placement.dy).first, picture.height());
        rowTaps[std::size_t(row)] = tap.index;
        rowWeights[std::size_t(row)] = tap.weight;
        unscaled = unscaled && tap.weight == 0;
    }

    Plan plan;
    plan.picture = picture.constBits();
    plan.pictureStride = picture.bytesPerLine();
    plan.frame = frame.bits();
    plan.frameStride = frame.bytesPerLine();
    plan.left = drawn.left();
    plan.top = drawn.top();
    plan.width = drawn.width();
    plan.height = drawn.height();
    plan.firstColumn = first;
    plan.columnCount = last - first + 1;
    plan.columnTaps = columnTaps.data();
    plan.columnWeights = columnWeights.data();
    plan.rowTaps = rowTaps.data();
    plan.rowWeights = rowWeights.data();
    plan.pictureHeight = picture.height();
    plan.opacity = std::min(opacity, 256);
    plan.copy = !picture.hasAlphaChannel() && opacity >= 256;
    plan.opaqueFrame = !frame.hasAlphaChannel();
    plan.unscaled = unscaled;
    HWY_DYNAMIC_DISPATCH(resampleRows)(plan);
}

} // namespace engine
#endif
