#pragma once

#include "Platform/Imaging/MediaResult.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace platform {

struct VideoInfo {
    std::string containerName;              // FFmpeg's demuxer name, e.g. "mov,mp4,m4a,3gp,3g2,mj2"
    std::optional<double> durationSeconds; // present only when above 0 and finite
    bool hasVideo = false;
    QSize naturalSize;                      // stored size with the pixel aspect applied
    QSize displayedSize;                    // natural size turned by the rotation
    int rotation = 0;                       // clockwise degrees to show it upright: 0, 90, 180 or 270
    std::uint32_t videoCodecTag = 0;        // four-character code (see VideoCodecTags.h); 0 when unknown
    std::string videoCodecName;             // FFmpeg's name, e.g. "h264"
    bool hasAudio = false;
    std::uint32_t audioCodecTag = 0;
    std::string audioCodecName;
};

struct VideoFrame {
    QImage image;        // upright, Format_RGB32
    double seconds = 0;  // presentation time from the start of the stream
};

// How a decoder treats damaged data.
enum class DecodeTolerance {
    strict,   // a damaged frame is skipped; a decoding error ends the attempt
    lenient,  // damaged frames are shown and errors are stepped over
};

// Sequential and seeking decoder of one local video file's first video stream. Only
// local files are opened (the "file" protocol; no playlist, concat or other demuxer that
// opens further files). Muted: no audio decoder is ever opened. One thread at a time.
class VideoDecoder {
public:
    static MediaResult<std::unique_ptr<VideoDecoder>> open(const std::filesystem::path& file,
                                                           DecodeTolerance tolerance = DecodeTolerance::strict);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    const VideoInfo& info() const;

    // Frames are scaled so that their displayed longer side is at most longEdge (0: full size).
    void setOutputLongEdge(int longEdge);

    // The frame showing at the given time: decoding starts at the key frame before it, and the
    // first frame no earlier than (seconds - toleranceSeconds) is taken. An infinite tolerance
    // takes the key frame itself. Past the end, the last frame.
    MediaResult<VideoFrame> frameNear(double seconds,
                                      double toleranceSeconds = std::numeric_limits<double>::infinity());

    // The next frame in presentation order; an empty optional at the end of the stream.
    MediaResult<std::optional<VideoFrame>> nextFrame();

    // Goes back to the start (for loops) or to the key frame before a time.
    bool seek(double seconds);

private:
    struct State;
    explicit VideoDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

// Reads the file's facts: duration, sizes, rotation, codecs, audio presence.
MediaResult<VideoInfo> inspectVideo(const std::filesystem::path& file);

// One upright frame near a time (see VideoDecoder::frameNear).
MediaResult<VideoFrame> videoFrameNear(const std::filesystem::path& file, double seconds, int longEdge = 0,
                                       double toleranceSeconds = std::numeric_limits<double>::infinity());

// The first frame that decodes at all, stepping over damaged data: the last resort for a poster.
MediaResult<VideoFrame> firstDecodableVideoFrame(const std::filesystem::path& file, int longEdge = 0);

} // namespace platform
