/*
 * Gives the program its own definitions of the FFmpeg functions listed below, so that calls
 * written against the FFmpeg headers reach libraries loaded at run time. A call enters the
 * function of that name here, which looks up the real address through resolve() and libraries() on
 * its first use, keeps it in a function-local static and passes the arguments and the result
 * through unchanged. The set of loaded libraries is one shared object, made at the first question
 * or call. videoLibrariesMissing() has to have answered with nothing before any of the forwarding
 * functions is entered.
 */
#include "Platform/Video/VideoLibraries.h"

#include "Platform/LibraryOnDemand.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace platform {
namespace {

// The enumerators stand in the order of the names given in libraries(), avutil 0 to avformat 3,
// and resolve() passes them to symbol() to say which library to search. A change to one order
// needs the same change to the other.
enum Library { avutil, swscale, avcodec, avformat };

// The version macro is expanded before it is turned into text, and neighbouring literals join: a
// header major of 58 for avutil gives "lib" "avutil" ".so." "58", that is "libavutil.so.58". Tying
// the name to the major keeps the structs compiled in here in step with the library's own layout.
#define ORVELLA_SONAME(name, major) "lib" name ".so." AV_STRINGIFY(major)

// By the major versions the headers were built for.
const LibraryOnDemand& libraries()
{
    // Kept to the very end: a decoding thread may still be calling in while the process ends.
    static const auto* loaded = new LibraryOnDemand({ORVELLA_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
                                                     ORVELLA_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
                                                     ORVELLA_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
                                                     ORVELLA_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR)});
    // The static's initialisation is guarded by the language, so threads arriving together still
    // share one object.
    return *loaded;
}

// Turns the bare address into a typed function pointer. The cast checks nothing, so the type has
// to come from the header's declaration, as ORVELLA_REAL takes it with decltype, and the name has
// to be the exported C name.
template <typename Function>
Function resolve(Library library, const char* name)
{
    return reinterpret_cast<Function>(libraries().symbol(library, name));
}

} // namespace

// Touching libraries() here creates the shared object if no call has done so yet.
std::optional<std::string> videoLibrariesMissing() { return libraries().missing(); }

} // namespace platform

// Each stands in for the FFmpeg function of its name and calls it in the loaded library. The
// video code asks videoLibrariesMissing() before its first call, so none is reached unloaded.
#define ORVELLA_REAL(library, name) \
    static const auto real = platform::resolve<decltype(&::name)>(platform::library, #name)

extern "C" {

// The avutil functions start here. The macro expands to
// resolve<decltype(&::av_dict_free)>(platform::avutil, "av_dict_free"), run once even when several
// threads make the first call; later calls go straight to the kept pointer. The double pointer is
// handed on as it is, so FFmpeg can clear the caller's variable.
void av_dict_free(AVDictionary** m) { ORVELLA_REAL(avutil, av_dict_free); real(m); }
int av_dict_set(AVDictionary** pm, const char* key, const char* value, int flags)
{
    ORVELLA_REAL(avutil, av_dict_set);
    return real(pm, key, value, flags);
}
double av_display_rotation_get(const int32_t matrix[9])
{
    ORVELLA_REAL(avutil, av_display_rotation_get);
    return real(matrix);
}
AVFrame* av_frame_alloc(void) { ORVELLA_REAL(avutil, av_frame_alloc); return real(); }
void av_frame_free(AVFrame** frame) { ORVELLA_REAL(avutil, av_frame_free); real(frame); }
void av_frame_move_ref(AVFrame* dst, AVFrame* src) { ORVELLA_REAL(avutil, av_frame_move_ref); real(dst, src); }
void av_frame_unref(AVFrame* frame) { ORVELLA_REAL(avutil, av_frame_unref); real(frame); }
const char* av_get_pix_fmt_name(enum AVPixelFormat format)
{
    ORVELLA_REAL(avutil, av_get_pix_fmt_name);
    return real(format);
}
void av_log_set_level(int level) { ORVELLA_REAL(avutil, av_log_set_level); real(level); }
// Only the registration passes through here. FFmpeg keeps the callback's address and then calls it
// directly, from whichever of its threads has a message.
void av_log_set_callback(void (*callback)(void*, int, const char*, va_list))
{
    ORVELLA_REAL(avutil, av_log_set_callback);
    real(callback);
}
// Takes a va_list, which can be handed on to another function; a variadic "..." could not be
// forwarded this way. The log callback calls this from FFmpeg's threads, so its first lookup may
// happen on any of them.
int av_log_format_line2(void* ptr, int level, const char* fmt, va_list vl, char* line, int line_size, int* print_prefix)
{
    ORVELLA_REAL(avutil, av_log_format_line2);
    return real(ptr, level, fmt, vl, line, line_size, print_prefix);
}
char* av_strdup(const char* s) { ORVELLA_REAL(avutil, av_strdup); return real(s); }
int av_strerror(int code, char* buffer, size_t size) { ORVELLA_REAL(avutil, av_strerror); return real(code, buffer, size); }

// The avcodec functions start here. Packets belong to this library although frames belong to
// avutil: the library named in the macro has to be the one that exports the function, or the
// lookup finds nothing.
AVPacket* av_packet_alloc(void) { ORVELLA_REAL(avcodec, av_packet_alloc); return real(); }
void av_packet_free(AVPacket** packet) { ORVELLA_REAL(avcodec, av_packet_free); real(packet); }
void av_packet_unref(AVPacket* packet) { ORVELLA_REAL(avcodec, av_packet_unref); real(packet); }
AVCodecContext* avcodec_alloc_context3(const AVCodec* codec)
{
    ORVELLA_REAL(avcodec, avcodec_alloc_context3);
    return real(codec);
}
const AVCodec* avcodec_find_decoder(enum AVCodecID id) { ORVELLA_REAL(avcodec, avcodec_find_decoder); return real(id); }
void avcodec_flush_buffers(AVCodecContext* context) { ORVELLA_REAL(avcodec, avcodec_flush_buffers); real(context); }
void avcodec_free_context(AVCodecContext** context) { ORVELLA_REAL(avcodec, avcodec_free_context); real(context); }
const char* avcodec_get_name(enum AVCodecID id) { ORVELLA_REAL(avcodec, avcodec_get_name); return real(id); }
int avcodec_open2(AVCodecContext* context, const AVCodec* codec, AVDictionary** options)
{
    ORVELLA_REAL(avcodec, avcodec_open2);
    return real(context, codec, options);
}
int avcodec_parameters_to_context(AVCodecContext* codec, const AVCodecParameters* parameters)
{
    ORVELLA_REAL(avcodec, avcodec_parameters_to_context);
    return real(codec, parameters);
}
// The result is not interpreted: AVERROR(EAGAIN), which asks for more packets, and AVERROR_EOF
// reach the decoding loop as FFmpeg returned them.
int avcodec_receive_frame(AVCodecContext* context, AVFrame* frame)
{
    ORVELLA_REAL(avcodec, avcodec_receive_frame);
    return real(context, frame);
}
int avcodec_send_packet(AVCodecContext* context, const AVPacket* packet)
{
    ORVELLA_REAL(avcodec, avcodec_send_packet);
    return real(context, packet);
}

// The avformat functions start here.
int av_read_frame(AVFormatContext* s, AVPacket* packet) { ORVELLA_REAL(avformat, av_read_frame); return real(s, packet); }
int av_seek_frame(AVFormatContext* s, int stream, int64_t timestamp, int flags)
{
    ORVELLA_REAL(avformat, av_seek_frame);
    return real(s, stream, timestamp, flags);
}
// The returned bytes remain the stream's property, so the caller reads them while the stream lives
// and does not free them.
uint8_t* av_stream_get_side_data(const AVStream* stream, enum AVPacketSideDataType type, size_t* size)
{
    ORVELLA_REAL(avformat, av_stream_get_side_data);
    return real(stream, type, size);
}
AVFormatContext* avformat_alloc_context(void) { ORVELLA_REAL(avformat, avformat_alloc_context); return real(); }
void avformat_close_input(AVFormatContext** s) { ORVELLA_REAL(avformat, avformat_close_input); real(s); }
int avformat_find_stream_info(AVFormatContext* context, AVDictionary** options)
{
    ORVELLA_REAL(avformat, avformat_find_stream_info);
    return real(context, options);
}
// ps and options are both passed by address because FFmpeg writes to them: on failure it frees a
// context the caller supplied and sets the pointer to null.
int avformat_open_input(AVFormatContext** ps, const char* url, const AVInputFormat* format, AVDictionary** options)
{
    ORVELLA_REAL(avformat, avformat_open_input);
    return real(ps, url, format, options);
}

// The swscale functions start here.
void sws_freeContext(struct SwsContext* context) { ORVELLA_REAL(swscale, sws_freeContext); real(context); }
const int* sws_getCoefficients(int colorspace) { ORVELLA_REAL(swscale, sws_getCoefficients); return real(colorspace); }
// FFmpeg may return the context it was given or free it and return a new one, so the caller has to
// replace its pointer with the result.
struct SwsContext* sws_getCachedContext(struct SwsContext* context, int srcW, int srcH, enum AVPixelFormat srcFormat,
                                        int dstW, int dstH, enum AVPixelFormat dstFormat, int flags,
                                        SwsFilter* srcFilter, SwsFilter* dstFilter, const double* param)
{
    ORVELLA_REAL(swscale, sws_getCachedContext);
    return real(context, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param);
}
int sws_setColorspaceDetails(struct SwsContext* c, const int inv_table[4], int srcRange, const int table[4],
                             int dstRange, int brightness, int contrast, int saturation)
{
    ORVELLA_REAL(swscale, sws_setColorspaceDetails);
    return real(c, inv_table, srcRange, table, dstRange, brightness, contrast, saturation);
}
int sws_scale(struct SwsContext* c, const uint8_t* const srcSlice[], const int srcStride[], int srcSliceY,
              int srcSliceH, uint8_t* const dst[], const int dstStride[])
{
    ORVELLA_REAL(swscale, sws_scale);
    return real(c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride);
}

} // extern "C"

#undef ORVELLA_REAL
