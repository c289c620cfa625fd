#pragma once

#include "Player/HoldingPicture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

// The middle of the holding screen for one monitor's size, as the player left it in the run
// folder, and where on the monitor it goes.
struct Picture {
    player::HoldingPicture::Header header;
    std::vector<std::uint32_t> pixels;
};

// The picture for a monitor's size. A monitor plugged in or changed after the player left its
// pictures has none of its own: the holding screen's middle is alike at every size, so the
// nearest picture whose middle fits is shown at the same place from the monitor's centre.
bool choosePicture(const std::string& folder, std::uint32_t width, std::uint32_t height, Picture& picture);

} // namespace standin
