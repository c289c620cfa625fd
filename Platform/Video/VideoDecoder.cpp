/*
 * Opens a local video file with FFmpeg, reads its facts and decodes frames into upright RGB
 * images. Opening checks the container, collects the stream facts and builds a State that owns the
 * demuxer, the codec and the reusable packet and frames. From then on a request pulls packets
 * through State::receive until a frame comes out, and State::convert scales, recolours and rotates
 * it. Seeking moves the demuxer and resets the decoder together, since both hold a position. The
 * free functions at the end wrap this for callers that need the facts or a single frame.
 */
#include "Platform/Video/VideoDecoder.h"

#include "Platform/Imaging/ImageDecoder.h"
#include "Platform/Video/VideoCodecTags.h"
#include "Platform/Video/VideoLibraries.h"
#include "Platform/Video/VideoLibraryLog.h"

#include <QTransform>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace platform {
namespace {

// Containers of the engine's video extensions. Anything else is refused after probing and
// before its header is read, so a playlist (HLS, DASH), a concat list or an image sequence
// can never make FFmpeg open further files.
constexpr const char* allowedDemuxers = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,asf,flv,rm,mpegts,mpeg";

std::string averror(int code)
{
    // av_strerror writes a generic text even for a code it does not know, so its result needs no
    // check.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// A time in a message: the point stays a point whatever the user's locale (std::to_string
// would follow it).
std::string secondsText(double seconds)
{
    // The shortest form of a double takes at most 24 characters, so the buffer cannot run out. No
    // terminator is written, hence the string built from the two pointers.
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, seconds).ptr);
}

struct FormatClose {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using FormatContext = std::unique_ptr<AVFormatContext, FormatClose>;

MediaResult<FormatContext> openInput(const std::filesystem::path& file)
{
    const std::string where = "Cannot open video " + file.string() + ": ";
    // Comes before the FFmpeg calls below, so absent libraries end as an ordinary error with their
    // own message.
    if (const auto missing = videoLibrariesMissing())
        return MediaError{where + *missing};
    sendVideoLibraryMessagesToLog();

    std::error_code fileError;
    // The error_code overload does not throw: a missing file, a directory and a failed lookup all
    // give the same message.
    if (!std::filesystem::is_regular_file(file, fileError))
        return MediaError{where + "no readable file"};

    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        return MediaError{where + "out of memory"};
    // The context frees this string with FFmpeg's allocator when it is closed, so it must be a
    // copy made by av_strdup and not the constant itself.
    context->format_whitelist = av_strdup(allowedDemuxers);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The "file:" prefix keeps a name such as "concat:a|b" or "http:x" a plain file name.
    const std::string url = "file:" + std::filesystem::absolute(file).string();
    // On failure this call frees the context and nulls the pointer, so the error path has nothing
    // to close. The context gets its owner only after success.
    int code = avformat_open_input(&context, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (code < 0) {
        // A container outside the whitelist is refused with EINVAL, whose usual text would tell a
        // user little.
        const std::string reason = code == AVERROR(EINVAL) ? "not a video container that is opened here"
                                                           : averror(code);
        return MediaError{where + reason};
    }
    FormatContext opened(context);
    // Some containers, MPEG-TS among them, say little in their header; this reads ahead into the
    // packets to fill in sizes, codecs and durations.
    code = avformat_find_stream_info(context, nullptr);
    if (code < 0)
        return MediaError{where + "reading the streams: " + averror(code)};
    return opened;
}

bool isIsoContainer(const AVFormatContext& context)
{
    // FFmpeg has one demuxer for this family and its name is a comma-separated list,
    // "mov,mp4,m4a,...", so the test looks for a part and not for equality.
    return std::string_view(context.iformat->name).find("mov") != std::string_view::npos;
}

int firstStream(const AVFormatContext& context, AVMediaType type)
{
    for (unsigned index = 0; index < context.nb_streams; ++index) {
        const AVStream* stream = context.streams[index];
        // Cover art in MP4 and Matroska is a picture stream, not the video.
        if (stream->codecpar->codec_type == type && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return int(index);
    }
    return -1;
}

int rotationOf(const AVStream& stream)
{
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // The matrix is nine 32-bit integers, 36 bytes; shorter side data is not read.
    if (!matrix || size < 9 * sizeof(int32_t))
        return 0;
    // The matrix holds the counter-clockwise angle; we turn clockwise.
    const double angle = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    // A matrix that cannot be inverted gives NaN, which must not reach lround.
    if (!std::isfinite(angle))
        return 0;
    // Rounds to the nearest quarter turn and brings it into 0, 90, 180 or 270. A matrix angle of
    // 90 counter-clockwise arrives as -90 and becomes 270; a tilt of 44 degrees becomes 0.
    const int rotation = int(std::lround(angle / 90.0)) * 90 % 360;
    return rotation < 0 ? rotation + 360 : rotation;
}

VideoInfo readInfo(const AVFormatContext& context)
{
    VideoInfo info;
    info.containerName = context.iformat->name;
    double duration = context.duration != AV_NOPTS_VALUE ? double(context.duration) / AV_TIME_BASE : 0;

    if (const int index = firstStream(context, AVMEDIA_TYPE_VIDEO); index >= 0) {
        const AVStream& stream = *context.streams[index];
        const AVCodecParameters& parameters = *stream.codecpar;
        info.hasVideo = true;
        // The container's pixel shape goes before the codec's; a numerator of 0 means it is not
        // known.
        AVRational aspect = stream.sample_aspect_ratio.num > 0 ? stream.sample_aspect_ratio
                                                               : parameters.sample_aspect_ratio;
        int width = parameters.width;
        // Non-square pixels are evened out in the width alone: 720x576 with an aspect of 16:15
        // becomes 768x576. The height stays as coded.
        if (aspect.num > 0 && aspect.den > 0 && aspect.num != aspect.den)
            width = int(std::lround(width * av_q2d(aspect)));
        info.naturalSize = QSize(width, parameters.height);
        info.rotation = rotationOf(stream);
        // An odd number of quarter turns swaps the sides, so 1920x1080 turned by 90 shows as
        // 1080x1920.
        info.displayedSize = info.rotation % 180 ? info.naturalSize.transposed() : info.naturalSize;
        info.videoCodecTag =
            videoCodecTag(parameters.codec_id, parameters.profile, parameters.codec_tag, isIsoContainer(context));
        info.videoCodecName = avcodec_get_name(parameters.codec_id);
        // Used only when the container gives no length of its own; this one counts in the stream's
        // time base.
        if (duration <= 0 && stream.duration != AV_NOPTS_VALUE)
            duration = double(stream.duration) * av_q2d(stream.time_base);
    }
    if (const int index = firstStream(context, AVMEDIA_TYPE_AUDIO); index >= 0) {
        const AVCodecParameters& parameters = *context.streams[index]->codecpar;
        info.hasAudio = true;
        info.audioCodecTag = audioCodecTag(parameters.codec_id);
        info.audioCodecName = avcodec_get_name(parameters.codec_id);
    }
    // An unknown, negative or infinite length leaves the field at its default.
    if (duration > 0 && std::isfinite(duration))
        info.durationSeconds = duration;
    return info;
}

int swsColorspace(const AVFrame& frame)
{
    switch (frame.colorspace) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_BT470BG: return SWS_CS_ITU601;
    // An untagged frame is judged by its height: 720 lines or more are taken as BT.709, fewer as
    // BT.601.
    default: return frame.height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

// Where sws_scale writes a frame. Its vector code stores whole blocks, past the end of a row and
// of the last row, so it gets what FFmpeg gives its own frames: start and rows aligned for the
// widest vectors, the height rounded up and spare bytes after it. A QImage is none of these.
class ScaledPicture {
public:
    // The row length is rounded up to a multiple of 64 bytes: a width of 100 needs 400 and gets
    // 448, while 1920 needs 7680 and is already tight.
    explicit ScaledPicture(QSize size)
        : m_size(size), m_stride((qsizetype(size.width()) * 4 + alignment - 1) / alignment * alignment)
    {
        // 1080 lines become 1088 and one more. aligned_alloc wants a size that is a multiple of
        // the alignment, which holds as the stride and the spare bytes both are. A failed
        // allocation shows as null pixels, which the caller must check.
        const qsizetype rows = (qsizetype(size.height()) + 31) / 32 * 32 + 1;
        m_pixels.reset(static_cast<uint8_t*>(std::aligned_alloc(alignment, std::size_t(m_stride * rows + 4 * alignment))));
    }

    uint8_t* pixels() const { return m_pixels.get(); }
    int stride() const { return int(m_stride); }

    // The picture without the slack: the buffer itself where its rows are already tight (it then
    // lives as long as the image does), else a tight copy.
    // AV_PIX_FMT_RGB32 is 0xAARRGGBB in native order, the layout of Format_RGB32.
    QImage handOver()
    {
        // The temporary image only borrows the buffer, so the copy is what makes the result
        // independent of this object.
        if (m_stride != qsizetype(m_size.width()) * 4)
            return QImage(m_pixels.get(), m_size.width(), m_size.height(), m_stride, QImage::Format_RGB32).copy();
        QImage image(m_pixels.get(), m_size.width(), m_size.height(), m_stride, QImage::Format_RGB32, std::free,
                     m_pixels.get());
        // The image now frees the buffer through its cleanup function. A null image has not taken
        // it, so it stays with the unique_ptr and is freed once.
        if (!image.isNull())
            m_pixels.release();
        return image;
    }

private:
    static constexpr qsizetype alignment = 64;
    struct Free {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    QSize m_size;
    qsizetype m_stride;
    std::unique_ptr<uint8_t, Free> m_pixels;
};

} // namespace

// All that one open video owns. It may be destroyed half built, since the FFmpeg free functions
// used accept null, which lets open() return early at any step. The destructor's body runs before
// the members go, so the codec is freed ahead of the demuxer.
struct VideoDecoder::State {
    std::filesystem::path file;
    DecodeTolerance tolerance = DecodeTolerance::strict;
    FormatContext format;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    // Keeps the latest frame before the wanted time while frameNear decodes on.
    AVFrame* previous = nullptr;
    SwsContext* scaler = nullptr;
    int streamIndex = -1;
    AVRational timeBase{1, 1};
    // In units of timeBase; taken off timestamps and added to seek targets, so that second 0 is
    // the start of the stream.
    int64_t startTime = 0;
    VideoInfo info;
    int longEdge = 0;
    // Set once the decoder has been told that no packet follows; only a seek clears it.
    bool draining = false;

    ~State()
    {
        sws_freeContext(scaler);
        av_frame_free(&previous);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
    }

    std::string where() const { return "Cannot decode video " + file.string() + ": "; }

    double secondsOf(const AVFrame& decoded) const
    {
        const int64_t pts = decoded.best_effort_timestamp != AV_NOPTS_VALUE ? decoded.best_effort_timestamp
                                                                             : decoded.pts;
        // With a time base of 1/90000 and a start of 9000, a timestamp of 99000 is 1.0 s. A frame
        // without any timestamp counts as 0 s.
        return pts == AV_NOPTS_VALUE ? 0.0 : double(pts - startTime) * av_q2d(timeBase);
    }

    bool acceptable(const AVFrame& decoded) const
    {
        // A strict decoder passes over frames flagged as damaged without reporting an error; a
        // lenient one takes them as they are.
        return tolerance == DecodeTolerance::lenient ||
               (!(decoded.flags & AV_FRAME_FLAG_CORRUPT) && decoded.decode_error_flags == 0);
    }

    // Leaves the next decoded frame in `frame`; false at the end of the stream.
    MediaResult<bool> receive()
    {
        // One allowance for this call, shared by decoding, reading and sending. At 0 the first
        // error is returned; at 1000 the bound still ends a file that yields nothing but errors.
        int errorsToStepOver = tolerance == DecodeTolerance::lenient ? 1000 : 0;
        for (;;) {
            int code = avcodec_receive_frame(codec, frame);
            if (code == 0) {
                if (acceptable(*frame))
                    return true;
                av_frame_unref(frame);
                continue;
            }
            if (code == AVERROR_EOF)
                return false;
            // EAGAIN is no error: the decoder has no frame ready and wants another packet, which
            // the rest of the loop supplies.
            if (code != AVERROR(EAGAIN)) {
                if (errorsToStepOver-- > 0)
                    continue;
                return MediaError{where() + averror(code)};
            }
            if (draining)
                return false;
            code = av_read_frame(format.get(), packet);
            if (code < 0) {
                // A read error within the allowance is not retried: it is handled like the end of
                // the file, so the frames already inside the decoder still come out.
                if (code != AVERROR_EOF && errorsToStepOver-- <= 0)
                    return MediaError{where() + "reading: " + averror(code)};
                // The null packet makes the decoder release the frames it holds back for
                // reordering. Without it the last ones would be lost.
                avcodec_send_packet(codec, nullptr);
                draining = true;
                continue;
            }
            if (packet->stream_index == streamIndex) {
                code = avcodec_send_packet(codec, packet);
                // A packet the decoder rejects is skipped while the allowance lasts.
                if (code < 0 && code != AVERROR(EAGAIN) && errorsToStepOver-- <= 0) {
                    av_packet_unref(packet);
                    return MediaError{where() + averror(code)};
                }
            }
            // Packets of other streams are released here too, as av_read_frame hands over a new
            // reference each time.
            av_packet_unref(packet);
        }
    }

    MediaResult<VideoFrame> convert(const AVFrame& decoded)
    {
        // The natural size includes the pixel shape, so scaling to it also corrects the aspect.
        // The frame's own size stands in when the stream gave none.
        const QSize natural = info.naturalSize.isEmpty() ? QSize(decoded.width, decoded.height) : info.naturalSize;
        const bool quarterTurn = info.rotation % 180 != 0;
        const QSize displayed = quarterTurn ? natural.transposed() : natural;
        // The limit applies to the picture as seen, but scaling comes before rotation, so the
        // result is turned back. For 1920x1080 with a quarter turn, a displayed target of 540x960
        // means scaling to 960x540.
        const QSize targetDisplayed = sizeForLongEdge(displayed, longEdge);
        const QSize target = quarterTurn ? targetDisplayed.transposed() : targetDisplayed;
        if (target.isEmpty() || decoded.width <= 0 || decoded.height <= 0)
            return MediaError{where() + "the frame has no size"};

        // The context is reused while sizes and pixel format stay the same and replaced when they
        // change, so a stream may switch resolution midway.
        scaler = sws_getCachedContext(scaler, decoded.width, decoded.height, AVPixelFormat(decoded.format),
                                      target.width(), target.height(), AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr,
                                      nullptr, nullptr);
        if (!scaler) {
            const char* name = av_get_pix_fmt_name(AVPixelFormat(decoded.format));
            return MediaError{where() + "no conversion from pixel format " + (name ? name : "unknown")};
        }
        // Set for each frame, as a reused context would otherwise keep the matrix and range of an
        // earlier one. The output is full range; 0 and the two values of 1 << 16 leave brightness,
        // contrast and saturation unchanged.
        const int* coefficients = sws_getCoefficients(swsColorspace(decoded));
        sws_setColorspaceDetails(scaler, coefficients, decoded.color_range == AVCOL_RANGE_JPEG, coefficients, 1,
                                 0, 1 << 16, 1 << 16);
        ScaledPicture scaled(target);
        if (!scaled.pixels())
            return MediaError{where() + "out of memory for a " + std::to_string(target.width()) + "x" +
                              std::to_string(target.height()) + " frame"};
        // RGB32 is packed, so only the first plane is used.
        uint8_t* planes[4] = {scaled.pixels(), nullptr, nullptr, nullptr};
        const int strides[4] = {scaled.stride(), 0, 0, 0};
        sws_scale(scaler, decoded.data, decoded.linesize, 0, decoded.height, planes, strides);
        QImage image = scaled.handOver();
        if (image.isNull())
            return MediaError{where() + "out of memory for a " + std::to_string(target.width()) + "x" +
                              std::to_string(target.height()) + " frame"};
        if (info.rotation != 0)
            image = image.transformed(QTransform().rotate(info.rotation));
        return VideoFrame{image, secondsOf(decoded)};
    }
};

VideoDecoder::VideoDecoder(std::unique_ptr<State> state) : m_state(std::move(state)) {}
// Defined here because State is complete only in this file, and the unique_ptr needs that to
// delete it.
VideoDecoder::~VideoDecoder() = default;

// Builds the State step by step; an early return destroys it and releases what it has so far. The
// decoder starts at the beginning of the stream, so nextFrame works without a seek.
MediaResult<std::unique_ptr<VideoDecoder>> VideoDecoder::open(const std::filesystem::path& file,
                                                              DecodeTolerance tolerance)
{
    auto input = openInput(file);
    if (!input)
        return MediaError{input.error()};
    auto state = std::make_unique<State>();
    state->file = file;
    state->tolerance = tolerance;
    state->format = std::move(*input);
    AVFormatContext& format = *state->format;
    state->info = readInfo(format);
    state->streamIndex = firstStream(format, AVMEDIA_TYPE_VIDEO);
    if (state->streamIndex < 0)
        return MediaError{state->where() + "no video stream"};
    for (unsigned index = 0; index < format.nb_streams; ++index) {
        if (int(index) != state->streamIndex)
            format.streams[index]->discard = AVDISCARD_ALL;  // audio is never read, let alone decoded
    }
    const AVStream& stream = *format.streams[state->streamIndex];
    state->timeBase = stream.time_base;
    state->startTime = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;

    const AVCodec* decoder = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!decoder)
        return MediaError{state->where() + "no decoder for " + avcodec_get_name(stream.codecpar->codec_id)};
    state->codec = avcodec_alloc_context3(decoder);
    state->packet = av_packet_alloc();
    state->frame = av_frame_alloc();
    state->previous = av_frame_alloc();
    if (!state->codec || !state->packet || !state->frame || !state->previous)
        return MediaError{state->where() + "out of memory"};
    // Must precede avcodec_open2: it carries over the size, the format and the codec's setup data
    // from the container.
    int code = avcodec_parameters_to_context(state->codec, stream.codecpar);
    if (code < 0)
        return MediaError{state->where() + averror(code)};
    state->codec->pkt_timebase = stream.time_base;
    // Makes the decoder put out damaged frames at all; acceptable() then lets them through.
    if (tolerance == DecodeTolerance::lenient)
        state->codec->flags |= AV_CODEC_FLAG_OUTPUT_CORRUPT;
    code = avcodec_open2(state->codec, decoder, nullptr);
    if (code < 0)
        return MediaError{state->where() + "opening the decoder: " + averror(code)};
    return std::unique_ptr<VideoDecoder>(new VideoDecoder(std::move(state)));
}

const VideoInfo& VideoDecoder::info() const
{
    return m_state->info;
}

void VideoDecoder::setOutputLongEdge(int longEdge)
{
    // A negative value counts as 0. It takes effect with the next frame converted.
    m_state->longEdge = std::max(0, longEdge);
}

bool VideoDecoder::seek(double seconds)
{
    State& state = *m_state;
    // Rounding infinity or NaN to an integer below would have no defined result.
    if (!std::isfinite(seconds))
        return false;
    // 2.5 s at 1/90000 with a start of 9000 gives 234000. Negative times go to the start of the
    // stream.
    const int64_t target = state.startTime + int64_t(std::llround(std::max(0.0, seconds) / av_q2d(state.timeBase)));
    // Lands on a key frame at or before the target, as decoding can only begin there. The next
    // frames may therefore be earlier than asked, and the caller has to skip them.
    if (av_seek_frame(state.format.get(), state.streamIndex, target, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    // Drops frames buffered from the old position and ends any draining in the decoder. The flag
    // must follow, or receive() would report the end without reading on.
    avcodec_flush_buffers(state.codec);
    state.draining = false;
    return true;
}

// Seeks back to a key frame and decodes forward to the first frame late enough. When the stream
// ends before that, the last frame decoded is the answer, so a time past the end still gives a
// picture.
MediaResult<VideoFrame> VideoDecoder::frameNear(double seconds, double toleranceSeconds)
{
    State& state = *m_state;
    if (std::isnan(seconds))
        return MediaError{state.where() + "the requested time is not a number"};
    if (!seek(seconds))
        return MediaError{state.where() + "cannot seek to " + secondsText(seconds) + " s"};
    // For 10 s with a tolerance of 0.5 the first frame at 9.5 s or later is taken. A negative
    // tolerance counts as 0.
    const double earliest = seconds - std::max(0.0, toleranceSeconds);
    bool havePrevious = false;
    for (;;) {
        auto received = state.receive();
        if (!received)
            return MediaError{received.error()};
        if (!*received)
            break;
        if (state.secondsOf(*state.frame) >= earliest) {
            auto converted = state.convert(*state.frame);
            av_frame_unref(state.frame);
            return converted;
        }
        // av_frame_move_ref does not release what its target holds, so the older frame must go
        // first or it would leak.
        av_frame_unref(state.previous);
        av_frame_move_ref(state.previous, state.frame);
        havePrevious = true;
    }
    if (!havePrevious)
        return MediaError{state.where() + "no frame decodes near " + secondsText(seconds) + " s"};
    auto converted = state.convert(*state.previous);
    av_frame_unref(state.previous);
    return converted;
}

MediaResult<std::optional<VideoFrame>> VideoDecoder::nextFrame()
{
    State& state = *m_state;
    auto received = state.receive();
    if (!received)
        return MediaError{received.error()};
    // The end of the stream is an empty optional, which keeps it apart from an error.
    if (!*received)
        return std::optional<VideoFrame>();
    auto converted = state.convert(*state.frame);
    // Released before the result is checked, so a failed conversion leaves no frame behind; the
    // image has its own pixels.
    av_frame_unref(state.frame);
    if (!converted)
        return MediaError{converted.error()};
    return std::optional<VideoFrame>(std::move(*converted));
}

// No decoder is opened, so it also answers for codecs that cannot be decoded here and for files
// without a video stream.
MediaResult<VideoInfo> inspectVideo(const std::filesystem::path& file)
{
    auto input = openInput(file);
    if (!input)
        return MediaError{input.error()};
    return readInfo(**input);
}

MediaResult<VideoFrame> videoFrameNear(const std::filesystem::path& file, double seconds, int longEdge,
                                       double toleranceSeconds)
{
    auto decoder = VideoDecoder::open(file);
    if (!decoder)
        return MediaError{decoder.error()};
    (*decoder)->setOutputLongEdge(longEdge);
    return (*decoder)->frameNear(seconds, toleranceSeconds);
}

MediaResult<VideoFrame> firstDecodableVideoFrame(const std::filesystem::path& file, int longEdge)
{
    // Lenient, so a damaged file still gives a picture, possibly a flawed one, where the strict
    // default would pass over it or fail.
    auto decoder = VideoDecoder::open(file, DecodeTolerance::lenient);
    if (!decoder)
        return MediaError{decoder.error()};
    (*decoder)->setOutputLongEdge(longEdge);
    auto frame = (*decoder)->nextFrame();
    if (!frame)
        return MediaError{frame.error()};
    // For this caller a stream that ends without a frame is a failure, so the empty optional
    // becomes an error.
    if (!frame->has_value())
        return MediaError{"Cannot decode video " + file.string() + ": no frame decodes"};
    return std::move(**frame);
}

} // namespace platform
