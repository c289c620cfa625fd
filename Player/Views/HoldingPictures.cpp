/*
 * Draws the holding screen for given screen sizes and keeps it as small files that can be turned
 * back into full pictures. Each file is a header followed by 4 bytes per pixel, and it holds only
 * the rectangle that differs from the ground colour. Writing trims that rectangle and reading lays
 * it back on a ground of the full size, so both sides must agree on the ground, the header and the
 * pixel layout.
 */
#include "Player/Views/HoldingPictures.h"

#include "Player/HoldingPicture.h"
#include "Player/Views/PlayerHoldingView.h"

#include "Platform/AtomicFile.h"

#include <QColor>

#include <algorithm>
#include <cstring>
#include <string>

namespace player::HoldingPictures {

namespace {
// Opaque, so that it compares equal to pixels whose top byte has been forced to 0xff. That byte
// carries no colour in a 32-bit RGB image.
constexpr QRgb groundPixel = 0xff000000u | HoldingPicture::ground;

bool rowIsGround(const QImage& image, int row)
{
    const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(row));
    return std::all_of(pixels, pixels + image.width(), [](QRgb pixel) { return (pixel | 0xff000000u) == groundPixel; });
}

// Whether the column holds nothing but the ground between the rows, read along the rows.
bool columnIsGround(const QImage& image, int column, int top, int bottom)
{
    // An empty range of rows counts as ground, which the trimming in leave has to allow for.
    for (int row = top; row < bottom; ++row) {
        if ((reinterpret_cast<const QRgb*>(image.constScanLine(row))[column] | 0xff000000u) != groundPixel)
            return false;
    }
    return true;
}
} // namespace

// Renders the whole screen in memory, with no trimming and no file.
QImage draw(QSize size, const std::optional<engine::OpenedBundleBranding>& branding, const QImage& logo)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(groundPixel));
    PlayerHoldingView view(branding, logo);
    view.resize(size);
    view.render(&image);
    return image;
}

// Writes one file per distinct size and stops at the first error; files already written for
// earlier sizes stay.
std::error_code leave(const std::filesystem::path& folder, const std::vector<QSize>& sizes,
                      const std::optional<engine::OpenedBundleBranding>& branding, const QImage& logo)
{
    std::vector<QSize> done;
    for (const auto& size : sizes) {
        // The file name depends on the size alone, so a second monitor of the same size needs no
        // file of its own.
        if (size.isEmpty() || std::find(done.begin(), done.end(), size) != done.end())
            continue;
        done.push_back(size);
        // Only the middle carries anything, and only it is drawn: a 4K screen drawn whole would
        // take 33 MB at the show's start. The stand-in fills the rest with the ground.
        PlayerHoldingView view(branding, logo);
        view.resize(size);
        const QRect middle = view.drawnArea();
        QImage image(middle.size(), QImage::Format_RGB32);
        image.fill(QColor::fromRgb(groundPixel));
        if (!middle.isEmpty())
            view.render(&image, QPoint(), QRegion(middle));
        // Rows are trimmed first, so that the columns need checking only between top and bottom.
        // If all is ground, top reaches the height and bottom stays there.
        int top = 0;
        while (top < image.height() && rowIsGround(image, top))
            ++top;
        int bottom = image.height();
        while (bottom > top && rowIsGround(image, bottom - 1))
            --bottom;
        int left = 0;
        while (left < image.width() && bottom > top && columnIsGround(image, left, top, bottom))
            ++left;
        // With no rows left, left stays 0 and every column passes as ground, so right falls to 0
        // and the file is a header with no pixels.
        int right = image.width();
        while (right > left && columnIsGround(image, right - 1, top, bottom))
            --right;
        HoldingPicture::Header header;
        header.screenWidth = static_cast<std::uint32_t>(size.width());
        header.screenHeight = static_cast<std::uint32_t>(size.height());
        // The trim counts from the middle's corner, the header from the screen's: a middle at x
        // 560 with 12 ground columns on its left gives 572.
        header.x = static_cast<std::uint32_t>(middle.x() + left);
        header.y = static_cast<std::uint32_t>(middle.y() + top);
        header.width = static_cast<std::uint32_t>(std::max(0, right - left));
        header.height = static_cast<std::uint32_t>(std::max(0, bottom - top));
        std::string contents(sizeof header + std::size_t{header.width} * header.height * 4, '\0');
        std::memcpy(contents.data(), &header, sizeof header);
        auto* at = contents.data() + sizeof header;
        for (int row = top; row < bottom; ++row) {
            const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(row)) + left;
            for (int column = 0; column < right - left; ++column, at += 4) {
                // The top byte is stored as zero; read sets it to 0xff again.
                const std::uint32_t pixel = pixels[column] & 0xffffffu;
                std::memcpy(at, &pixel, 4);
            }
        }
        const auto file = folder / HoldingPicture::fileName(header.screenWidth, header.screenHeight);
        if (const auto error = platform::writeFileAtomically(file, contents))
            return error;
    }
    return {};
}

// Returns a null image when the file cannot be read or its header does not fit the size asked for.
QImage read(const std::filesystem::path& folder, QSize size)
{
    const auto width = static_cast<std::uint32_t>(size.width());
    const auto height = static_cast<std::uint32_t>(size.height());
    std::string contents;
    // Reads at most 256 MiB, and needs at least a whole header before the copy below takes one.
    if (platform::readFileBounded(folder / HoldingPicture::fileName(width, height), 1u << 28, contents)
        || contents.size() < sizeof(HoldingPicture::Header))
        return {};
    HoldingPicture::Header header;
    std::memcpy(&header, contents.data(), sizeof header);
    if (header.magic != HoldingPicture::magic || header.screenWidth != width || header.screenHeight != height
        || header.x + header.width > width || header.y + header.height > height
        || contents.size() != sizeof header + std::size_t{header.width} * header.height * 4)
        return {};
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(groundPixel));
    const auto* at = contents.data() + sizeof header;
    for (std::uint32_t row = 0; row < header.height; ++row) {
        auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(header.y + row))) + header.x;
        for (std::uint32_t column = 0; column < header.width; ++column, at += 4) {
            // Copied byte by byte through memcpy because the pixels lie in a char buffer, with no
            // promise of alignment for a 32-bit read.
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, at, 4);
            pixels[column] = 0xff000000u | pixel;
        }
    }
    return image;
}

} // namespace player::HoldingPictures
