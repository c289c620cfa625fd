/*
 * Defines functions under libheif's own names that pass each call on to the real library, opened
 * at run time. All of them share the one library object behind library(), and each looks up its
 * target by name on its first call and keeps the pointer. heifLibraryMissing() has to answer
 * first, because the forwarders do not check for a failed load; heif_check_filetype is the
 * exception and asks for itself. A new libheif call in the imaging code needs its own forwarder
 * here, with the signature from heif.h.
 */
#include "Platform/Imaging/HeifLibrary.h"

#include "Platform/LibraryOnDemand.h"

#include <libheif/heif.h>

#include <cstring>

namespace platform {
namespace {

// C++ initialises a local static once even when several threads arrive together, so all callers
// share one object.
const LibraryOnDemand& library()
{
    // Kept to the very end: a decoding thread may still be calling in while the process ends.
    static const auto* loaded = new LibraryOnDemand({"libheif.so.1"});
    return *loaded;
}

// The cast cannot verify that Function is the real type of the symbol. ORVELLA_REAL makes the type
// and the name from one token, so the two cannot drift apart.
template <typename Function>
Function resolve(const char* name)
{
    return reinterpret_cast<Function>(library().symbol(0, name));
}

} // namespace

// An empty result means usable. openHeif puts the text into its error, while heif_check_filetype
// only tests whether there is one.
std::optional<std::string> heifLibraryMissing() { return library().missing(); }

} // namespace platform

// Each stands in for the libheif function of its name and calls it in the loaded library. The
// imaging code asks heifLibraryMissing() before its first call, so none is reached unloaded.
#define ORVELLA_REAL(name) static const auto real = platform::resolve<decltype(&::name)>(#name)

extern "C" {

// The length test comes first because memcmp reads bytes 4 to 7, and the library is asked for last
// because that may load it. A JFIF photo has 00 10 4A 46 at those bytes and stops at the second
// test. An unusable library also gives heif_filetype_no.
enum heif_filetype_result heif_check_filetype(const uint8_t* data, int len)
{
    // Every HEIF file opens with an ISO "ftyp" box: anything else is answered without loading.
    if (len < 12 || std::memcmp(data + 4, "ftyp", 4) != 0 || platform::heifLibraryMissing())
        return heif_filetype_no;
    // decltype does not evaluate its operand, so naming the function inside itself only borrows
    // its declared type. The static keeps the pointer, so later calls skip the lookup.
    ORVELLA_REAL(heif_check_filetype);
    return real(data, len);
}
struct heif_error heif_init(struct heif_init_params* parameters) { ORVELLA_REAL(heif_init); return real(parameters); }
struct heif_context* heif_context_alloc(void) { ORVELLA_REAL(heif_context_alloc); return real(); }
// ContextFree runs only for a non-null context, which must have come from the loaded library, so
// freeing needs no check of its own. The other release functions rely on the same rule.
void heif_context_free(struct heif_context* context) { ORVELLA_REAL(heif_context_free); real(context); }
struct heif_error heif_context_get_primary_image_handle(struct heif_context* context, struct heif_image_handle** handle)
{
    ORVELLA_REAL(heif_context_get_primary_image_handle);
    return real(context, handle);
}
struct heif_error heif_context_read_from_file(struct heif_context* context, const char* filename,
                                              const struct heif_reading_options* options)
{
    ORVELLA_REAL(heif_context_read_from_file);
    return real(context, filename, options);
}
// The context keeps pointing into memory, so the caller must hold the bytes unchanged until
// heif_context_free.
struct heif_error heif_context_read_from_memory_without_copy(struct heif_context* context, const void* memory,
                                                             size_t size, const struct heif_reading_options* options)
{
    ORVELLA_REAL(heif_context_read_from_memory_without_copy);
    return real(context, memory, size, options);
}
void heif_context_set_max_decoding_threads(struct heif_context* context, int threads)
{
    ORVELLA_REAL(heif_context_set_max_decoding_threads);
    real(context, threads);
}
// On success the caller owns *image and gives it back through heif_image_release. decodeShrunk
// asks for YCbCr 4:2:0 planes, decodeHeif for interleaved RGB or RGBA.
struct heif_error heif_decode_image(const struct heif_image_handle* handle, struct heif_image** image,
                                    enum heif_colorspace colorspace, enum heif_chroma chroma,
                                    const struct heif_decoding_options* options)
{
    ORVELLA_REAL(heif_decode_image);
    return real(handle, image, colorspace, chroma, options);
}
struct heif_decoding_options* heif_decoding_options_alloc() { ORVELLA_REAL(heif_decoding_options_alloc); return real(); }
void heif_decoding_options_free(struct heif_decoding_options* options)
{
    ORVELLA_REAL(heif_decoding_options_free);
    real(options);
}
int heif_image_get_height(const struct heif_image* image, enum heif_channel channel)
{
    ORVELLA_REAL(heif_image_get_height);
    return real(image, channel);
}
int heif_image_get_width(const struct heif_image* image, enum heif_channel channel)
{
    ORVELLA_REAL(heif_image_get_width);
    return real(image, channel);
}
// The pointer leads into the image's own buffer and dies with heif_image_release. Rows are stride
// bytes apart, which can be more than the pixels need.
const uint8_t* heif_image_get_plane_readonly(const struct heif_image* image, enum heif_channel channel, int* stride)
{
    ORVELLA_REAL(heif_image_get_plane_readonly);
    return real(image, channel, stride);
}
enum heif_color_profile_type heif_image_handle_get_color_profile_type(const struct heif_image_handle* handle)
{
    ORVELLA_REAL(heif_image_handle_get_color_profile_type);
    return real(handle);
}
int heif_image_handle_get_height(const struct heif_image_handle* handle)
{
    ORVELLA_REAL(heif_image_handle_get_height);
    return real(handle);
}
int heif_image_handle_get_width(const struct heif_image_handle* handle)
{
    ORVELLA_REAL(heif_image_handle_get_width);
    return real(handle);
}
int heif_image_handle_get_ispe_height(const struct heif_image_handle* handle)
{
    ORVELLA_REAL(heif_image_handle_get_ispe_height);
    return real(handle);
}
int heif_image_handle_get_ispe_width(const struct heif_image_handle* handle)
{
    ORVELLA_REAL(heif_image_handle_get_ispe_width);
    return real(handle);
}
// ids must have room for count entries. The result is how many were filled in, and
// thumbnailReaching loops over that number, not over count.
int heif_image_handle_get_list_of_thumbnail_IDs(const struct heif_image_handle* handle, heif_item_id* ids, int count)
{
    ORVELLA_REAL(heif_image_handle_get_list_of_thumbnail_IDs);
    return real(handle, ids, count);
}
int heif_image_handle_get_number_of_thumbnails(const struct heif_image_handle* handle)
{
    ORVELLA_REAL(heif_image_handle_get_number_of_thumbnails);
    return real(handle);
}
// Writes the whole profile without being told the buffer's size, so data must hold at least what
// heif_image_handle_get_raw_color_profile_size reports.
struct heif_error heif_image_handle_get_raw_color_profile(const struct heif_image_handle* handle, void* data)
{
    ORVELLA_REAL(heif_image_handle_get_raw_color_profile);
    return real(handle, data);
}
size_t heif_image_handle_get_raw_color_profile_size(const struct heif_image_handle* handle)
{
    ORVELLA_REAL(heif_image_handle_get_raw_color_profile_size);
    return real(handle);
}
// The thumbnail is a handle of its own, released separately from the primary one.
struct heif_error heif_image_handle_get_thumbnail(const struct heif_image_handle* handle, heif_item_id id,
                                                  struct heif_image_handle** thumbnail)
{
    ORVELLA_REAL(heif_image_handle_get_thumbnail);
    return real(handle, id, thumbnail);
}
int heif_image_handle_has_alpha_channel(const struct heif_image_handle* handle)
{
    ORVELLA_REAL(heif_image_handle_has_alpha_channel);
    return real(handle);
}
void heif_image_handle_release(const struct heif_image_handle* handle)
{
    ORVELLA_REAL(heif_image_handle_release);
    real(handle);
}
void heif_image_release(const struct heif_image* image) { ORVELLA_REAL(heif_image_release); real(image); }
// Tells what the decoder actually delivered; decodeShrunk compares it with what it asked for
// before touching the planes.
enum heif_colorspace heif_image_get_colorspace(const struct heif_image* image)
{
    ORVELLA_REAL(heif_image_get_colorspace);
    return real(image);
}
enum heif_chroma heif_image_get_chroma_format(const struct heif_image* image)
{
    ORVELLA_REAL(heif_image_get_chroma_format);
    return real(image);
}
int heif_image_handle_get_luma_bits_per_pixel(const struct heif_image_handle* handle)
{
    ORVELLA_REAL(heif_image_handle_get_luma_bits_per_pixel);
    return real(handle);
}
int heif_image_handle_get_chroma_bits_per_pixel(const struct heif_image_handle* handle)
{
    ORVELLA_REAL(heif_image_handle_get_chroma_bits_per_pixel);
    return real(handle);
}
struct heif_error heif_image_handle_get_nclx_color_profile(const struct heif_image_handle* handle,
                                                           struct heif_color_profile_nclx** profile)
{
    ORVELLA_REAL(heif_image_handle_get_nclx_color_profile);
    return real(handle, profile);
}
// The profile was allocated inside libheif, so it has to be freed there too, not with delete.
void heif_nclx_color_profile_free(struct heif_color_profile_nclx* profile)
{
    ORVELLA_REAL(heif_nclx_color_profile_free);
    real(profile);
}

} // extern "C"

#undef ORVELLA_REAL
