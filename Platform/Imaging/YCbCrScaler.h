#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <optional>

namespace platform {

// One 8-bit plane of a decoded picture, borrowed from its decoder.
struct PixelPlane {
    const std::uint8_t* data = nullptr;
    int stride = 0;
    int width = 0;
    int height = 0;
};

// How luma and chroma make red, green and blue.
struct YCbCrMatrix {
    double kr = 0.299;
    double kb = 0.114;
    bool fullRange = true;
};

// The matrix of an H.273 matrix-coefficients code (BT.709, BT.601, BT.2020, and "unspecified"
// read as BT.601); nothing for the codes that are not a plain luma-chroma matrix.
std::optional<YCbCrMatrix> ycbcrMatrix(int matrixCoefficients, bool fullRange);

// The picture of a luma plane and two chroma planes (at any subsampling) averaged down to
// `size` and only then turned into RGB32, so a large picture shown small is never converted
// at full size. Rows are shared out over the machine's cores.
QImage scaledYCbCrToRgb(const PixelPlane& luma, const PixelPlane& blueDifference, const PixelPlane& redDifference,
                        const YCbCrMatrix& matrix, QSize size);

} // namespace platform
