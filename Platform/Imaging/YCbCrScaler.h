#pragma once

#include <QImage>
#include <QSize>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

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

// For every result position along one axis: the source samples it covers and how much of
// each (area averaging, weights summing to exactly `one`). A result wider than its source
// takes the one or two samples under it.
struct AreaAxis {
    AreaAxis(int source, int target, int one);
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> offset;
    std::vector<int> weights;
};

// A luma plane and two chroma planes (at any subsampling) averaged down to one size as their
// rows arrive from a decoder, each row of the result turned into RGB32 as soon as all three
// planes have finished it. Nothing of the larger picture is kept but the few rows being
// averaged, so a decoder can hand over its rows as it makes them.
class YCbCrScaler {
public:
    // The planes' sizes in samples: luma, blue difference, red difference.
    YCbCrScaler(const std::array<QSize, 3>& planes, const YCbCrMatrix& matrix, QSize size);

    // The next `count` rows of plane 0 (luma), 1 or 2; rows past the plane's height are ignored.
    void addRows(int plane, const std::uint8_t* const* rows, int count);
    // The picture, once every row of every plane has come; null before that.
    QImage takeImage();

private:
    struct Plane {
        Plane(QSize source, QSize target);
        int height;
        AreaAxis across;
        AreaAxis down;
        // Across, every result sample takes the same number of source samples (zero weights
        // fill the shorter), so the loop over them has a fixed length.
        int taps = 1;
        std::vector<int> tapFirst;
        std::vector<std::uint16_t> tapWeights;
        std::vector<int> firstOutput; // per source row: the first result row it adds to
        int pending = 1;              // result rows a source row can add to at most
        std::vector<std::uint16_t> row;
        std::vector<std::uint32_t> sums; // `pending` result rows being added up
        int nextRow = 0;
        int finished = 0;
    };

    void addRow(int plane, const std::uint8_t* samples);
    void convertFinishedRows();

    std::vector<Plane> m_planes;
    QImage m_image;
    int m_converted = 0;
    float m_lumaScale = 0;
    float m_lumaOffset = 0;
    float m_redFromCr = 0;
    float m_blueFromCb = 0;
    float m_greenFromCb = 0;
    float m_greenFromCr = 0;
};

// The picture of three whole planes, as YCbCrScaler makes it.
QImage scaledYCbCrToRgb(const PixelPlane& luma, const PixelPlane& blueDifference, const PixelPlane& redDifference,
                        const YCbCrMatrix& matrix, QSize size);

} // namespace platform
