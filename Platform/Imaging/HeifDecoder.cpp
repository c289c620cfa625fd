#include "Platform/Imaging/HeifDecoder.h"

#include "Platform/Imaging/HeifLibrary.h"
#include "Platform/Imaging/YCbCrScaler.h"

#include <QColorSpace>

#include <libheif/heif.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {
namespace {

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

std::string describe(const std::filesystem::path& file, const char* step, const heif_error& error)
{
    return "Cannot decode HEIF " + file.string() + ": " + step + ": " +
           (error.message ? error.message : "unknown error");
}

// One opened file and its primary image.
struct OpenedHeif {
    std::unique_ptr<heif_context, ContextFree> context;
    std::unique_ptr<heif_image_handle, HandleRelease> handle;
};

MediaResult<OpenedHeif> openHeif(const ImageSource& source)
{
    if (const auto missing = heifLibraryMissing())
        return MediaError{"Cannot decode HEIF " + source.path.string() + ": " + *missing};
    static std::once_flag initialised;
    std::call_once(initialised, [] { heif_init(nullptr); });

    OpenedHeif opened;
    opened.context.reset(heif_context_alloc());
    if (!opened.context)
        return MediaError{"Cannot decode HEIF " + source.path.string() + ": out of memory"};
    // Grid images (the usual camera form) decode their tiles in parallel, one thread per core.
    heif_context_set_max_decoding_threads(opened.context.get(),
                                          static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    // The bytes outlive the context: both end with this call's caller.
    heif_error error = source.bytes
        ? heif_context_read_from_memory_without_copy(opened.context.get(), source.bytes->constData(),
                                                     std::size_t(source.bytes->size()), nullptr)
        : heif_context_read_from_file(opened.context.get(), source.path.c_str(), nullptr);
    if (error.code != heif_error_Ok)
        return MediaError{describe(source.path, "reading the container", error)};
    heif_image_handle* handle = nullptr;
    error = heif_context_get_primary_image_handle(opened.context.get(), &handle);
    if (error.code != heif_error_Ok)
        return MediaError{describe(source.path, "finding the primary image", error)};
    opened.handle.reset(handle);
    return opened;
}

ImageHeader headerOf(const heif_image_handle* handle)
{
    ImageHeader header;
    header.format = "heif";
    header.displayedSize = QSize(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
    const QSize ispe(heif_image_handle_get_ispe_width(handle), heif_image_handle_get_ispe_height(handle));
    header.storedSize = ispe.isEmpty() ? header.displayedSize : ispe;
    header.hasAlpha = heif_image_handle_has_alpha_channel(handle) != 0;
    return header;
}

QColorSpace iccColorSpace(const heif_image_handle* handle)
{
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC)
        return {};
    QByteArray profile(qsizetype(heif_image_handle_get_raw_color_profile_size(handle)), '\0');
    if (profile.isEmpty() || heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok)
        return {};
    return QColorSpace::fromIccProfile(profile);
}

// The smallest embedded thumbnail whose longer side reaches longEdge, so a small request
// skips the full decode; none when longEdge asks for full size or no thumbnail is big enough.
std::unique_ptr<heif_image_handle, HandleRelease> thumbnailReaching(const heif_image_handle* primary, int longEdge)
{
    std::unique_ptr<heif_image_handle, HandleRelease> best;
    const int count = heif_image_handle_get_number_of_thumbnails(primary);
    if (longEdge <= 0 || count <= 0)
        return best;
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    const int listed = heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
    int bestEdge = 0;
    for (int index = 0; index < listed; ++index) {
        heif_image_handle* thumbnail = nullptr;
        if (heif_image_handle_get_thumbnail(primary, ids[static_cast<std::size_t>(index)], &thumbnail).code != heif_error_Ok)
            continue;
        std::unique_ptr<heif_image_handle, HandleRelease> candidate(thumbnail);
        const int edge = std::max(heif_image_handle_get_width(thumbnail), heif_image_handle_get_height(thumbnail));
        if (edge >= longEdge && (!best || edge < bestEdge)) {
            best = std::move(candidate);
            bestEdge = edge;
        }
    }
    return best;
}

struct NclxFree {
    void operator()(heif_color_profile_nclx* profile) const { heif_nclx_color_profile_free(profile); }
};

PixelPlane planeOf(const heif_image* image, heif_channel channel)
{
    PixelPlane plane;
    plane.data = heif_image_get_plane_readonly(image, channel, &plane.stride);
    plane.width = heif_image_get_width(image, channel);
    plane.height = heif_image_get_height(image, channel);
    return plane;
}

// A picture shown smaller than it is: decoded to luma and chroma planes and turned into RGB
// only at the size shown, instead of converting every pixel of a phone's 12 to 48 megapixels
// first. Nothing when the picture is not plain 8-bit luma and chroma without alpha, or needs
// no shrinking; the caller then decodes to RGB.
std::optional<QImage> decodeShrunk(const heif_image_handle* source, int longEdge)
{
    const QSize stored(heif_image_handle_get_width(source), heif_image_handle_get_height(source));
    if (longEdge <= 0 || sizeForLongEdge(stored, longEdge) == stored || heif_image_handle_has_alpha_channel(source) ||
        heif_image_handle_get_luma_bits_per_pixel(source) != 8 ||
        heif_image_handle_get_chroma_bits_per_pixel(source) != 8)
        return std::nullopt;
    // Without a colour description the codec's output is read as libheif reads it.
    YCbCrMatrix matrix;
    heif_color_profile_nclx* profile = nullptr;
    if (heif_image_handle_get_nclx_color_profile(source, &profile).code == heif_error_Ok && profile) {
        const std::unique_ptr<heif_color_profile_nclx, NclxFree> owned(profile);
        const auto described = ycbcrMatrix(int(profile->matrix_coefficients), profile->full_range_flag != 0);
        if (!described)
            return std::nullopt;
        matrix = *described;
    }

    // Asked for no colour space, libheif 1.15 converts the whole picture to planar RGB. Cameras
    // and phones store 4:2:0, which then comes back as the codec left it.
    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    heif_image* decodedImage = nullptr;
    if (heif_decode_image(source, &decodedImage, heif_colorspace_YCbCr, heif_chroma_420, options.get()).code !=
        heif_error_Ok)
        return std::nullopt;
    const std::unique_ptr<heif_image, ImageRelease> decoded(decodedImage);
    if (heif_image_get_colorspace(decoded.get()) != heif_colorspace_YCbCr ||
        heif_image_get_chroma_format(decoded.get()) != heif_chroma_420)
        return std::nullopt;
    const PixelPlane luma = planeOf(decoded.get(), heif_channel_Y);
    const QSize target = sizeForLongEdge(QSize(luma.width, luma.height), longEdge);
    QImage image = scaledYCbCrToRgb(luma, planeOf(decoded.get(), heif_channel_Cb),
                                    planeOf(decoded.get(), heif_channel_Cr), matrix, target);
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace

MediaResult<ImageHeader> readHeifHeader(const ImageSource& source)
{
    auto opened = openHeif(source);
    if (!opened)
        return MediaError{opened.error()};
    return headerOf(opened->handle.get());
}

std::optional<QImage> decodeHeifShrunk(const ImageSource& source, int longEdge)
{
    const auto opened = openHeif(source);
    if (!opened)
        return std::nullopt;
    const auto thumbnail = thumbnailReaching(opened->handle.get(), longEdge);
    return decodeShrunk(thumbnail ? thumbnail.get() : opened->handle.get(), longEdge);
}

MediaResult<DecodedImage> decodeHeif(const ImageSource& imageSource, int longEdge)
{
    const std::filesystem::path& file = imageSource.path;
    auto opened = openHeif(imageSource);
    if (!opened)
        return MediaError{opened.error()};
    const heif_image_handle* handle = opened->handle.get();
    ImageHeader header = headerOf(handle);
    const auto thumbnail = thumbnailReaching(handle, longEdge);
    const heif_image_handle* source = thumbnail ? thumbnail.get() : handle;
    const bool sourceHasAlpha = heif_image_handle_has_alpha_channel(source) != 0;

    if (auto shrunk = decodeShrunk(source, longEdge)) {
        // The header already holds the picture's upright size.
        shrunk->setColorSpace(iccColorSpace(handle));
        return DecodedImage{normalizedImage(std::move(*shrunk)), header};
    }

    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    heif_image* decodedImage = nullptr;
    const heif_error error = heif_decode_image(
        source, &decodedImage, heif_colorspace_RGB,
        sourceHasAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    if (error.code != heif_error_Ok)
        return MediaError{describe(file, "decoding the image", error)};
    std::unique_ptr<heif_image, ImageRelease> decoded(decodedImage);

    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(decoded.get(), heif_channel_interleaved);
    if (!pixels || width <= 0 || height <= 0)
        return MediaError{"Cannot decode HEIF " + file.string() + ": the decoder returned no pixels"};

    // Wraps libheif's buffer without copying; the conversion below makes our own copy.
    const QImage wrapped(pixels, width, height, stride,
                         sourceHasAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    QImage image = wrapped.convertToFormat(sourceHasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.setColorSpace(iccColorSpace(handle));
    // A thumbnail stands in for the picture: the header keeps the picture's own size.
    if (!thumbnail)
        header.displayedSize = image.size();
    return DecodedImage{normalizedImage(scaledToLongEdge(image, longEdge)), header};
}

} // namespace platform
