#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace player {

// The holding screen as pixels, left by the player in its run folder for the stand-in that shows
// it after the stick took the player's code away: the stand-in has no fonts and no image reader,
// only the ground colour and this block to put in the middle of it.
namespace HoldingPicture {

// The holding screen's ground, 0xRRGGBB.
inline constexpr std::uint32_t ground = 0x141210;
inline constexpr std::uint32_t magic = 0x50485654; // "TVHP"

// Followed by width × height pixels, row by row, each 0x00RRGGBB in the machine's order.
struct Header {
    std::uint32_t magic = HoldingPicture::magic;
    std::uint32_t screenWidth = 0;
    std::uint32_t screenHeight = 0;
    // Where the block lies on the screen; the rest of it is the ground.
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The picture for one screen size, in the run folder.
inline std::string fileName(std::uint32_t width, std::uint32_t height)
{
    char name[48];
    std::snprintf(name, sizeof name, "holding-%ux%u.pixels", width, height);
    return name;
}

} // namespace HoldingPicture

} // namespace player
