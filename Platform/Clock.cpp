#include "Platform/Clock.h"

namespace platform {

namespace {
std::shared_ptr<Clock>& currentClock()
{
    static std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}
} // namespace

Clock& Clock::current() { return *currentClock(); }

void Clock::setCurrent(std::shared_ptr<Clock> clock)
{
    currentClock() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

} // namespace platform
