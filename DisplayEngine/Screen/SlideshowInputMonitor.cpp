/*
 * Stores one time point, overwritten by each noted movement, and answers whether its age in
 * seconds is below the limit a caller gives.
 */
#include "DisplayEngine/Screen/SlideshowInputMonitor.h"

#include <cmath>

namespace engine {

void SlideshowInputMonitor::noteGenuineMouseMove(platform::MonotonicTime now) { m_lastGenuineMouseMove = now; }

bool SlideshowInputMonitor::hadGenuineMouseMove(double seconds, platform::MonotonicTime now) const
{
    if (!m_lastGenuineMouseMove || std::isnan(seconds))
        return false;
    return platform::Seconds(now - *m_lastGenuineMouseMove).count() < seconds;
}

} // namespace engine
