#include "Platform/Imaging/CameraRawDecoder.h"

#include <QBuffer>
#include <QImageReader>

#include <libraw.h>

#include <algorithm>
#include <memory>

namespace platform {
namespace {

// LibRaw's flip is dcraw's bit set (1 mirror, 2 flip, 4 transpose); as EXIF orientations:
int orientationFromFlip(int flip)
{
    static constexpr int table[8] = {1, 2, 4, 3, 5, 8, 6, 7};
    return flip >= 0 && flip < 8 ? table[flip] : 1;
}

struct ProcessedImageFree {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};
using ProcessedImage = std::unique_ptr<libraw_processed_image_t, ProcessedImageFree>;

std::string describe(const std::filesystem::path& file, const char* step, int code)
{
    return "Cannot decode camera raw " + file.string() + ": " + step + ": " + LibRaw::strerror(code);
}

ImageHeader headerOf(const LibRaw& raw)
{
    ImageHeader header;
    header.format = "raw";
    header.storedSize = QSize(raw.imgdata.sizes.width, raw.imgdata.sizes.height);
    header.orientation = orientationFromFlip(raw.imgdata.sizes.flip);
    header.displayedSize = orientedSize(header.storedSize, header.orientation);
    return header;
}

// The preview as it is stored, shrunk while decoding; the caller turns it upright.
QImage decodePreview(const libraw_processed_image_t& preview, int orientation, int longEdge)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(preview.data),
                                               qsizetype(preview.data_size));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(false);
    const QSize stored = reader.size();
    if (stored.isValid() && longEdge > 0) {
        const QSize target = sizeForLongEdge(orientedSize(stored, orientation), longEdge);
        reader.setScaledSize(orientedSize(target, orientation));
    }
    return reader.read();
}

int open(LibRaw& raw, const ImageSource& source)
{
    // LibRaw only reads the buffer it is given.
    return source.bytes ? raw.open_buffer(const_cast<char*>(source.bytes->constData()), std::size_t(source.bytes->size()))
                        : raw.open_file(source.path.c_str());
}

} // namespace

MediaResult<ImageHeader> readCameraRawHeader(const ImageSource& source)
{
    auto raw = std::make_unique<LibRaw>();
    if (const int code = open(*raw, source); code != LIBRAW_SUCCESS)
        return MediaError{describe(source.path, "opening", code)};
    return headerOf(*raw);
}

MediaResult<DecodedImage> decodeCameraRaw(const ImageSource& source, int longEdge)
{
    const std::filesystem::path& file = source.path;
    auto raw = std::make_unique<LibRaw>();  // large: keep it off the stack
    if (const int code = open(*raw, source); code != LIBRAW_SUCCESS)
        return MediaError{describe(file, "opening", code)};
    ImageHeader header = headerOf(*raw);
    const QSize stored = header.storedSize;
    const int needed = longEdge > 0 ? longEdge : std::max(stored.width(), stored.height()) / 2;

    if (raw->unpack_thumb() == LIBRAW_SUCCESS && raw->imgdata.thumbnail.tformat == LIBRAW_THUMBNAIL_JPEG &&
        std::max(raw->imgdata.thumbnail.twidth, raw->imgdata.thumbnail.theight) >= needed) {
        int code = LIBRAW_SUCCESS;
        ProcessedImage preview(raw->dcraw_make_mem_thumb(&code));
        if (preview && preview->type == LIBRAW_IMAGE_JPEG) {
            QImage image = decodePreview(*preview, header.orientation, longEdge);
            if (!image.isNull()) {
                image = orientedImage(image, header.orientation);
                return DecodedImage{normalizedImage(scaledToLongEdge(image, longEdge)), header};
            }
        }
    }

    raw->imgdata.params.half_size = 1;
    raw->imgdata.params.use_camera_wb = 1;
    raw->imgdata.params.output_bps = 8;
    if (const int code = raw->unpack(); code != LIBRAW_SUCCESS)
        return MediaError{describe(file, "unpacking", code)};
    if (const int code = raw->dcraw_process(); code != LIBRAW_SUCCESS)
        return MediaError{describe(file, "processing", code)};
    int code = LIBRAW_SUCCESS;
    ProcessedImage processed(raw->dcraw_make_mem_image(&code));
    if (!processed || processed->type != LIBRAW_IMAGE_BITMAP || processed->colors != 3 || processed->bits != 8)
        return MediaError{describe(file, "making the image", code)};
    // dcraw's output is already turned by the flip.
    const QImage wrapped(processed->data, processed->width, processed->height, processed->width * 3,
                         QImage::Format_RGB888);
    const QImage image = wrapped.convertToFormat(QImage::Format_RGB32);
    return DecodedImage{normalizedImage(scaledToLongEdge(image, longEdge)), header};
}

} // namespace platform
