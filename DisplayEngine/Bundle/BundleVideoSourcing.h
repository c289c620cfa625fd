#pragma once

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace engine {

enum class BundlePosterOutcome {
    primaryTimestamp,   // taken at the first time tried (half the duration)
    fallbackTimestamp,  // the first try failed; taken at 0.5 s
    unavailable,        // no poster could be taken
};

struct BundleVideoInspection {
    BundlePosterOutcome outcome = BundlePosterOutcome::unavailable;
    std::optional<QImage> poster;           // absent when the outcome is unavailable
    std::optional<double> durationSeconds;  // only when above 0 and finite
    std::optional<int> width;               // displayed size, rotation applied
    std::optional<int> height;
    std::optional<std::string> videoCodec;  // absent without a video stream
    std::optional<std::string> audioCodec;  // absent without an audio stream
    bool hasAudio = false;
};

// Inspects a video and takes its poster frame. Never fails: problems show as absent fields
// or the unavailable outcome.
// The writer calls it from several threads at once, each time for a different video.
class BundleVideoSourcing {
public:
    virtual ~BundleVideoSourcing() = default;
    virtual BundleVideoInspection inspect(const std::filesystem::path& file) = 0;
};

// The writer's default video source, over FFmpeg (Platform/Video). Posters are decoded no
// larger than the bundle's full tier.
class AVFoundationVideoSource final : public BundleVideoSourcing {
public:
    BundleVideoInspection inspect(const std::filesystem::path& file) override;

    static constexpr double fallbackPosterSeconds = 0.5;
    static constexpr int posterTimeScale = 600;
};

namespace BundleVideoCodecs {
// The names written to the manifest for a four-character code; "unknown" for any other.
std::string videoCodecName(std::uint32_t code);
std::string audioCodecName(std::uint32_t code);
} // namespace BundleVideoCodecs

namespace BundleContainers {
// From the extension in lower case: none gives "unknown", "qt" "mov", "3gpp" "3gp", any
// other is returned as it is.
std::string container(const std::filesystem::path& file);
} // namespace BundleContainers

} // namespace engine
