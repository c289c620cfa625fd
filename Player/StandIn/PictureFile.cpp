/*
 * Finds and reads the raw pixel file for a monitor's size. An exact match is loaded as it stands;
 * otherwise the folder is searched by file name and header for the nearest size, and that
 * picture's position is recalculated for the monitor. The result may be used only after a true
 * return, since a failed load can leave it partly filled.
 */
#include "Player/StandIn/PictureFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace standin {

namespace {

bool loadPicture(const std::string& folder, std::uint32_t width, std::uint32_t height, Picture& picture)
{
    const auto file = folder + "/" + player::HoldingPicture::fileName(width, height);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool loaded = ::read(fd, &picture.header, sizeof picture.header) == sizeof picture.header;
    const auto& header = picture.header;
    // The block must lie inside its screen. Width and height are checked before they are
    // subtracted, as an unsigned difference would wrap: a block 800 wide on a 1920 screen may
    // start at 1120 at most.
    loaded = loaded && header.magic == player::HoldingPicture::magic && header.screenWidth == width
        && header.screenHeight == height && header.width <= width && header.height <= height
        && header.x <= width - header.width && header.y <= height - header.height;
    if (loaded) {
        picture.pixels.resize(std::size_t{header.width} * header.height);
        const auto bytes = picture.pixels.size() * sizeof(std::uint32_t);
        std::size_t done = 0;
        // read() may return less than asked, so it goes on until all pixels are in; a file that
        // ends early fails.
        while (done < bytes) {
            const auto got = ::read(fd, reinterpret_cast<char*>(picture.pixels.data()) + done, bytes - done);
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        loaded = done == bytes;
    }
    ::close(fd);
    return loaded;
}

} // namespace

bool choosePicture(const std::string& folder, std::uint32_t width, std::uint32_t height, Picture& picture)
{
    if (loadPicture(folder, width, height, picture))
        return true;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return false;
    std::uint32_t bestWidth = 0;
    std::uint32_t bestHeight = 0;
    long bestDistance = -1;
    while (const auto* entry = ::readdir(listing)) {
        unsigned fileWidth = 0;
        unsigned fileHeight = 0;
        char end = 0;
        // The last %c has to catch the final 's', which proves the whole ending matched. Building
        // the name again from the numbers rejects other spellings and trailing text.
        if (std::sscanf(entry->d_name, "holding-%ux%u.pixel%c", &fileWidth, &fileHeight, &end) != 3 || end != 's'
            || player::HoldingPicture::fileName(fileWidth, fileHeight) != entry->d_name)
            continue;
        Picture candidate;
        const int fd = ::open((folder + "/" + entry->d_name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        const bool read = ::read(fd, &candidate.header, sizeof candidate.header) == sizeof candidate.header;
        ::close(fd);
        const auto& header = candidate.header;
        // Only the block has to fit, not the screen it was made for, so a picture from a larger
        // monitor can serve a smaller one.
        if (!read || header.magic != player::HoldingPicture::magic || header.width > width || header.height > height)
            continue;
        // For a 1600x900 monitor, a 1920x1080 picture is 320 + 180 = 500 away. On a tie the first
        // one listed stays.
        const long distance = std::labs(long{fileWidth} - long{width}) + std::labs(long{fileHeight} - long{height});
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            bestWidth = fileWidth;
            bestHeight = fileHeight;
        }
    }
    ::closedir(listing);
    if (bestDistance < 0 || !loadPicture(folder, bestWidth, bestHeight, picture))
        return false;
    // Shifts by half the size difference, which keeps the distance from the centre. A block 200
    // high at 700 of 1080 goes to 700 + (900 - 1080) / 2 = 610 of 900, its middle still 260 below
    // the centre; the clamp keeps it on the monitor.
    const auto place = [](std::uint32_t at, std::uint32_t block, std::uint32_t from, std::uint32_t to) {
        const long moved = long{at} + (long{to} - long{from}) / 2;
        return static_cast<std::uint32_t>(std::clamp(moved, 0L, long{to} - long{block}));
    };
    auto& header = picture.header;
    header.x = place(header.x, header.width, header.screenWidth, width);
    header.y = place(header.y, header.height, header.screenHeight, height);
    header.screenWidth = width;
    header.screenHeight = height;
    return true;
}

} // namespace standin
