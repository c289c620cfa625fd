/*
 * Turns a camera raw file, read from its path or from bytes in memory, into a header or a
 * displayable image. Both entry points get the shared table of LibRaw functions, then open a
 * decoder of their own; a failure that stops them becomes a MediaError with the file and the step.
 * The header needs only the opening. A decode tries the embedded preview first and goes on to the
 * sensor data when that is missing, too small or unreadable. Either way the image comes out
 * upright and in a format normalizedImage produces.
 */
#include "Platform/Imaging/CameraRawDecoder.h"

#include "Platform/LibraryOnDemand.h"

#include <QBuffer>
#include <QImageReader>

#include <libraw.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

namespace platform {
namespace {

// LibRaw, through its C interface, is loaded at the first camera raw file rather than at the
// program's start: every library loaded at the player's start is read from the stick before its
// first photo, and few bundles hold raw files.
struct RawFunctions {
    // decltype does not evaluate its operand, so naming the functions here does not tie the
    // program to LibRaw at link time. A function added here must also be resolved in loadedRaw, or
    // it stays null.
    decltype(&::libraw_init) init = nullptr;
    decltype(&::libraw_close) close = nullptr;
    decltype(&::libraw_open_file) openFile = nullptr;
    decltype(&::libraw_open_buffer) openBuffer = nullptr;
    decltype(&::libraw_unpack) unpack = nullptr;
    decltype(&::libraw_unpack_thumb) unpackThumb = nullptr;
    decltype(&::libraw_dcraw_process) process = nullptr;
    decltype(&::libraw_dcraw_make_mem_image) makeImage = nullptr;
    decltype(&::libraw_dcraw_make_mem_thumb) makeThumb = nullptr;
    decltype(&::libraw_dcraw_clear_mem) clearMemory = nullptr;
    decltype(&::libraw_strerror) describe = nullptr;
};

// The library's name carries the interface number of the libraw.h compiled in. The code below
// reads and writes fields of LibRaw's structs directly, so the layouts must agree.
const LibraryOnDemand& rawLibrary()
{
    // Kept to the very end: a decoding thread may still be calling in while the process ends.
    static const auto* loaded = new LibraryOnDemand({"libraw_r.so." + std::to_string(LIBRAW_SHLIB_CURRENT)});
    return *loaded;
}

// Null, with the reason, when LibRaw cannot be loaded; looked for again at the next file then, as
// the stick may be back. Any thread but the main one.
const RawFunctions* loadedRaw(std::string& why)
{
    // Never destroyed: a decoding thread may still ask while the process ends.
    static auto* lock = new std::mutex;
    static const RawFunctions* found = nullptr;
    std::lock_guard guard(*lock);
    if (found)
        return found;
    const LibraryOnDemand& library = rawLibrary();
    if (const auto missing = library.missing()) {
        why = *missing;
        return nullptr;
    }
    // The table is filled aside and published only when complete, so a caller that gets one may
    // call through every pointer without a check. Once published it does not change, and can be
    // read without the lock.
    auto* functions = new RawFunctions;
    const auto resolve = [&library](auto& function, const char* name) {
        function = library.function<std::remove_reference_t<decltype(function)>>(0, name);
        return function != nullptr;
    };
    if (resolve(functions->init, "libraw_init") && resolve(functions->close, "libraw_close")
        && resolve(functions->openFile, "libraw_open_file") && resolve(functions->openBuffer, "libraw_open_buffer")
        && resolve(functions->unpack, "libraw_unpack") && resolve(functions->unpackThumb, "libraw_unpack_thumb")
        && resolve(functions->process, "libraw_dcraw_process")
        && resolve(functions->makeImage, "libraw_dcraw_make_mem_image")
        && resolve(functions->makeThumb, "libraw_dcraw_make_mem_thumb")
        && resolve(functions->clearMemory, "libraw_dcraw_clear_mem") && resolve(functions->describe, "libraw_strerror")) {
        found = functions;
        return found;
    }
    delete functions;
    why = "LibRaw lacks a function the decoder calls";
    return nullptr;
}

// LibRaw's flip is dcraw's bit set (1 mirror, 2 flip, 4 transpose); as EXIF orientations:
int orientationFromFlip(int flip)
{
    // Indexed by the flip: 6 (transpose and flip) gives orientation 6, a quarter turn clockwise,
    // and 5 (transpose and mirror) gives 8. A flip outside 0 to 7 counts as upright.
    static constexpr int table[8] = {1, 2, 4, 3, 5, 8, 6, 7};
    return flip >= 0 && flip < 8 ? table[flip] : 1;
}

// The deleter carries the function table, as LibRaw's memory must go back through the loaded
// library. unique_ptr does not call it for a null image.
struct ProcessedImageFree {
    const RawFunctions* library = nullptr;
    void operator()(libraw_processed_image_t* image) const { library->clearMemory(image); }
};
using ProcessedImage = std::unique_ptr<libraw_processed_image_t, ProcessedImageFree>;

// One file's decoder, closed as it goes.
struct RawFile {
    const RawFunctions* library = nullptr;
    libraw_data_t* data = nullptr;
    // init may answer null when memory is short; open() turns that into an error code before
    // anything uses the handle.
    explicit RawFile(const RawFunctions* loaded) : library(loaded), data(loaded->init(0)) {}
    ~RawFile()
    {
        if (data)
            library->close(data);
    }
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;
};

std::string describe(const std::filesystem::path& file, const char* step, const char* why)
{
    return "Cannot decode camera raw " + file.string() + ": " + step + ": " + why;
}

// For failures LibRaw reports by code. It needs the loaded table for the text, so a failure to
// load goes through the other overload.
std::string describe(const RawFunctions& library, const std::filesystem::path& file, const char* step, int code)
{
    return describe(file, step, library.describe(code));
}

// Valid once the file is open; nothing need be unpacked. Stored 6000x4000 with flip 6 becomes
// orientation 6 and a displayed size of 4000x6000.
ImageHeader headerOf(const libraw_data_t& raw)
{
    ImageHeader header;
    header.format = "raw";
    header.storedSize = QSize(raw.sizes.width, raw.sizes.height);
    header.orientation = orientationFromFlip(raw.sizes.flip);
    header.displayedSize = orientedSize(header.storedSize, header.orientation);
    return header;
}

// The preview as it is stored, shrunk while decoding; the caller turns it upright.
QImage decodePreview(const libraw_processed_image_t& preview, int orientation, int longEdge)
{
    // Wraps the preview's bytes without copying them, so the preview must outlive the reader.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(preview.data),
                                               qsizetype(preview.data_size));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "jpeg");
    // The caller turns the image by the raw file's flip; an orientation inside the JPEG applied as
    // well would turn it twice.
    reader.setAutoTransform(false);
    const QSize stored = reader.size();
    if (stored.isValid() && longEdge > 0) {
        // The limit is worked out on the upright size, then turned back to the stored axes the
        // reader scales in. Stored 6000x4000, orientation 6, long edge 1500: upright 4000x6000,
        // target 1000x1500, scaled size 1500x1000.
        const QSize target = sizeForLongEdge(orientedSize(stored, orientation), longEdge);
        reader.setScaledSize(orientedSize(target, orientation));
    }
    return reader.read();
}

// Answers a LibRaw code. LibRaw goes on reading from the buffer after opening, so the source's
// bytes must stay alive as long as the decoder.
int open(const RawFile& raw, const ImageSource& source)
{
    if (!raw.data)
        return LIBRAW_UNSUFFICIENT_MEMORY;
    // LibRaw only reads the buffer it is given.
    return source.bytes ? raw.library->openBuffer(raw.data, const_cast<char*>(source.bytes->constData()),
                                                  std::size_t(source.bytes->size()))
                        : raw.library->openFile(raw.data, source.path.c_str());
}

} // namespace

MediaResult<ImageHeader> readCameraRawHeader(const ImageSource& source)
{
    std::string why;
    const RawFunctions* library = loadedRaw(why);
    if (!library)
        return MediaError{describe(source.path, "loading LibRaw", why.c_str())};
    const RawFile decoder(library);
    if (const int code = open(decoder, source); code != LIBRAW_SUCCESS)
        return MediaError{describe(*library, source.path, "opening", code)};
    return headerOf(*decoder.data);
}

MediaResult<DecodedImage> decodeCameraRaw(const ImageSource& source, int longEdge)
{
    const std::filesystem::path& file = source.path;
    std::string why;
    const RawFunctions* library = loadedRaw(why);
    if (!library)
        return MediaError{describe(file, "loading LibRaw", why.c_str())};
    const RawFile decoder(library);
    if (const int code = open(decoder, source); code != LIBRAW_SUCCESS)
        return MediaError{describe(*library, file, "opening", code)};
    libraw_data_t& raw = *decoder.data;
    ImageHeader header = headerOf(raw);
    const QSize stored = header.storedSize;
    // With no limit given, the preview must match what the half-size decode would yield: 3000 for
    // a 6000x4000 sensor.
    const int needed = longEdge > 0 ? longEdge : std::max(stored.width(), stored.height()) / 2;

    if (library->unpackThumb(&raw) == LIBRAW_SUCCESS && raw.thumbnail.tformat == LIBRAW_THUMBNAIL_JPEG &&
        std::max(raw.thumbnail.twidth, raw.thumbnail.theight) >= needed) {
        int code = LIBRAW_SUCCESS;
        ProcessedImage preview(library->makeThumb(&raw, &code), ProcessedImageFree{library});
        if (preview && preview->type == LIBRAW_IMAGE_JPEG) {
            QImage image = decodePreview(*preview, header.orientation, longEdge);
            // A preview that does not decode is no error: control falls through to the sensor
            // data.
            if (!image.isNull()) {
                image = orientedImage(image, header.orientation);
                return DecodedImage{normalizedImage(scaledToLongEdge(image, longEdge)), header};
            }
        }
    }

    // These must be set before process() reads them. Half size makes about 3000x2000 of 6000x4000,
    // and as scaling never enlarges, a long edge of 4000 still gets 3000.
    raw.params.half_size = 1;
    raw.params.use_camera_wb = 1;
    raw.params.output_bps = 8;
    if (const int code = library->unpack(&raw); code != LIBRAW_SUCCESS)
        return MediaError{describe(*library, file, "unpacking", code)};
    if (const int code = library->process(&raw); code != LIBRAW_SUCCESS)
        return MediaError{describe(*library, file, "processing", code)};
    int code = LIBRAW_SUCCESS;
    ProcessedImage processed(library->makeImage(&raw, &code), ProcessedImageFree{library});
    // The wrapping below takes three bytes a pixel in rows without padding, so any other layout is
    // refused.
    if (!processed || processed->type != LIBRAW_IMAGE_BITMAP || processed->colors != 3 || processed->bits != 8)
        return MediaError{describe(*library, file, "making the image", code)};
    // dcraw's output is already turned by the flip.
    const QImage wrapped(processed->data, processed->width, processed->height, processed->width * 3,
                         QImage::Format_RGB888);
    // The wrapped image only borrows LibRaw's memory, which is freed on return; the conversion
    // gives the result pixels of its own.
    const QImage image = wrapped.convertToFormat(QImage::Format_RGB32);
    return DecodedImage{normalizedImage(scaledToLongEdge(image, longEdge)), header};
}

} // namespace platform
