/*
 * Names codecs by 32-bit four-character codes and turns such a code back into text. For video the
 * container's own tag wins in ISO files, then the codec id decides, and the container's tag is the
 * last resort. For audio the codec id alone decides. The functions are stateless.
 */
#include "Platform/Video/VideoCodecTags.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace platform {

std::string fourCharCodeText(std::uint32_t code)
{
    // The result has four characters even when some are zero bytes; 0x61766331 gives "avc1".
    return {char(code >> 24), char(code >> 16 & 0xff), char(code >> 8 & 0xff), char(code & 0xff)};
}

std::uint32_t videoCodecTag(int codecId, int profile, std::uint32_t containerTag, bool isoContainer)
{
    // FFmpeg keeps tags with the first character in the lowest byte.
    const std::uint32_t tag = (containerTag & 0xff) << 24 | (containerTag >> 8 & 0xff) << 16 |
                              (containerTag >> 16 & 0xff) << 8 | containerTag >> 24;
    // FFmpeg's 0x31637661 has become 0x61766331 here, which equals fourCharCode("avc1").
    if (isoContainer && containerTag != 0)
        return tag;
    switch (AVCodecID(codecId)) {
    case AV_CODEC_ID_H264: return fourCharCode("avc1");
    case AV_CODEC_ID_HEVC: return fourCharCode("hvc1");
    case AV_CODEC_ID_MPEG4: return fourCharCode("mp4v");
    case AV_CODEC_ID_AV1: return fourCharCode("av01");
    case AV_CODEC_ID_VP9: return fourCharCode("vp09");
    case AV_CODEC_ID_VP8: return fourCharCode("vp08");
    case AV_CODEC_ID_PRORES:
        switch (profile) {
        case FF_PROFILE_PRORES_PROXY: return fourCharCode("apco");
        case FF_PROFILE_PRORES_LT: return fourCharCode("apcs");
        case FF_PROFILE_PRORES_HQ: return fourCharCode("apch");
        case FF_PROFILE_PRORES_4444: return fourCharCode("ap4h");
        case FF_PROFILE_PRORES_XQ: return fourCharCode("ap4x");
        // The standard profile and an unknown one both end here.
        default: return fourCharCode("apcn");
        }
    // A codec not listed keeps the tag of its container, whatever the container is.
    default: return containerTag != 0 ? tag : 0;
    }
}

std::uint32_t audioCodecTag(int codecId)
{
    const auto id = AVCodecID(codecId);
    // Both companded formats lie inside the PCM range tested below, so they must be picked out
    // first or they would be reported as "lpcm".
    if (id == AV_CODEC_ID_PCM_MULAW)
        return fourCharCode("ulaw");
    if (id == AV_CODEC_ID_PCM_ALAW)
        return fourCharCode("alaw");
    if (id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT)
        return fourCharCode("lpcm");  // the PCM ids come first among the audio codecs
    switch (id) {
    case AV_CODEC_ID_AAC: return fourCharCode("aac ");
    case AV_CODEC_ID_MP3: return fourCharCode(".mp3");
    case AV_CODEC_ID_AC3: return fourCharCode("ac-3");
    case AV_CODEC_ID_EAC3: return fourCharCode("ec-3");
    case AV_CODEC_ID_OPUS: return fourCharCode("opus");
    case AV_CODEC_ID_ALAC: return fourCharCode("alac");
    case AV_CODEC_ID_FLAC: return fourCharCode("flac");
    default: return 0;
    }
}

} // namespace platform
