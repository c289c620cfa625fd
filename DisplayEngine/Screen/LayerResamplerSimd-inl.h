// The kernels on vectors, compiled once for each instruction set Highway offers. Included by
// LayerResamplerKernels.cpp inside its namespace for each target, so it has no include guard and
// includes nothing itself.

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

// A sum of products of bytes, up to 255 · 255, divided by 255 and rounded, as Qt rounds it:
// (r + (r >> 8)) >> 8 of r = sum + 128, which for every 16-bit r is the high half of r · 257.
HWY_INLINE hn::Vec<D16> byteDivide(hn::Vec<D16> sum)
{
    return hn::MulHigh(hn::Add(sum, hn::Set(D16(), 128)), hn::Set(D16(), 257));
}

// value · factor / 255, rounded.
HWY_INLINE hn::Vec<D16> scaleBy(hn::Vec<D16> value, hn::Vec<D16> factor) { return byteDivide(hn::Mul(value, factor)); }

HWY_INLINE hn::Vec<D16> widen(const uint8_t* bytes) { return hn::PromoteTo(D16(), hn::LoadU(D8(), bytes)); }

HWY_INLINE void narrow(hn::Vec<D16> value, uint8_t* bytes)
{
    hn::StoreU(hn::DemoteTo(D8(), hn::BitCast(hn::RebindToSigned<D16>(), value)), D8(), bytes);
}

// A layer's columns from `first` (counted from its area's first) on, `width` of them, grouped
// a vector of frame pixels at a time: where each group takes its two taps from. Mostly a window
// of twice as many source pixels, two lane shuffles instead of two gathers (start −1: gathered).
// Only a picture shrunk to less than half its size spreads wider; so is every vector of 128-bit
// instruction sets, whose shuffles cost more than their gathers.
void planWindows(const LayerRows& layer, int first, int width, std::vector<int32_t>& starts,
                 std::vector<int32_t>& windowTaps)
{
    const int perVector = int(hn::Lanes(DPixels()));
    const int lanes = int(hn::Lanes(hn::ScalableTag<uint32_t>()));
    const int groups = (width + perVector - 1) / perVector;
    starts.assign(std::size_t(groups), -1);
    windowTaps.assign(std::size_t(groups * lanes), 0);
    if (lanes < 8)
        return;
    const int32_t* taps = layer.columnTaps.data() + first;
    for (int group = 0; group < groups; ++group) {
        const int from = group * perVector;
        const int32_t start = taps[from];
        const int last = std::min(from + perVector, width) - 1;
        if (taps[last] + 1 - start >= lanes)
            continue;
        starts[std::size_t(group)] = start;
        for (int column = from; column <= last; ++column)
            windowTaps[std::size_t(group * lanes + column - from)] = taps[column] - start;
    }
}

// A frame's windows for its whole area, planned once rather than for every band.
void planLayerWindows(LayerRows& layer)
{
    layer.windowLanes = int(hn::Lanes(hn::ScalableTag<uint32_t>()));
    planWindows(layer, 0, layer.area.width(), layer.windowStart, layer.windowTaps);
}

void windowsFor(const LayerRows& layer, LayerScratch& scratch)
{
    const int perVector = int(hn::Lanes(DPixels()));
    const int lanes = int(hn::Lanes(hn::ScalableTag<uint32_t>()));
    const int first = scratch.span.from - layer.area.left();
    if (layer.windowLanes == lanes && first % perVector == 0) {
        scratch.windowStart = layer.windowStart.data() + first / perVector;
        scratch.windowTaps = layer.windowTaps.data() + first / perVector * lanes;
        return;
    }
    planWindows(layer, first, scratch.span.to - scratch.span.from, scratch.ownWindowStart, scratch.ownWindowTaps);
    scratch.windowStart = scratch.ownWindowStart.data();
    scratch.windowTaps = scratch.ownWindowTaps.data();
}

// How a layer's pixels go over the frame's.
enum class Blend {
    copy,  // an opaque picture at full opacity replaces what is below
    fade,  // an opaque picture faded: one weighted sum of the two
    over,  // a picture with alpha, at full opacity
    fadeOver, // a picture with alpha, faded
    fadeOnGround, // an opaque picture faded over the background colour
};

// Lays vectors of a layer's pixels over the frame's. Its constants are set up once per row: the
// frame is written through byte pointers, which the compiler must assume change everything.
template <Blend blend, bool opaqueFrame>
struct Layer {
    Layer(int opacity, uint32_t groundColour)
        : fade(hn::Set(D16(), uint16_t(opacity * 255 >> 8))), kept(hn::Sub(hn::Set(D16(), 255), fade)),
          ground(hn::Mul(hn::PromoteTo(D16(), hn::BitCast(D8(), hn::Set(DPixels(), groundColour))), kept))
    {
    }

    HWY_INLINE void lay(hn::Vec<D16> source, uint8_t* pixels) const
    {
        const D16 d16;
        if constexpr (blend == Blend::copy) {
            narrow(source, pixels);
        } else if constexpr (blend == Blend::fadeOnGround) {
            narrow(byteDivide(hn::Add(hn::Mul(source, fade), ground)), pixels);
        } else if constexpr (blend == Blend::fade) {
            // Both opaque where the frame is: the result is opaque too.
            narrow(byteDivide(hn::Add(hn::Mul(source, fade), hn::Mul(widen(pixels), kept))), pixels);
        } else {
            // Each pixel's alpha (its fourth byte) copied to its four lanes.
            alignas(64) static constexpr uint8_t alphaOfEach[64] = {
                6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15,
                6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15};
            alignas(64) static constexpr uint16_t alphaLane[32] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255,
                                                                   0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
            const hn::Repartition<uint8_t, D16> dBytes;
            if constexpr (blend == Blend::fadeOver)
                source = scaleBy(source, fade);
            const auto alpha
                = hn::BitCast(d16, hn::TableLookupBytes(hn::BitCast(dBytes, source), hn::Load(dBytes, alphaOfEach)));
            auto result = hn::Add(source, scaleBy(widen(pixels), hn::Sub(hn::Set(d16, 255), alpha)));
            if constexpr (opaqueFrame)
                result = hn::Or(result, hn::Load(d16, alphaLane));
            narrow(result, pixels);
        }
    }

    hn::Vec<D16> fade;
    hn::Vec<D16> kept;
    hn::Vec<D16> ground; // the background colour times what of it stays
};

// The two taps of every vector of one frame row, read from the row its source rows were mixed
// into.
struct Taps {
    Taps(const LayerRows& layer, const LayerScratch& scratch)
        : blended(scratch.blended.data()), windowStart(scratch.windowStart), windowTaps(scratch.windowTaps),
          columnTaps(layer.columnTaps.data() + (scratch.span.from - layer.area.left())),
          columnWeights(layer.columnWeights.data() + 4 * (scratch.span.from - layer.area.left()))
    {
    }

    // The frame pixels from `column` (counted from the span's first) on, mixed across.
    HWY_INLINE hn::Vec<D16> at(int column) const
    {
        const D16 d16;
        const DPixels dPixels;
        const hn::ScalableTag<uint32_t> dWindow;
        const hn::RebindToSigned<decltype(dWindow)> dWindowTaps;
        const int perVector = int(hn::Lanes(dPixels));
        const int group = column / perVector;
        hn::Vec<DPixels> left;
        hn::Vec<DPixels> right;
        if (const int32_t start = windowStart[group]; start >= 0) {
            const auto window = hn::LoadU(dWindow, blended + start);
            const auto taps = hn::LoadU(dWindowTaps, windowTaps + group * int(hn::Lanes(dWindow)));
            left = hn::LowerHalf(hn::TableLookupLanes(window, hn::IndicesFromVec(dWindow, taps)));
            right = hn::LowerHalf(
                hn::TableLookupLanes(window, hn::IndicesFromVec(dWindow, hn::Add(taps, hn::Set(dWindowTaps, 1)))));
        } else {
            const auto taps = hn::LoadU(hn::RebindToSigned<DPixels>(), columnTaps + column);
            left = hn::GatherIndex(dPixels, blended, taps);
            right = hn::GatherIndex(dPixels, blended + 1, taps);
        }
        return mix(hn::PromoteTo(d16, hn::BitCast(D8(), left)), hn::PromoteTo(d16, hn::BitCast(D8(), right)),
                   hn::LoadU(d16, columnWeights + 4 * column));
    }

    const uint32_t* blended;
    const int32_t* windowStart;
    const int32_t* windowTaps;
    const int32_t* columnTaps;
    const uint16_t* columnWeights;
};

// The source rows above and below a frame row mixed into one, over the source columns
// sourceFrom..sourceTo (counted from the layer's first). The row after the lower one is fetched
// meanwhile: the next frame row reads it.
HWY_INLINE void mixRows(const LayerRows& layer, int row, int sourceFrom, int sourceTo, uint8_t* blended)
{
    const int upper = layer.rowTaps[std::size_t(row)];
    const uint16_t rowWeight = layer.rowWeights[std::size_t(row)];
    const std::size_t start = std::size_t(layer.firstColumn + sourceFrom) * 4;
    const qsizetype stride = layer.pictureStride;
    const uint8_t* above = layer.picture + stride * upper + start;
    const int lower = std::min(upper + 1, layer.pictureHeight - 1);
    const uint8_t* below = layer.picture + stride * lower + start;
    const uint8_t* next = layer.picture + stride * std::min(lower + 1, layer.pictureHeight - 1) + start;
    uint8_t* into = blended + 4 * sourceFrom;
    const int count = sourceTo - sourceFrom + 1;
    // Whole vectors may run past sourceTo, but not past the picture's last column.
    const int room = layer.columnCount - sourceFrom;
    const int perVector = int(hn::Lanes(DPixels()));
    if (rowWeight == 0) {
        std::memcpy(into, above, std::size_t(count) * 4);
        for (int at = 0; at < count; at += 16)
            hwy::Prefetch(below + 4 * at);
        return;
    }
    const auto weight = hn::Set(D16(), rowWeight);
    int at = 0;
    for (; at < count && at + perVector <= room; at += perVector) {
        if (at % 16 == 0)
            hwy::Prefetch(next + 4 * at);
        narrow(mix(widen(above + 4 * at), widen(below + 4 * at), weight), into + 4 * at);
    }
    if (at < count) {
        // The last few through a copy, so nothing is read past the end of the picture.
        alignas(64) uint8_t upperRest[HWY_MAX_BYTES] = {};
        alignas(64) uint8_t lowerRest[HWY_MAX_BYTES] = {};
        const std::size_t bytes = std::size_t(count - at) * 4;
        std::memcpy(upperRest, above + 4 * at, bytes);
        std::memcpy(lowerRest, below + 4 * at, bytes);
        alignas(64) uint8_t mixed[HWY_MAX_BYTES] = {};
        narrow(mix(widen(upperRest), widen(lowerRest), weight), mixed);
        std::memcpy(into + 4 * at, mixed, bytes);
    }
}

// Columns from..to (counted from the span's first) of one frame row of a scaled layer, `target`
// at column `from`.
template <Blend blend, bool opaqueFrame>
void drawScaledRow(const LayerRows& layer, LayerScratch& scratch, int row, uint8_t* target, int from, int to)
{
    const int32_t* columnTaps = layer.columnTaps.data() + (scratch.span.from - layer.area.left());
    mixRows(layer, row, columnTaps[from], std::min(columnTaps[to - 1] + 1, layer.columnCount - 1),
            reinterpret_cast<uint8_t*>(scratch.blended.data()));
    const Taps taps(layer, scratch);
    const Layer<blend, opaqueFrame> over(layer.opacity, scratch.ground);
    const int perVector = int(hn::Lanes(DPixels()));
    int column = from;
    for (; column + perVector <= to; column += perVector)
        over.lay(taps.at(column), target + 4 * (column - from));
    if (column < to) {
        // The last few through a copy, so nothing is written past the end of the span.
        alignas(64) uint8_t rest[HWY_MAX_BYTES] = {};
        const std::size_t bytes = std::size_t(to - column) * 4;
        std::memcpy(rest, target + 4 * (column - from), bytes);
        over.lay(taps.at(column), rest);
        std::memcpy(target + 4 * (column - from), rest, bytes);
    }
}

// A layer moved by whole pixels and not scaled (a slide, a cross-fade) is laid straight from its
// rows.
template <Blend blend, bool opaqueFrame>
void drawUnscaledRow(const LayerRows& layer, LayerScratch& scratch, int row, uint8_t* target, int from, int to)
{
    const int perVector = int(hn::Lanes(DPixels()));
    const int width = to - from;
    const uint8_t* source = layer.picture + layer.pictureStride * layer.rowTaps[std::size_t(row)]
        + 4 * (layer.firstColumn + scratch.span.sourceFrom + from);
    if constexpr (blend == Blend::copy) {
        std::memcpy(target, source, std::size_t(width) * 4);
        return;
    }
    const Layer<blend, opaqueFrame> over(layer.opacity, scratch.ground);
    int column = 0;
    for (; column + perVector <= width; column += perVector)
        over.lay(widen(source + 4 * column), target + 4 * column);
    if (column < width) {
        alignas(64) uint8_t sourceRest[HWY_MAX_BYTES] = {};
        alignas(64) uint8_t rest[HWY_MAX_BYTES] = {};
        const std::size_t bytes = std::size_t(width - column) * 4;
        std::memcpy(sourceRest, source + 4 * column, bytes);
        std::memcpy(rest, target + 4 * column, bytes);
        over.lay(widen(sourceRest), rest);
        std::memcpy(target + 4 * column, rest, bytes);
    }
}

// Two pixels mixed by `weight` (0 to 256) as Qt's smoothing mixes them: red with blue and alpha
// with green, two bytes a lane.
HWY_INLINE hn::Vec<hn::ScalableTag<uint32_t>> mixPixels(hn::Vec<hn::ScalableTag<uint32_t>> a,
                                                        hn::Vec<hn::ScalableTag<uint32_t>> b,
                                                        hn::Vec<hn::ScalableTag<uint32_t>> weight)
{
    const hn::ScalableTag<uint32_t> d;
    const auto everyOther = hn::Set(d, 0x00ff00ffu);
    const auto kept = hn::Sub(hn::Set(d, 256u), weight);
    const auto redBlue = hn::And(
        hn::ShiftRight<8>(hn::Add(hn::Mul(hn::And(a, everyOther), kept), hn::Mul(hn::And(b, everyOther), weight))),
        everyOther);
    const auto alphaGreen = hn::AndNot(everyOther, hn::Add(hn::Mul(hn::And(hn::ShiftRight<8>(a), everyOther), kept),
                                                           hn::Mul(hn::And(hn::ShiftRight<8>(b), everyOther), weight)));
    return hn::Or(redBlue, alphaGreen);
}

// The pixels at `index` and the ones right of them, with the weight to mix them by.
struct Pairs {
    hn::Vec<hn::ScalableTag<uint32_t>> left;
    hn::Vec<hn::ScalableTag<uint32_t>> right;
    hn::Vec<hn::ScalableTag<uint32_t>> weight;
};

// Each pixel and its right neighbour, side by side in memory, gathered as one: half as many
// loads as gathering them apart.
HWY_INLINE Pairs gatherPairs(const uint32_t* picture, hn::Vec<hn::ScalableTag<int32_t>> index,
                             hn::Vec<hn::ScalableTag<uint32_t>> weight)
{
    const hn::ScalableTag<uint32_t> d;
    const hn::Repartition<uint64_t, decltype(d)> d64;
    const hn::RebindToSigned<decltype(d64)> dOffsets;
    const hn::Half<hn::ScalableTag<int32_t>> dHalf;
    const auto* base = reinterpret_cast<const uint64_t*>(picture);
    const auto low = hn::BitCast(
        d, hn::GatherOffset(d64, base, hn::ShiftLeft<2>(hn::PromoteTo(dOffsets, hn::LowerHalf(dHalf, index)))));
    const auto high = hn::BitCast(
        d, hn::GatherOffset(d64, base, hn::ShiftLeft<2>(hn::PromoteTo(dOffsets, hn::UpperHalf(dHalf, index)))));
    return {hn::ConcatEven(d, high, low), hn::ConcatOdd(d, high, low), weight};
}

HWY_INLINE hn::Vec<hn::ScalableTag<uint32_t>> mixPixels(const Pairs& pairs)
{
    return mixPixels(pairs.left, pairs.right, pairs.weight);
}

// One frame row of a turned layer: each column reads its own two source rows, four pixels
// gathered for every frame pixel, and only the rows a column covers are drawn.
template <Blend blend, bool opaqueFrame>
void drawTurnedRow(const LayerRows& layer, LayerScratch& scratch, int row, uint8_t* target, int from, int to)
{
    const hn::ScalableTag<uint32_t> d;
    const hn::RebindToSigned<decltype(d)> di;
    const hn::RebindToFloat<decltype(d)> df;
    const int lanes = int(hn::Lanes(d));
    const int perVector = int(hn::Lanes(DPixels()));
    const int first = scratch.span.from - layer.area.left();
    const int width = to;
    const int y = layer.area.top() + row;
    const auto* picture = reinterpret_cast<const uint32_t*>(layer.picture);
    const int stride = int(layer.pictureStride / 4);
    const auto frameRow = hn::Set(di, y);
    const auto rowAt = hn::Set(df, float(y));
    const auto lastTop = hn::Set(di, layer.pictureHeight - 2);
    constexpr int prefetchRows = 4;
    const int32_t pictureEnd = stride * (layer.pictureHeight - 1);
    const Layer<blend, opaqueFrame> over(layer.opacity, scratch.ground);
    for (int column = from; column < width; column += lanes) {
        const int at = first + column;
        const auto position = hn::Add(hn::Mul(hn::LoadU(df, layer.rowScale.data() + at), rowAt),
                                      hn::LoadU(df, layer.rowShift.data() + at));
        const auto floor = hn::Floor(position);
        auto upper = hn::ConvertTo(di, floor);
        auto down = hn::ConvertTo(di, hn::Mul(hn::Sub(position, floor), hn::Set(df, 256.0f)));
        // Past the top or bottom edge, the edge row alone.
        const auto above = hn::Lt(upper, hn::Zero(di));
        upper = hn::IfThenZeroElse(above, upper);
        down = hn::IfThenZeroElse(above, down);
        const auto below = hn::Gt(upper, lastTop);
        upper = hn::IfThenElse(below, lastTop, upper);
        down = hn::IfThenElse(below, hn::Set(di, 256), down);
        const auto index = hn::Add(hn::Mul(upper, hn::Set(di, stride)), hn::LoadU(di, layer.columnTaps.data() + at));
        // The rows a few frame rows further down read, fetched meanwhile: gathered addresses are
        // not foreseen by the processor.
        const int32_t ahead = hn::GetLane(index) + prefetchRows * stride;
        if (ahead < pictureEnd)
            hwy::Prefetch(picture + ahead);
        const auto across = hn::BitCast(d, hn::LoadU(di, layer.turnWeights.data() + at));
        const auto upperRow = mixPixels(gatherPairs(picture, index, across));
        const auto lowerRow = mixPixels(gatherPairs(picture + stride, index, across));
        const auto source = mixPixels(upperRow, lowerRow, hn::BitCast(d, down));
        const auto covered = hn::And(
            hn::AndNot(hn::Lt(frameRow, hn::LoadU(di, layer.rowFirst.data() + at)),
                       hn::Lt(frameRow, hn::LoadU(di, layer.rowEnd.data() + at))),
            hn::FirstN(di, std::size_t(width - column)));
        if (hn::AllFalse(di, covered))
            continue;
        if (blend == Blend::copy && column + lanes <= width) {
            auto* pixels = reinterpret_cast<uint32_t*>(target) + (column - from);
            if (hn::AllTrue(di, covered))
                hn::StoreU(source, d, pixels);
            else
                hn::BlendedStore(source, hn::RebindMask(d, covered), d, pixels);
            continue;
        }
        // Laid on a copy of the frame's pixels, then only the covered ones written back, so that
        // nothing is read or written past the span.
        alignas(64) uint32_t pixels[HWY_MAX_BYTES / 4] = {};
        const std::size_t bytes = std::size_t(std::min(lanes, width - column)) * 4;
        std::memcpy(pixels, target + 4 * (column - from), bytes);
        const auto before = hn::Load(d, pixels);
        if constexpr (blend == Blend::copy) {
            hn::Store(source, d, pixels);
        } else {
            alignas(64) uint32_t laid[HWY_MAX_BYTES / 4] = {};
            hn::Store(source, d, laid);
            for (int part = 0; part < lanes; part += perVector)
                over.lay(widen(reinterpret_cast<const uint8_t*>(laid + part)), reinterpret_cast<uint8_t*>(pixels + part));
        }
        hn::Store(hn::IfThenElse(hn::RebindMask(d, covered), hn::Load(d, pixels), before), d, pixels);
        std::memcpy(target + 4 * (column - from), pixels, bytes);
    }
}

using RowDrawer = void (*)(const LayerRows&, LayerScratch&, int, uint8_t*, int, int);

template <Blend blend, bool opaqueFrame>
RowDrawer rowDrawer(const LayerRows& layer)
{
    if (layer.turned)
        return &drawTurnedRow<blend, opaqueFrame>;
    if (layer.unscaled)
        return &drawUnscaledRow<blend, opaqueFrame>;
    return &drawScaledRow<blend, opaqueFrame>;
}

RowDrawer rowDrawerFor(const LayerRows& layer, bool opaqueFrame)
{
    const bool faded = layer.opacity < 256;
    if (layer.copy)
        return rowDrawer<Blend::copy, false>(layer);
    if (layer.opaquePicture)
        return rowDrawer<Blend::fade, false>(layer);
    if (faded)
        return opaqueFrame ? rowDrawer<Blend::fadeOver, true>(layer) : rowDrawer<Blend::fadeOver, false>(layer);
    return opaqueFrame ? rowDrawer<Blend::over, true>(layer) : rowDrawer<Blend::over, false>(layer);
}

HWY_INLINE void fillRow(uint32_t* target, int width, uint32_t colour)
{
    const hn::ScalableTag<uint32_t> d;
    const auto value = hn::Set(d, colour);
    const int lanes = int(hn::Lanes(d));
    int column = 0;
    for (; column + lanes <= width; column += lanes)
        hn::StoreU(value, d, target + column);
    std::fill(target + column, target + width, colour);
}

// `count` pixels to the frame, around its caches where the frame lines up for it: the frame is
// not read first, nor does it push the pictures' rows out of the caches.
HWY_INLINE void writeOut(const uint32_t* pixels, uint32_t* frame, int count)
{
    const hn::ScalableTag<uint32_t> d;
    const int lanes = int(hn::Lanes(d));
    int column = 0;
    for (; column < count && reinterpret_cast<uintptr_t>(frame + column) % (4 * std::size_t(lanes)) != 0; ++column)
        frame[column] = pixels[column];
    for (; column + lanes <= count; column += lanes)
        hn::Stream(hn::LoadU(d, pixels + column), d, frame + column);
    for (; column < count; ++column)
        frame[column] = pixels[column];
}

// Every row of the area whole before the next: the background, then each layer over it. Where
// every layer's span starts on a vector of the area's columns (layers over the whole screen),
// each row goes a piece of columns at a time, every layer over one piece before the next, all in
// a small buffer that is then written out to the frame once: the frame is never read, and the
// piece and the source pixels it reads stay in the nearest cache from layer to layer. Otherwise
// each layer covers the whole row of the frame in turn.
void drawColumns(const FrameRows& frame, int thread, int left, int top, int right, int bottom)
{
    constexpr int pieceColumns = 256;
    const int perVector = int(hn::Lanes(DPixels()));
    const std::size_t count = frame.layerCount;
    std::vector<LayerScratch>& scratches = frame.scratch[std::size_t(thread)];
    bool inPieces = true;
    for (std::size_t index = 0; index < count; ++index) {
        const LayerRows& layer = frame.layers[index];
        LayerScratch& scratch = scratches[index];
        scratch.span = spanOf(layer, left, right);
        if (scratch.span.isEmpty())
            continue;
        if (!layer.turned)
            windowsFor(layer, scratch);
        scratch.drawRow = rowDrawerFor(layer, frame.opaqueFrame);
        scratch.drawRowOnGround = !layer.copy && !layer.turned && layer.opaquePicture && frame.hasBackground
            ? rowDrawer<Blend::fadeOnGround, false>(layer)
            : nullptr;
        scratch.ground = frame.background;
        inPieces = inPieces && !layer.turned && (scratch.span.from - left) % perVector == 0;
    }
    const int piece = inPieces ? pieceColumns : right - left;
    alignas(64) uint32_t buffer[pieceColumns];
    const auto covers = [&](std::size_t index, int row) {
        const LayerRows& layer = frame.layers[index];
        return !scratches[index].span.isEmpty() && row >= layer.area.top() && row <= layer.area.bottom();
    };
    for (int row = top; row < bottom; ++row) {
        auto* pixels = reinterpret_cast<uint32_t*>(frame.frame + frame.frameStride * row) + left;
        std::size_t first = lowestShown(frame, row, left, right);
        // Nothing of what the frame holds shows through: a layer replaces everything below it,
        // or the row's background is laid.
        const bool covered = first < count || frame.hasBackground;
        const bool filled = first == count && frame.hasBackground;
        // The lowest layer where it is laid straight over the background, which then shows only
        // beside it.
        std::size_t onGround = count;
        if (first == count) {
            first = 0;
            if (filled) {
                std::size_t lowest = 0;
                while (lowest < count && !covers(lowest, row))
                    ++lowest;
                if (lowest < count && scratches[lowest].drawRowOnGround != nullptr) {
                    onGround = lowest;
                    first = lowest;
                }
            }
        }
        const bool buffered = inPieces && covered;
        for (int from = left; from < right; from += piece) {
            const int to = std::min(right, from + piece);
            uint32_t* into = buffered ? buffer : pixels + (from - left);
            if (filled) {
                const int underFrom = onGround < count ? std::clamp(scratches[onGround].span.from, from, to) : to;
                const int underTo = onGround < count ? std::clamp(scratches[onGround].span.to, from, to) : to;
                fillRow(into, underFrom - from, frame.background);
                fillRow(into + (underTo - from), to - underTo, frame.background);
            }
            for (std::size_t index = first; index < count; ++index) {
                if (!covers(index, row))
                    continue;
                LayerScratch& scratch = scratches[index];
                const int start = std::max(from, scratch.span.from) - scratch.span.from;
                const int end = std::min(to, scratch.span.to) - scratch.span.from;
                if (start >= end)
                    continue;
                const LayerRows& layer = frame.layers[index];
                (index == onGround ? scratch.drawRowOnGround : scratch.drawRow)(
                    layer, scratch, row - layer.area.top(),
                    reinterpret_cast<uint8_t*>(into + (scratch.span.from + start - from)), start, end);
            }
            if (buffered)
                writeOut(buffer, pixels + (from - left), to - from);
        }
    }
    hwy::FlushStream();
}

// A turned layer's rows each read a slanted line of its picture: drawn in narrow columns, the
// rows of one column read a small patch of it, still in the cache from the row before.
void drawArea(const FrameRows& frame, int thread, int left, int top, int right, int bottom)
{
    constexpr int turnedColumnWidth = 128;
    const bool turned = std::any_of(frame.layers.begin(), frame.layers.begin() + std::ptrdiff_t(frame.layerCount),
                                    [](const LayerRows& layer) { return layer.turned; });
    if (!turned) {
        drawColumns(frame, thread, left, top, right, bottom);
        return;
    }
    for (int from = left; from < right; from += turnedColumnWidth)
        drawColumns(frame, thread, from, top, std::min(right, from + turnedColumnWidth), bottom);
}
