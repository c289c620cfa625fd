#pragma once

#include <optional>
#include <vector>

namespace engine {

// The delay properties a decoder found for one frame of an animated file, in seconds.
struct FrameDelayProperties {
    bool hasWebPProperties = false;
    std::optional<double> webPDelay;
    bool hasGIFProperties = false;
    std::optional<double> gifUnclampedDelay;
    std::optional<double> gifDelay;
};

// How long a frame of a full-size animated view stays: a usable WebP delay, else a usable
// GIF delay (the unclamped one first), else 0.1 s. Delays of 0.01 s or less count as absent.
double frameDelay(const FrameDelayProperties& properties);
// Thumbnails read only the WebP delay; every other frame shows for 0.1 s.
double thumbnailFrameDelay(const FrameDelayProperties& properties);

// Discrete frame changes at the delays given, repeated forever.
class AnimationTimeline {
public:
    AnimationTimeline() = default;
    explicit AnimationTimeline(std::vector<double> delays);

    const std::vector<double>& delays() const { return m_delays; }
    double totalDuration() const { return m_total; }
    // 0, the cumulative share of each frame but the last, then 1: one more than the frames.
    std::vector<double> keyTimes() const;
    // The frame on screen after the given time since the animation began.
    std::size_t frameIndexAt(double elapsedSeconds) const;
    // Time from the given moment until the frame changes next.
    double timeUntilNextFrame(double elapsedSeconds) const;

private:
    std::vector<double> m_delays;
    double m_total = 0;
};

} // namespace engine
