/*
 * Scales three 8-bit planes to one RGB32 picture, taking source rows in as they come. The
 * constructor turns the sizes into weight tables and the matrix into float factors; each added row
 * is resampled across, then added to the sums of the result rows it lies under. A result row whose
 * last source row has come is rounded to bytes and parked in the QImage itself, one byte of each
 * pixel per plane, and is converted in place once all three planes have parked it. The rows of one
 * plane must come in order, but the planes may take turns freely.
 */
#include "Platform/Imaging/YCbCrScaler.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform {
namespace {

// With 14 bits both passes stay in range: across, 255 * 16384 is shifted down to 65280, which fits
// 16 bits; down, 65280 * 16384 is about 1.07e9, which fits 32.
constexpr int weightBits = 14;
constexpr int weightOne = 1 << weightBits;

// One row across: each result sample from `Taps` source samples, kept with 8 fraction bits.
template <int Taps>
void resampleAcross(const std::uint8_t* samples, const int* first, const std::uint16_t* weights, int taps,
                    std::uint16_t* result, int width)
{
    // A count known at compile time lets the inner loop be unrolled; `Taps` of 0 uses the run-time
    // count instead.
    const int count = Taps > 0 ? Taps : taps;
    for (int x = 0; x < width; ++x) {
        const std::uint8_t* sample = samples + first[x];
        const std::uint16_t* weight = weights + std::ptrdiff_t(x) * count;
        std::uint32_t sum = 0;
        for (int index = 0; index < count; ++index)
            sum += std::uint32_t(sample[index]) * weight[index];
        // Drops 6 of the 14 weight bits after adding half a step, 32. A flat 100 sums to 1638400
        // and becomes 25600, which is 100 * 256.
        result[x] = std::uint16_t((sum + (1u << (weightBits - 9))) >> (weightBits - 8));
    }
}

} // namespace

std::optional<YCbCrMatrix> ycbcrMatrix(int matrixCoefficients, bool fullRange)
{
    switch (matrixCoefficients) {
    // The values are kr and kb; green's share is what they leave of 1, here 0.7152.
    case 1: return YCbCrMatrix{0.2126, 0.0722, fullRange};
    case 2:
    case 5:
    case 6: return YCbCrMatrix{0.299, 0.114, fullRange};
    case 9:
    case 10: return YCbCrMatrix{0.2627, 0.0593, fullRange};
    default: return std::nullopt;
    }
}

// Going from 5 samples to 2, the step is 2.5: the first result covers 0 to 2.5, so samples 0, 1
// and 2 weigh 0.4, 0.4 and 0.2. The weights of all results lie end to end, found by `offset` and
// `count`.
AreaAxis::AreaAxis(int source, int target, int one)
{
    const double step = double(source) / target;
    for (int index = 0; index < target; ++index) {
        const double from = index * step;
        // A widened axis has a step below 1 but still covers a whole sample: from 2 to 4, result 1
        // covers 0.5 to 1.5, half of each sample. The last result is cut off at the edge, and
        // dividing by the shortened span makes up for it.
        const double to = std::min(double(source), from + std::max(step, 1.0));
        const double span = to - from;
        const int begin = std::min(source - 1, int(from));
        const int end = std::max(begin + 1, std::min(source, int(std::ceil(to))));
        first.push_back(begin);
        count.push_back(end - begin);
        offset.push_back(int(weights.size()));
        int total = 0;
        int largest = int(weights.size());
        for (int sample = begin; sample < end; ++sample) {
            const double covered = std::min(to, double(sample + 1)) - std::max(from, double(sample));
            const int weight = int(std::lround(std::max(0.0, covered) / span * one));
            // The first-sample test must come first, as `largest` then points at a weight not
            // pushed yet.
            if (sample == begin || weight > weights[std::size_t(largest)])
                largest = int(weights.size());
            weights.push_back(weight);
            total += weight;
        }
        // Rounding can miss `one`: 0.4, 0.4 and 0.2 give 6554 + 6554 + 3277 = 16385, so the first
        // becomes 6553. Without this, flat areas would shift in brightness and the range worked
        // out for the sums would not hold.
        weights[std::size_t(largest)] += one - total;
    }
}

YCbCrScaler::Plane::Plane(QSize source, QSize target)
    : height(source.height())
    , across(source.width(), target.width(), weightOne)
    , down(source.height(), target.height(), weightOne)
    , firstOutput(std::size_t(source.height()))
    , row(std::size_t(target.width()))
{
    taps = *std::max_element(across.count.begin(), across.count.end());
    for (int x = 0; x < target.width(); ++x) {
        // Moved left at the right edge, so no sample past the row is read.
        const int first = across.first[std::size_t(x)];
        const int start = std::min(first, source.width() - taps);
        tapFirst.push_back(start);
        // The weights move right by as much as the start moved left. From 2 to 4, result 2 needs
        // sample 1 alone; with two taps it starts at 0 with weights 0 and 16384.
        const std::size_t base = tapWeights.size();
        tapWeights.resize(base + std::size_t(taps), 0);
        for (int index = 0; index < across.count[std::size_t(x)]; ++index)
            tapWeights[base + std::size_t(first - start + index)] =
                std::uint16_t(across.weights[std::size_t(across.offset[std::size_t(x)] + index)]);
    }

    // Both ends of the source rows a result row covers only move forward, so the result rows
    // a source row adds to are consecutive, and few.
    int output = 0;
    for (int sourceRow = 0; sourceRow < source.height(); ++sourceRow) {
        while (output < target.height() && down.first[std::size_t(output)] + down.count[std::size_t(output)] <= sourceRow)
            ++output;
        firstOutput[std::size_t(sourceRow)] = output;
        // Counts the result rows open at this source row. From 2 rows to 4, source row 1 adds to
        // result rows 1, 2 and 3, so three rows of sums are needed.
        int last = output;
        while (last < target.height() && down.first[std::size_t(last)] <= sourceRow)
            ++last;
        pending = std::max(pending, last - output);
    }
    sums.resize(std::size_t(pending) * std::size_t(target.width()));
}

YCbCrScaler::YCbCrScaler(const std::array<QSize, 3>& planes, const YCbCrMatrix& matrix, QSize size)
{
    if (size.isEmpty() || std::any_of(planes.begin(), planes.end(), [](QSize plane) { return plane.isEmpty(); }))
        return;
    // Finished rows of each plane wait in their own byte of the result's pixels until the
    // other two planes catch up.
    m_image = QImage(size, QImage::Format_RGB32);
    if (m_image.isNull())
        return;
    // Filled only when all the checks above passed: an empty `m_planes` is how addRows and
    // takeImage know there is no picture to make.
    m_planes.reserve(3);
    for (const QSize plane : planes)
        m_planes.emplace_back(plane, size);

    const double kg = 1.0 - matrix.kr - matrix.kb;
    // Limited range spreads chroma over 224 steps and luma over 219 from 16 up, so luma 235
    // becomes (235 - 16) * 255 / 219 = 255.
    const double chromaScale = matrix.fullRange ? 1.0 : 255.0 / 224.0;
    m_lumaScale = float(matrix.fullRange ? 1.0 : 255.0 / 219.0);
    m_lumaOffset = matrix.fullRange ? 0.0f : 16.0f;
    m_redFromCr = float(2.0 * (1.0 - matrix.kr) * chromaScale);
    m_blueFromCb = float(2.0 * (1.0 - matrix.kb) * chromaScale);
    m_greenFromCb = float(2.0 * matrix.kb * (1.0 - matrix.kb) / kg * chromaScale);
    m_greenFromCr = float(2.0 * matrix.kr * (1.0 - matrix.kr) / kg * chromaScale);
}

void YCbCrScaler::addRows(int plane, const std::uint8_t* const* rows, int count)
{
    if (m_planes.empty())
        return;
    for (int index = 0; index < count; ++index)
        addRow(plane, rows[index]);
    convertFinishedRows();
}

void YCbCrScaler::addRow(int planeIndex, const std::uint8_t* samples)
{
    Plane& plane = m_planes[std::size_t(planeIndex)];
    if (plane.nextRow >= plane.height)
        return;
    const int sourceRow = plane.nextRow++;
    const int width = m_image.width();

    // Across first.
    const auto across = [&](auto resample) {
        resample(samples, plane.tapFirst.data(), plane.tapWeights.data(), plane.taps, plane.row.data(), width);
    };
    switch (plane.taps) {
    case 1: across(resampleAcross<1>); break;
    case 2: across(resampleAcross<2>); break;
    case 3: across(resampleAcross<3>); break;
    case 4: across(resampleAcross<4>); break;
    case 5: across(resampleAcross<5>); break;
    case 6: across(resampleAcross<6>); break;
    default: across(resampleAcross<0>); break;
    }

    // Then down: the row adds its share to every result row it lies under.
    const AreaAxis& down = plane.down;
    for (int output = plane.firstOutput[std::size_t(sourceRow)];
         output < m_image.height() && down.first[std::size_t(output)] <= sourceRow; ++output) {
        const int first = down.first[std::size_t(output)];
        // The open result rows are consecutive and at most `pending`, so the remainder gives each
        // its own sums.
        std::uint32_t* sums = plane.sums.data() + std::size_t(output % plane.pending) * std::size_t(width);
        const auto factor = std::uint32_t(down.weights[std::size_t(down.offset[std::size_t(output)] + sourceRow - first)]);
        // The first source row overwrites what an earlier result row left in these sums, so they
        // never need clearing.
        if (sourceRow == first)
            for (int x = 0; x < width; ++x)
                sums[x] = plane.row[std::size_t(x)] * factor;
        else
            for (int x = 0; x < width; ++x)
                sums[x] += plane.row[std::size_t(x)] * factor;
        if (sourceRow + 1 < first + down.count[std::size_t(output)])
            continue;
        std::uint8_t* target = m_image.scanLine(output) + planeIndex;
        // Removes the 8 fraction bits from the pass across and the 14 weight bits from this one.
        constexpr int shift = weightBits + 8;
        for (int x = 0; x < width; ++x)
            target[4 * x] = std::uint8_t(std::min<std::uint32_t>(255, (sums[x] + (1u << (shift - 1))) >> shift));
        // Result rows finish in order, so this is also the number of rows finished.
        plane.finished = output + 1;
    }
}

void YCbCrScaler::convertFinishedRows()
{
    // The plane furthest behind decides how many rows have all three bytes.
    int finished = m_image.height();
    for (const Plane& plane : m_planes)
        finished = std::min(finished, plane.finished);
    const int width = m_image.width();
    // Adding 0.5 makes the cut to an integer round; the clamp comes before the cast because a
    // negative float has no defined unsigned value.
    const auto channel = [](float value) { return std::uint32_t(std::clamp(value + 0.5f, 0.0f, 255.0f)); };
    for (; m_converted < finished; ++m_converted) {
        std::uint8_t* line = m_image.scanLine(m_converted);
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = line + 4 * x;
            // All three samples must be read before the write below, which replaces the same four
            // bytes.
            const float luminance = (float(pixel[0]) - m_lumaOffset) * m_lumaScale;
            const float blue = float(pixel[1]) - 128.0f;
            const float red = float(pixel[2]) - 128.0f;
            *reinterpret_cast<QRgb*>(pixel) = 0xFF000000u | channel(luminance + m_redFromCr * red) << 16 |
                channel(luminance - m_greenFromCb * blue - m_greenFromCr * red) << 8 |
                channel(luminance + m_blueFromCb * blue);
        }
    }
}

QImage YCbCrScaler::takeImage()
{
    if (m_planes.empty() || m_converted < m_image.height())
        return {};
    return std::exchange(m_image, QImage());
}

QImage scaledYCbCrToRgb(const PixelPlane& luma, const PixelPlane& blueDifference, const PixelPlane& redDifference,
                        const YCbCrMatrix& matrix, QSize size)
{
    const std::array<const PixelPlane*, 3> planes{&luma, &blueDifference, &redDifference};
    if (std::any_of(planes.begin(), planes.end(), [](const PixelPlane* plane) { return !plane->data; }))
        return {};
    YCbCrScaler scaler({QSize(luma.width, luma.height), QSize(blueDifference.width, blueDifference.height),
                        QSize(redDifference.width, redDifference.height)},
                       matrix, size);
    // A band of each plane in turn, so the rows waiting for the other planes stay few.
    constexpr int band = 16;
    std::vector<const std::uint8_t*> rows;
    for (int lumaRow = 0; lumaRow < luma.height; lumaRow += band) {
        for (int index = 0; index < 3; ++index) {
            const PixelPlane& plane = *planes[std::size_t(index)];
            // Bands follow the luma rows in proportion: with 1080 luma and 540 chroma rows, luma
            // row 16 starts at chroma row 8. Each begin equals the previous end, so no row is
            // skipped or repeated, and the last band runs to the plane's full height.
            const int begin = int(std::int64_t(lumaRow) * plane.height / luma.height);
            const int end = lumaRow + band >= luma.height ? plane.height
                                                          : int(std::int64_t(lumaRow + band) * plane.height / luma.height);
            rows.clear();
            for (int row = begin; row < end; ++row)
                rows.push_back(plane.data + std::ptrdiff_t(row) * plane.stride);
            scaler.addRows(index, rows.data(), int(rows.size()));
        }
    }
    return scaler.takeImage();
}

} // namespace platform
