#pragma once

#include "DisplayEngine/MediaViews/AnimationTimeline.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace engine {

struct DecodedAnimation {
    std::vector<QImage> frames;                      // in file order, all the same size
    std::vector<FrameDelayProperties> delayProperties; // one per frame
    QSize imageSize;                                 // the first frame's size as stored in the file
};

// The largest pixel size wanted for a picture stored at the given size.
using FrameSizing = std::function<QSize(QSize storedSize)>;

// Decodes every frame of a GIF or WebP (or a still image, as one frame), each shrunk to fit
// within the size the sizing asks for (never enlarged), and all together within maximumBytes:
// when the frames would exceed it they are shrunk further. Frames that fail to decode are left out
// with their delays. Nothing when the file cannot be opened or no frame decodes.
// Runs on any thread.
std::optional<DecodedAnimation> decodeAnimationFrames(const std::filesystem::path& file, const FrameSizing& sizing,
                                                      std::int64_t maximumBytes = 192LL * 1024 * 1024);

} // namespace engine
