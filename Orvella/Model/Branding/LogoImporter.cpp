/*
 * Converts a picked image into the one stored logo PNG. The extension selects SVG rendering or
 * raster decoding, then the result is checked for size, trimmed, scaled, encoded in memory and
 * written in a single step. Every failure before the write returns early, so the stored logo is
 * untouched until a complete PNG exists. The class has no state, and each import uses the same
 * target path.
 */
#include "Orvella/Model/Branding/LogoImporter.h"

#include "Orvella/Model/AppLog.h"
#include "Platform/AtomicFile.h"
#include "Platform/Imaging/ImageDecoder.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace orvella {

namespace {

// Trimming works on the decoded pixels, so a large picture is decoded at twice the kept size:
// enough that the trimmed box, scaled down, lands within a pixel of a full-size decode.
constexpr int decodeLongEdge = 2 * LogoImporter::maximumSide;

std::optional<QImage> renderSvg(const std::filesystem::path& file)
{
    QImageReader reader(QString::fromStdString(file.string()), "svg");
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    // Scales up as well as down, since a vector loses nothing: 200 by 50 gives a factor of 5.12
    // and renders at 1024 by 256. A very thin drawing can round to a side of 0 and is refused.
    const double scale = double(LogoImporter::maximumSide) / std::max(size.width(), size.height());
    const QSize pixels(int(std::lround(size.width() * scale)), int(std::lround(size.height() * scale)));
    if (pixels.width() <= 0 || pixels.height() <= 0)
        return std::nullopt;
    // Set before read(), so the drawing is rendered at this size.
    reader.setScaledSize(pixels);
    QImage image;
    if (!reader.read(&image))
        return std::nullopt;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::optional<QImage> decodeRaster(const std::filesystem::path& file)
{
    const auto header = platform::readImageHeader(file);
    if (!header)
        return std::nullopt;
    const QSize size = header->displayedSize;
    // A 6000 by 4000 photo is decoded with a bound of 2048; one of 2048 by 1500 is not over the
    // limit and passes 0.
    const bool large = size.isValid() && std::max(size.width(), size.height()) > decodeLongEdge;
    auto decoded = platform::decodeImage(file, large ? decodeLongEdge : 0);
    if (!decoded || decoded->image.isNull())
        return std::nullopt;
    return decoded->image;
}

// The smallest side as decoded at full size, so a scaled decode is judged like a whole one.
int fullSizeShortSide(const std::filesystem::path& file, const QImage& decoded, bool isVector)
{
    // A picture of 8000 by 100 decoded to a long edge of 2048 is only about 26 high, which would
    // fail the minimum of 32 although its real side is 100. An SVG has no such pixel size, so its
    // rendered image is measured.
    if (!isVector) {
        if (const auto header = platform::readImageHeader(file); header && header->displayedSize.isValid())
            return std::min(header->displayedSize.width(), header->displayedSize.height());
    }
    return std::min(decoded.width(), decoded.height());
}

} // namespace

const engine::ExtensionSet& LogoImporter::acceptedExtensions()
{
    static const engine::ExtensionSet extensions{"png", "jpg",  "jpeg", "gif",  "bmp", "tif",
                                                 "tiff", "webp", "heic", "heif", "svg"};
    return extensions;
}

const engine::ExtensionSet& LogoImporter::vectorExtensions()
{
    static const engine::ExtensionSet extensions{"pdf", "eps", "ai", "svgz"};
    return extensions;
}

LogoImportResult LogoImporter::importLogo(const std::filesystem::path& file, const std::filesystem::path& storageFolder)
{
    const auto extension = engine::lowercasedPathExtension(file);
    // Tested first so that these formats get their own answer instead of the general one for
    // unknown extensions.
    if (vectorExtensions().contains(extension))
        return LogoImportFailure::vectorNotSupported;
    if (!acceptedExtensions().contains(extension))
        return LogoImportFailure::unsupportedFormat;

    const bool isVector = extension == "svg";
    const auto decoded = isVector ? renderSvg(file) : decodeRaster(file);
    if (!decoded)
        return LogoImportFailure::undecodable;
    if (fullSizeShortSide(file, *decoded, isVector) < minimumSide)
        return LogoImportFailure::tooSmall;

    // Trimming first gives the visible part the full 1024 pixels. A 1000 by 500 logo inside a 2048
    // square stays as it is; scaled first, it would shrink to 500 by 250.
    const QImage image = scaledDown(trimTransparentBorder(*decoded), maximumSide);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter(&buffer, "png").write(image))
        return LogoImportFailure::undecodable;

    if (const auto error = platform::writeFileAtomically(storageFolder / relativePath,
                                                         std::string_view(png.constData(), std::size_t(png.size())))) {
        AppLog::write("Logo could not be written: " + error.message());
        return LogoImportFailure::writeFailed;
    }
    return LogoImport{relativePath, file.filename().string(), QSizeF(image.width(), image.height())};
}

// The error code keeps remove() from throwing; the caller is not told of a failure.
void LogoImporter::removeLogo(const std::filesystem::path& storageFolder)
{
    std::error_code ignored;
    std::filesystem::remove(storageFolder / relativePath, ignored);
}

QImage LogoImporter::trimTransparentBorder(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return image;
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The box starts inside out, so the first visible pixel sets all four edges, and right stays
    // -1 when there is none. An alpha of 1 already counts as visible.
    int left = pixels.width(), top = pixels.height(), right = -1, bottom = -1;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if (qAlpha(row[x]) == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return image;
    if (left == 0 && top == 0 && right == pixels.width() - 1 && bottom == pixels.height() - 1)
        return image;
    // The edges are inclusive, hence the + 1: left 10 and right 19 make a width of 10.
    return image.copy(left, top, right - left + 1, bottom - top + 1);
}

QImage LogoImporter::scaledDown(const QImage& image, int maxSide)
{
    const int longest = std::max(image.width(), image.height());
    if (longest <= maxSide)
        return image;
    // For 2000 by 1001 and a limit of 1024 the factor is 0.512, which gives 1024 by 513.
    const double factor = double(maxSide) / longest;
    const int width = int(std::lround(image.width() * factor));
    const int height = int(std::lround(image.height() * factor));
    if (width <= 0 || height <= 0)
        return image;
    return image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace orvella
