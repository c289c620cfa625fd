#pragma once

#include "Platform/Imaging/MediaResult.h"

#include <QSize>

#include <filesystem>
#include <vector>

namespace platform {

struct AnimationInfo {
    QSize size;
    int frameCount = 0;
    std::vector<int> frameDelaysMilliseconds;  // as stored; one per frame
    int loopCount = -1;                         // -1 loops forever, as Qt reports it
};

// Frame count and per-frame delays of a GIF or WebP (a still image has one frame). Frames
// are read one at a time and dropped, so memory stays at one frame; at most maxFrames are read.
MediaResult<AnimationInfo> readAnimation(const std::filesystem::path& file, int maxFrames = 10000);

} // namespace platform
