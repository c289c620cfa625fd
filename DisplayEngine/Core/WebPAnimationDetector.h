#pragma once

#include <filesystem>

namespace engine {

// Tells an animated WebP from a still one by its first bytes, without decoding it.
class WebPAnimationDetector {
public:
    WebPAnimationDetector() = delete;
    // Reads at most the first 4096 bytes: a RIFF/WEBP header and an "ANMF" frame chunk
    // anywhere in them. Every failure answers false.
    static bool isAnimatedWebP(const std::filesystem::path& file);
};

} // namespace engine
