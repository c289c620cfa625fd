/*
 * Cleans up the delays stored with an animation's frames, then answers which frame shows at a
 * given time and how long it stays. Both lookups wrap the elapsed time by the total and walk the
 * delays, subtracting each one passed. The total is summed once, at construction.
 */
#include "DisplayEngine/MediaViews/AnimationTimeline.h"

#include <cmath>
#include <numeric>

namespace engine {

namespace {

constexpr double minimumDelay = 0.01;
constexpr double fallbackDelay = 0.1;

double usable(double delay)
{
    return delay > minimumDelay ? delay : fallbackDelay;
}

} // namespace

double frameDelay(const FrameDelayProperties& properties)
{
    if (properties.hasWebPProperties && properties.webPDelay)
        return usable(*properties.webPDelay);
    if (properties.hasGIFProperties) {
        // A too short unclamped delay falls through to gifDelay: 0.005 with a gifDelay of 0.05
        // gives 0.05.
        if (properties.gifUnclampedDelay && *properties.gifUnclampedDelay > minimumDelay)
            return *properties.gifUnclampedDelay;
        if (properties.gifDelay)
            return usable(*properties.gifDelay);
    }
    return fallbackDelay;
}

double thumbnailFrameDelay(const FrameDelayProperties& properties)
{
    if (properties.hasWebPProperties && properties.webPDelay)
        return usable(*properties.webPDelay);
    return fallbackDelay;
}

// The sum reads the member, not the moved-from parameter, so m_delays must stay declared before
// m_total.
AnimationTimeline::AnimationTimeline(std::vector<double> delays)
    : m_delays(std::move(delays)), m_total(std::accumulate(m_delays.begin(), m_delays.end(), 0.0))
{
}

std::vector<double> AnimationTimeline::keyTimes() const
{
    std::vector<double> times{0.0};
    if (m_delays.empty() || m_total <= 0)
        return times;
    double cumulative = 0;
    for (std::size_t index = 0; index + 1 < m_delays.size(); ++index) {
        cumulative += m_delays[index];
        times.push_back(cumulative / m_total);
    }
    // Set to exactly 1 rather than summed, so rounding cannot miss the end: delays 0.1 and 0.3
    // give 0, 0.25, 1.
    times.push_back(1.0);
    return times;
}

std::size_t AnimationTimeline::frameIndexAt(double elapsedSeconds) const
{
    // The negated comparison also sends NaN to frame 0.
    if (m_delays.size() < 2 || m_total <= 0 || !(elapsedSeconds > 0))
        return 0;
    double position = std::fmod(elapsedSeconds, m_total);
    for (std::size_t index = 0; index < m_delays.size(); ++index) {
        if (position < m_delays[index])
            return index;
        position -= m_delays[index];
    }
    // Reached when rounding in the subtractions leaves position at or past the last delay.
    return m_delays.size() - 1;
}

double AnimationTimeline::timeUntilNextFrame(double elapsedSeconds) const
{
    if (m_delays.empty() || m_total <= 0)
        return 0;
    double position = elapsedSeconds > 0 ? std::fmod(elapsedSeconds, m_total) : 0.0;
    for (double delay : m_delays) {
        if (position < delay)
            return delay - position;
        position -= delay;
    }
    return m_delays.front();
}

} // namespace engine
