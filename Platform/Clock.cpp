/*
 * Keeps the process-wide clock in one slot, made on first use, which current() reads and
 * setCurrent() replaces.
 */
#include "Platform/Clock.h"

namespace platform {

namespace {
std::shared_ptr<Clock>& currentWallClock()
{
    static std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}
} // namespace

Clock& Clock::current() { return *currentWallClock(); }

void Clock::setCurrent(std::shared_ptr<Clock> clock)
{
    // Null puts a system clock back. A reference from an earlier current() lasts only while
    // someone still owns the replaced clock.
    currentWallClock() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

} // namespace platform
