#include "DisplayEngine/Screen/SlideshowInputMonitor.h"

#include "Platform/Scheduler.h"

#include <cmath>

namespace engine {

void SlideshowInputMonitor::noteGenuineMouseMove() { m_lastGenuineMouseMove = platform::Scheduler::monotonicNow(); }

bool SlideshowInputMonitor::hadGenuineMouseMove(double seconds) const
{
    if (!m_lastGenuineMouseMove || std::isnan(seconds))
        return false;
    return platform::Seconds(platform::Scheduler::monotonicNow() - *m_lastGenuineMouseMove).count() < seconds;
}

} // namespace engine
