#include "Platform/Imaging/ImageDecoder.h"

#include "Platform/Imaging/CameraRawDecoder.h"
#include "Platform/Imaging/HeifDecoder.h"
#include "Platform/Imaging/ImageFileKind.h"
#include "Platform/Imaging/JpegScaledDecoder.h"

#include <QBuffer>
#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

int orientationFromTransformation(QImageIOHandler::Transformations transformation)
{
    switch (int(transformation)) {
    case QImageIOHandler::TransformationMirror: return 2;
    case QImageIOHandler::TransformationRotate180: return 3;
    case QImageIOHandler::TransformationFlip: return 4;
    case QImageIOHandler::TransformationFlipAndRotate90: return 5;
    case QImageIOHandler::TransformationRotate90: return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90: return 7;
    case QImageIOHandler::TransformationRotate270: return 8;
    default: return 1;
    }
}

std::string describe(const std::filesystem::path& file, const QString& reason)
{
    return "Cannot decode " + file.string() + ": " + reason.toStdString();
}

// Formats that can carry alpha report it before decoding; some handlers answer only after.
// Qt's JPEG handler answers with an unset value when the header is cut short, so the answer
// is checked as a number before it is used as a format.
bool formatHasAlpha(int format)
{
    return format > QImage::Format_Invalid && format < QImage::NImageFormats &&
        QImage(1, 1, static_cast<QImage::Format>(format)).hasAlphaChannel();
}

// The buffer holds the source's bytes while the reader reads them.
void openReader(QImageReader& reader, const ImageSource& source, QBuffer& buffer, ImageFileKind kind)
{
    if (source.bytes) {
        buffer.setData(*source.bytes);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
    } else {
        reader.setFileName(QFile::decodeName(source.path.c_str()));
    }
    if (kind == ImageFileKind::jpeg) {
        // Its bytes said so already. Left to find out, Qt loads every format's reader (TIFF and
        // WebP with their libraries) to ask each, megabytes read from a slow stick before the
        // player's first photo.
        reader.setFormat("jpeg");
        reader.setAutoDetectImageFormat(false);
    } else {
        // The bytes decide, not the name: a mislabelled file is still read correctly.
        reader.setDecideFormatFromContent(true);
    }
    reader.setAutoTransform(true);
}

MediaResult<ImageHeader> readerHeader(QImageReader& reader, const std::filesystem::path& file)
{
    if (!reader.canRead())
        return MediaError{describe(file, reader.errorString())};
    ImageHeader header;
    header.format = reader.format();
    header.storedSize = reader.size();
    header.orientation = orientationFromTransformation(reader.transformation());
    header.displayedSize = orientedSize(header.storedSize, header.orientation);
    header.hasAlpha = formatHasAlpha(static_cast<int>(reader.imageFormat()));
    return header;
}

} // namespace

MediaResult<ImageHeader> readImageHeader(const ImageSource& source)
{
    const std::filesystem::path& file = source.path;
    const ImageFileKind kind = imageFileKind(source);
    switch (kind) {
    case ImageFileKind::missing:
        return MediaError{describe(file, QStringLiteral("no readable file"))};
    case ImageFileKind::heif:
        return readHeifHeader(source);
    case ImageFileKind::cameraRaw:
        return readCameraRawHeader(source);
    case ImageFileKind::jpeg:
    case ImageFileKind::other:
        break;
    }
    QImageReader reader;
    QBuffer buffer;
    openReader(reader, source, buffer, kind);
    return readerHeader(reader, file);
}

MediaResult<DecodedImage> decodeImage(const ImageSource& source, int longEdge)
{
    const std::filesystem::path& file = source.path;
    const ImageFileKind kind = imageFileKind(source);
    switch (kind) {
    case ImageFileKind::missing:
        return MediaError{describe(file, QStringLiteral("no readable file"))};
    case ImageFileKind::heif:
        return decodeHeif(source, longEdge);
    case ImageFileKind::cameraRaw:
        return decodeCameraRaw(source, longEdge);
    case ImageFileKind::jpeg:
        if (auto byLibjpeg = decodeJpegToLongEdge(source, longEdge))
            return std::move(*byLibjpeg);
        break;
    case ImageFileKind::other:
        break;
    }

    QImageReader reader;
    QBuffer buffer;
    openReader(reader, source, buffer, kind);
    auto header = readerHeader(reader, file);
    if (!header)
        return MediaError{header.error()};
    if (longEdge > 0 && header->storedSize.isValid()) {
        // The scaled size is in stored orientation; auto-transform turns it afterwards.
        const QSize target = sizeForLongEdge(header->displayedSize, longEdge);
        if (target != header->displayedSize) {
            reader.setScaledSize(orientedSize(target, header->orientation));
        }
    }
    QImage image;
    if (!reader.read(&image))
        return MediaError{describe(file, reader.errorString())};
    if (!header->storedSize.isValid()) {
        header->storedSize = orientedSize(image.size(), header->orientation);
        header->displayedSize = image.size();
    }
    header->hasAlpha = header->hasAlpha || image.hasAlphaChannel();
    DecodedImage decoded{normalizedImage(scaledToLongEdge(image, longEdge)), std::move(*header)};
    return decoded;
}

MediaResult<ImageHeader> readImageHeader(const std::filesystem::path& file)
{
    return readImageHeader(ImageSource(file));
}

MediaResult<DecodedImage> decodeImage(const std::filesystem::path& file, int longEdge)
{
    return decodeImage(ImageSource(file), longEdge);
}

} // namespace platform
