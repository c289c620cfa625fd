#include "Platform/Imaging/YCbCrScaler.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace platform {
namespace {

constexpr int weightBits = 14;
constexpr int weightOne = 1 << weightBits;

// For every output position along one axis: the source samples it covers and how much of
// each (area averaging, weights summing to one). An output wider than its source takes
// the one or two samples under it.
struct Contributions {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> offset;
    std::vector<int> weights;

    Contributions(int source, int target)
    {
        const double step = double(source) / target;
        for (int index = 0; index < target; ++index) {
            const double from = index * step;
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
                const int weight = int(std::lround(std::max(0.0, covered) / span * weightOne));
                if (sample == begin || weight > weights[std::size_t(largest)])
                    largest = int(weights.size());
                weights.push_back(weight);
                total += weight;
            }
            weights[std::size_t(largest)] += weightOne - total;  // exactly one in all
        }
    }
};

// Runs work(begin, end) over [0, count) in slices on the machine's cores.
template <typename Work>
void inSlices(int count, Work work)
{
    const int threads = std::clamp(int(std::thread::hardware_concurrency()), 1, std::max(1, count / 32));
    if (threads == 1) {
        work(0, count);
        return;
    }
    std::vector<std::thread> pool;
    for (int slice = 0; slice < threads; ++slice)
        pool.emplace_back(work, count * slice / threads, count * (slice + 1) / threads);
    for (auto& thread : pool)
        thread.join();
}

// One plane averaged down (or taken up) to `size`, 8 bits per sample.
std::vector<std::uint8_t> resampled(const PixelPlane& plane, QSize size)
{
    const int width = size.width();
    const int height = size.height();
    const Contributions across(plane.width, width);
    const Contributions down(plane.height, height);
    // Rows first, kept with 8 fraction bits, then columns.
    std::vector<std::uint16_t> rows(std::size_t(width) * std::size_t(plane.height));
    inSlices(plane.height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const std::uint8_t* source = plane.data + std::ptrdiff_t(y) * plane.stride;
            std::uint16_t* target = rows.data() + std::size_t(y) * std::size_t(width);
            for (int x = 0; x < width; ++x) {
                const int* weight = across.weights.data() + across.offset[std::size_t(x)];
                const std::uint8_t* sample = source + across.first[std::size_t(x)];
                std::uint32_t sum = 0;
                for (int index = 0; index < across.count[std::size_t(x)]; ++index)
                    sum += std::uint32_t(sample[index]) * std::uint32_t(weight[index]);
                target[x] = std::uint16_t((sum + (1u << (weightBits - 9))) >> (weightBits - 8));
            }
        }
    });
    std::vector<std::uint8_t> result(std::size_t(width) * std::size_t(height));
    inSlices(height, [&](int begin, int end) {
        std::vector<std::uint32_t> sums(static_cast<std::size_t>(width));
        for (int y = begin; y < end; ++y) {
            std::fill(sums.begin(), sums.end(), 0u);
            const int* weight = down.weights.data() + down.offset[std::size_t(y)];
            for (int index = 0; index < down.count[std::size_t(y)]; ++index) {
                const std::uint16_t* row = rows.data() + std::size_t(down.first[std::size_t(y)] + index) * std::size_t(width);
                const auto factor = std::uint32_t(weight[index]);
                for (int x = 0; x < width; ++x)
                    sums[std::size_t(x)] += row[x] * factor;
            }
            std::uint8_t* target = result.data() + std::size_t(y) * std::size_t(width);
            constexpr int shift = weightBits + 8;
            for (int x = 0; x < width; ++x)
                target[x] = std::uint8_t(std::min<std::uint32_t>(255, (sums[std::size_t(x)] + (1u << (shift - 1))) >> shift));
        }
    });
    return result;
}

} // namespace

std::optional<YCbCrMatrix> ycbcrMatrix(int matrixCoefficients, bool fullRange)
{
    switch (matrixCoefficients) {
    case 1: return YCbCrMatrix{0.2126, 0.0722, fullRange};
    case 2:
    case 5:
    case 6: return YCbCrMatrix{0.299, 0.114, fullRange};
    case 9:
    case 10: return YCbCrMatrix{0.2627, 0.0593, fullRange};
    default: return std::nullopt;
    }
}

QImage scaledYCbCrToRgb(const PixelPlane& luma, const PixelPlane& blueDifference, const PixelPlane& redDifference,
                        const YCbCrMatrix& matrix, QSize size)
{
    if (size.isEmpty() || !luma.data || !blueDifference.data || !redDifference.data)
        return {};
    const auto y = resampled(luma, size);
    const auto cb = resampled(blueDifference, size);
    const auto cr = resampled(redDifference, size);
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return image;

    const double kg = 1.0 - matrix.kr - matrix.kb;
    const double lumaScale = matrix.fullRange ? 1.0 : 255.0 / 219.0;
    const double lumaOffset = matrix.fullRange ? 0.0 : 16.0;
    const double chromaScale = matrix.fullRange ? 1.0 : 255.0 / 224.0;
    const float redFromCr = float(2.0 * (1.0 - matrix.kr) * chromaScale);
    const float blueFromCb = float(2.0 * (1.0 - matrix.kb) * chromaScale);
    const float greenFromCb = float(2.0 * matrix.kb * (1.0 - matrix.kb) / kg * chromaScale);
    const float greenFromCr = float(2.0 * matrix.kr * (1.0 - matrix.kr) / kg * chromaScale);
    const int width = size.width();
    inSlices(size.height(), [&](int begin, int end) {
        const auto channel = [](float value) { return std::uint32_t(std::clamp(value + 0.5f, 0.0f, 255.0f)); };
        for (int row = begin; row < end; ++row) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
            const std::size_t start = std::size_t(row) * std::size_t(width);
            for (int x = 0; x < width; ++x) {
                const float luminance = float((y[start + std::size_t(x)] - lumaOffset) * lumaScale);
                const float blue = float(cb[start + std::size_t(x)]) - 128.0f;
                const float red = float(cr[start + std::size_t(x)]) - 128.0f;
                line[x] = 0xFF000000u | channel(luminance + redFromCr * red) << 16 |
                          channel(luminance - greenFromCb * blue - greenFromCr * red) << 8 |
                          channel(luminance + blueFromCb * blue);
            }
        }
    });
    return image;
}

} // namespace platform
