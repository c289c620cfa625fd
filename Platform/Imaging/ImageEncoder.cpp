#include "Platform/Imaging/ImageEncoder.h"

#include <QFile>
#include <QImageWriter>

namespace platform {

MediaResult<std::uint64_t> writeImageFile(const QImage& image, const std::filesystem::path& file,
                                          ImageFileType type, int jpegQuality)
{
    if (image.isNull())
        return MediaError{"Cannot write " + file.string() + ": the image is empty"};
    QImage pixels = image;
    if (type == ImageFileType::jpeg)
        pixels.convertTo(QImage::Format_RGB32);
    else if (pixels.format() != QImage::Format_RGB32 && pixels.format() != QImage::Format_ARGB32_Premultiplied &&
             pixels.format() != QImage::Format_ARGB32)
        pixels.convertTo(pixels.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // A bare view of the same pixels carries none of the source's metadata (text keys,
    // colour space), so the writers have nothing to copy into the file.
    const QImage bare(pixels.constBits(), pixels.width(), pixels.height(), pixels.bytesPerLine(), pixels.format());

    QImageWriter writer(QFile::decodeName(file.c_str()), type == ImageFileType::jpeg ? "jpeg" : "png");
    if (type == ImageFileType::jpeg)
        writer.setQuality(jpegQuality);
    if (!writer.write(bare))
        return MediaError{"Cannot write " + file.string() + ": " + writer.errorString().toStdString()};
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error)
        return MediaError{"Cannot read the size of " + file.string() + ": " + error.message()};
    return std::uint64_t(size);
}

} // namespace platform
