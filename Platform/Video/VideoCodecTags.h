#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A four-character code as a number, first character in the most significant byte.
constexpr std::uint32_t fourCharCode(std::string_view text)
{
    std::uint32_t code = 0;
    for (std::size_t index = 0; index < 4; ++index)
        code = code << 8 | (index < text.size() ? std::uint8_t(text[index]) : std::uint8_t(' '));
    return code;
}

std::string fourCharCodeText(std::uint32_t code);

// The code of a video stream: the ISO sample entry a MOV/MP4 file names (so "hev1" and
// "hvc1" stay apart), else one derived from FFmpeg's codec id, so that Matroska, AVI and the
// other containers name their codecs too; 0 when neither is known.
std::uint32_t videoCodecTag(int codecId, int profile, std::uint32_t containerTag, bool isoContainer);

// The code of an audio stream, always derived from the codec id ("aac ", ".mp3", "ac-3",
// "lpcm", "opus", ...), because MP4 files call AAC and MP3 alike "mp4a"; 0 when unknown.
std::uint32_t audioCodecTag(int codecId);

} // namespace platform
