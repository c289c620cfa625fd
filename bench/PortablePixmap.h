#pragma once

// A picture written as binary PPM the way a command-line decoder writes its output: through
// stdio, a row at a time, and nothing else loaded for it (QImage::save loads every image format
// plugin Qt has, and their libraries, to pick the writer).

#include <QImage>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace bench_support {

inline bool writePortablePixmap(const QImage& picture, const char* file)
{
    const QImage image = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
        ? picture
        : picture.convertToFormat(QImage::Format_RGB32);
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(file, "wbe"), &std::fclose);
    if (image.isNull() || !out)
        return false;
    std::fprintf(out.get(), "P6\n%d %d\n255\n", image.width(), image.height());
    const int width = image.width();
    std::vector<std::uint8_t> row(std::size_t(width) * 3);
    for (int y = 0; y < image.height(); ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            row[std::size_t(x) * 3] = std::uint8_t(qRed(pixels[x]));
            row[std::size_t(x) * 3 + 1] = std::uint8_t(qGreen(pixels[x]));
            row[std::size_t(x) * 3 + 2] = std::uint8_t(qBlue(pixels[x]));
        }
        if (std::fwrite(row.data(), 1, row.size(), out.get()) != row.size())
            return false;
    }
    return std::fflush(out.get()) == 0;
}

} // namespace bench_support
