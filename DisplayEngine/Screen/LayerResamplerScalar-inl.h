// The kernels one byte at a time, for processors older than SSSE3, with the same arithmetic as
// the vectors. Included by LayerResamplerKernels.cpp inside its namespace for that target alone,
// so it has no include guard and includes nothing itself.

unsigned mixPixels(unsigned a, unsigned b, unsigned weight)
{
    // Red and blue share one word, alpha and green another, 16 bits per channel. The weights add
    // up to 256, so a channel reaches at most 255 · 256 = 65280 and never carries into its
    // neighbour; this needs `weight` within 0 to 256.
    const unsigned kept = 256 - weight;
    const unsigned redBlue = (((a & 0x00ff00ffu) * kept + (b & 0x00ff00ffu) * weight) >> 8) & 0x00ff00ffu;
    // Shifted down before multiplying, so the results already stand in the high bytes and need
    // only the mask.
    const unsigned alphaGreen = ((((a >> 8) & 0x00ff00ffu) * kept + ((b >> 8) & 0x00ff00ffu) * weight)) & 0xff00ff00u;
    return redBlue | alphaGreen;
}

// A turned layer's source pixel under frame pixel (column, y), or false where it does not cover it.
bool turnedPixel(const LayerRows& layer, int at, int y, uint8_t* source)
{
    // Columns whose centre misses the picture keep 0 for both limits, so every row fails here.
    if (y < layer.rowFirst[std::size_t(at)] || y >= layer.rowEnd[std::size_t(at)])
        return false;
    const float position = layer.rowScale[std::size_t(at)] * float(y) + layer.rowShift[std::size_t(at)];
    const float floor = std::floor(position);
    int upper = int(floor);
    // A position of 3.75 gives row 3 and weight 192 for row 4.
    unsigned down = unsigned(int((position - floor) * 256.0f));
    if (upper < 0) {
        upper = 0;
        down = 0;
    } else if (upper > layer.pictureHeight - 2) {
        // The last row alone, reached as the lower tap at full weight so that reading
        // `tap[stride]` stays inside the picture.
        upper = layer.pictureHeight - 2;
        down = 256;
    }
    const auto* picture = reinterpret_cast<const uint32_t*>(layer.picture);
    const qsizetype stride = layer.pictureStride / 4;
    const uint32_t* tap = picture + stride * upper + layer.columnTaps[std::size_t(at)];
    const unsigned across = unsigned(layer.turnWeights[std::size_t(at)]);
    const unsigned pixel
        = mixPixels(mixPixels(tap[0], tap[1], across), mixPixels(tap[stride], tap[stride + 1], across), down);
    std::memcpy(source, &pixel, 4);
    return true;
}

// `row` counts from the layer's top and `target` points at column `span.from`. A scaled layer
// first mixes its two source rows into `blended`, then mixes neighbouring columns from there; a
// turned one fetches each pixel on its own.
void drawLayerRow(const LayerRows& layer, const Span& span, int row, bool opaqueFrame, uint8_t* target,
                  uint8_t* blended)
{
    const auto mix = [](unsigned a, unsigned b, unsigned weight) { return (a * (256 - weight) + b * weight) >> 8; };
    // Brings 0 to 256 down to 0 to 255 for the divisions by 255 below: 256 becomes 255, 128
    // becomes 127.
    const unsigned fade = unsigned(layer.opacity) * 255 >> 8;
    const bool faded = !layer.copy && layer.opacity < 256;
    if (!layer.turned) {
        const int upper = layer.rowTaps[std::size_t(row)];
        const uint8_t* above = layer.picture + layer.pictureStride * upper + 4 * layer.firstColumn;
        const uint8_t* below = layer.picture + layer.pictureStride * std::min(upper + 1, layer.pictureHeight - 1)
            + 4 * layer.firstColumn;
        for (int byte = 4 * span.sourceFrom; byte < 4 * (span.sourceTo + 1); ++byte)
            blended[std::size_t(byte)] = uint8_t(mix(above[byte], below[byte], layer.rowWeights[std::size_t(row)]));
    }
    for (int column = span.from; column < span.to; ++column) {
        const int at = column - layer.area.left();
        uint8_t* pixel = target + 4 * (column - span.from);
        unsigned source[4];
        if (layer.turned) {
            uint8_t turned[4];
            // `turnedPixel` takes a frame row, so the area's top is added back.
            if (!turnedPixel(layer, at, layer.area.top() + row, turned))
                continue;
            for (int byte = 0; byte < 4; ++byte)
                source[byte] = turned[byte];
        } else {
            const uint8_t* left = blended + 4 * layer.columnTaps[std::size_t(at)];
            const unsigned weight = layer.columnWeights[std::size_t(4 * at)];
            // At the picture's last column the right tap lies past the mixed pixels, but its
            // weight is 0.
            for (int byte = 0; byte < 4; ++byte)
                source[byte] = mix(left[byte], left[byte + 4], weight);
        }
        if (faded && layer.opaquePicture) {
            for (int byte = 0; byte < 4; ++byte) {
                // Adding 128 and folding the high byte back divides by 255 with rounding: 200 over
                // 100 at fade 127 sums to 38328 and gives 150.
                const unsigned sum = source[byte] * fade + pixel[byte] * (255 - fade) + 128;
                pixel[byte] = uint8_t((sum + (sum >> 8)) >> 8);
            }
            continue;
        }
        if (faded) {
            // Alpha fades along with the colours, so the blend below lets more of the frame
            // through.
            for (unsigned& value : source) {
                const unsigned scaled = value * fade + 128;
                value = (scaled + (scaled >> 8)) >> 8;
            }
        }
        for (int byte = 0; byte < 4; ++byte) {
            unsigned result = source[byte];
            if (!layer.copy) {
                const unsigned scaled = pixel[byte] * (255 - source[3]) + 128;
                result += (scaled + (scaled >> 8)) >> 8;
            }
            if (byte == 3 && opaqueFrame)
                result = 255;
            // The limit keeps a colour larger than its alpha from wrapping round.
            pixel[byte] = uint8_t(std::min(result, 255u));
        }
    }
}

// Taps are read one at a time here.
void planLayerWindows(LayerRows&) {}

// Spans depend on columns alone, so they are found once for all rows. Calls running at once need
// different `thread` values, since each overwrites its `blended` rows.
void drawArea(const FrameRows& frame, int thread, int left, int top, int right, int bottom)
{
    std::vector<LayerScratch>& scratch = frame.scratch[std::size_t(thread)];
    for (std::size_t index = 0; index < frame.layerCount; ++index)
        scratch[index].span = spanOf(frame.layers[index], left, right);
    for (int row = top; row < bottom; ++row) {
        uint8_t* target = frame.frame + frame.frameStride * row + 4 * left;
        const std::size_t lowest = lowestShown(frame, row, left, right);
        if (frame.hasBackground && lowest == frame.layerCount)
            std::fill_n(reinterpret_cast<uint32_t*>(target), right - left, frame.background);
        // Layers go on in index order, later ones on top; `layerCount` means that none hides the
        // rest.
        for (std::size_t index = lowest == frame.layerCount ? 0 : lowest; index < frame.layerCount; ++index) {
            const LayerRows& layer = frame.layers[index];
            const Span& span = scratch[index].span;
            if (span.isEmpty() || row < layer.area.top() || row > layer.area.bottom())
                continue;
            drawLayerRow(layer, span, row - layer.area.top(), frame.opaqueFrame, target + 4 * (span.from - left),
                         reinterpret_cast<uint8_t*>(scratch[index].blended.data()));
        }
    }
}
