/*
 * Walks the segments of a JPEG or the chunks of a PNG, seeking over payloads of known length and
 * decoding no pixels. imageDataComplete() picks the walk from the first bytes and hands over one
 * filebuf, whose read position is the state the helpers share. Reaching the end marker gives true;
 * running out of file on the way gives false.
 */
#include "Platform/Imaging/ImageDataCompleteness.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <string>

namespace platform {
namespace {

constexpr int endOfFile = std::char_traits<char>::eof();

// Gives 0 to 255, or -1 at the end, so a 0xFF data byte is never taken for the end.
int readByte(std::filebuf& buffer)
{
    const int value = buffer.sbumpc();
    return value == endOfFile ? -1 : (value & 0xff);
}

// Skips count bytes; false when the file ends first.
bool skipBytes(std::filebuf& buffer, std::streamoff count)
{
    // Measured against the end first, because a file seek past the end can succeed and would hide
    // the truncation.
    const std::streampos here = buffer.pubseekoff(0, std::ios::cur);
    const std::streampos end = buffer.pubseekoff(0, std::ios::end);
    if (here == std::streampos(-1) || end - here < count)
        return false;
    buffer.pubseekpos(here + count);
    return true;
}

bool jpegComplete(std::filebuf& buffer)
{
    // Holds a marker that the scan loop below has already consumed, for the next round; -1 means
    // one must be read.
    int marker = -1;
    for (;;) {
        if (marker < 0) {
            int byte = readByte(buffer);
            if (byte != 0xff)
                return false;
            while (byte == 0xff)
                byte = readByte(buffer);
            if (byte < 0)
                return false;
            marker = byte;
        }
        const int current = marker;
        marker = -1;
        if (current == 0xd9)
            return true;
        // These markers stand alone, with no length after them.
        if (current == 0xd8 || current == 0x01 || (current >= 0xd0 && current <= 0xd7))
            continue;
        const int high = readByte(buffer);
        const int low = readByte(buffer);
        // The length counts its own two bytes: 00 10 is 16, leaving 14 to skip. Skipping whole
        // segments also passes over the end marker of an embedded thumbnail.
        if (high < 0 || low < 0 || (high << 8 | low) < 2 || !skipBytes(buffer, (high << 8 | low) - 2))
            return false;
        if (current != 0xda)
            continue;
        // Entropy-coded data: only 0xFF followed by a real marker ends it.
        while (marker < 0) {
            int byte = readByte(buffer);
            if (byte < 0)
                return false;
            if (byte != 0xff)
                continue;
            while (byte == 0xff)
                byte = readByte(buffer);
            if (byte < 0)
                return false;
            // FF 00 is a stuffed data byte and D0 to D7 are restart markers, so the scan goes on.
            if (byte != 0x00 && !(byte >= 0xd0 && byte <= 0xd7))
                marker = byte;
        }
    }
}

bool pngComplete(std::filebuf& buffer)
{
    if (!skipBytes(buffer, 8))
        return false;
    for (;;) {
        std::array<int, 8> head{};
        for (int& byte : head) {
            byte = readByte(buffer);
            if (byte < 0)
                return false;
        }
        const std::uint32_t length = std::uint32_t(head[0]) << 24 | std::uint32_t(head[1]) << 16 |
                                     std::uint32_t(head[2]) << 8 | std::uint32_t(head[3]);
        if (head[4] == 'I' && head[5] == 'E' && head[6] == 'N' && head[7] == 'D')
            return true;
        // The 4 is the chunk's CRC: a 13-byte IHDR skips 17. Widening first keeps a huge length
        // from wrapping.
        if (!skipBytes(buffer, std::streamoff(length) + 4))
            return false;
    }
}

} // namespace

bool imageDataComplete(const std::filesystem::path& file)
{
    std::filebuf buffer;
    if (!buffer.open(file, std::ios::in | std::ios::binary))
        return false;
    std::array<int, 4> signature{};
    for (int& byte : signature)
        byte = readByte(buffer);
    // Both walks expect to start at the signature.
    buffer.pubseekpos(0);
    if (signature[0] == 0xff && signature[1] == 0xd8)
        return jpegComplete(buffer);
    if (signature[0] == 0x89 && signature[1] == 'P' && signature[2] == 'N' && signature[3] == 'G')
        return pngComplete(buffer);
    return true;
}

} // namespace platform
