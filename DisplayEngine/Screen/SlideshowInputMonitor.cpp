#include "DisplayEngine/Screen/SlideshowInputMonitor.h"

#include "Platform/Scheduler.h"

#include <cmath>

namespace engine {

namespace {
platform::MonotonicTime now() { return platform::Scheduler::current().monotonicClock().now(); }
} // namespace

SlideshowInputMonitor& SlideshowInputMonitor::shared()
{
    static SlideshowInputMonitor monitor;
    return monitor;
}

void SlideshowInputMonitor::noteGenuineMouseMove() { m_lastGenuineMouseMove = now(); }

bool SlideshowInputMonitor::hadGenuineMouseMove(double seconds) const
{
    if (!m_lastGenuineMouseMove || std::isnan(seconds))
        return false;
    return platform::Seconds(now() - *m_lastGenuineMouseMove).count() < seconds;
}

} // namespace engine
