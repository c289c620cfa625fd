#include "DisplayEngine/Screen/SlideshowInputMonitor.h"

#include "Platform/Scheduler.h"

#include <cmath>

namespace engine {

SlideshowInputMonitor& SlideshowInputMonitor::shared()
{
    static auto* monitor = new SlideshowInputMonitor; // never destroyed: windows may ask until exit
    return *monitor;
}

void SlideshowInputMonitor::noteGenuineMouseMove() { m_lastGenuineMouseMove = platform::Scheduler::monotonicNow(); }

bool SlideshowInputMonitor::hadGenuineMouseMove(double seconds) const
{
    if (!m_lastGenuineMouseMove || std::isnan(seconds))
        return false;
    return platform::Seconds(platform::Scheduler::monotonicNow() - *m_lastGenuineMouseMove).count() < seconds;
}

} // namespace engine
