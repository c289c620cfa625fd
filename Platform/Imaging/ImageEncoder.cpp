/*
 * Turns a QImage into a JPEG or PNG, either as bytes in memory or as a file on disk. Both routes
 * reject a null image, pass the pixels through barePixels and hand the result to a QImageWriter
 * with an explicit format, so the file name's extension doesn't choose it. Failures come back as a
 * MediaError carrying the writer's own text.
 */
#include "Platform/Imaging/ImageEncoder.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

namespace platform {

namespace {
// The pixels as the writers take them, with none of the source's metadata (text keys, colour
// space): a bare view of the same pixels has nothing the writers could copy into the file.
QImage barePixels(const QImage& image, ImageFileType type, QImage& pixels)
{
    // Shares the caller's pixel data until convertTo makes its own copy, so the caller's image is
    // never altered.
    pixels = image;
    if (type == ImageFileType::jpeg)
        pixels.convertTo(QImage::Format_RGB32);
    else if (pixels.format() != QImage::Format_RGB32 && pixels.format() != QImage::Format_ARGB32_Premultiplied &&
             pixels.format() != QImage::Format_ARGB32)
        pixels.convertTo(pixels.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The view borrows its memory: pixels has to stay alive and unmodified for as long as the view
    // is used, which is why the caller owns it.
    return QImage(pixels.constBits(), pixels.width(), pixels.height(), pixels.bytesPerLine(), pixels.format());
}
} // namespace

MediaResult<std::string> encodeImage(const QImage& image, ImageFileType type, int jpegQuality)
{
    if (image.isNull())
        return MediaError{"Cannot encode an empty image"};
    QImage pixels;
    const QImage bare = barePixels(image, type, pixels);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, type == ImageFileType::jpeg ? "jpeg" : "png");
    if (type == ImageFileType::jpeg)
        writer.setQuality(jpegQuality);
    if (!writer.write(bare))
        return MediaError{"Cannot encode the image: " + writer.errorString().toStdString()};
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

MediaResult<std::uint64_t> writeImageFile(const QImage& image, const std::filesystem::path& file,
                                          ImageFileType type, int jpegQuality)
{
    if (image.isNull())
        return MediaError{"Cannot write " + file.string() + ": the image is empty"};
    QImage pixels;
    const QImage bare = barePixels(image, type, pixels);

    QImageWriter writer(QFile::decodeName(file.c_str()), type == ImageFileType::jpeg ? "jpeg" : "png");
    if (type == ImageFileType::jpeg)
        writer.setQuality(jpegQuality);
    if (!writer.write(bare))
        return MediaError{"Cannot write " + file.string() + ": " + writer.errorString().toStdString()};
    // The error_code overload turns a failed size query into a MediaError instead of an exception;
    // by then the file is already written.
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error)
        return MediaError{"Cannot read the size of " + file.string() + ": " + error.message()};
    return std::uint64_t(size);
}

} // namespace platform
