/*
 * Holds the process's replaceable clock and moves the fake one, which these methods never turn
 * back.
 */
#include "Platform/MonotonicClock.h"

#include <algorithm>

namespace platform {

namespace {
std::shared_ptr<MonotonicClock>& currentMonotonicClock()
{
    static std::shared_ptr<MonotonicClock> clock = std::make_shared<SteadyMonotonicClock>();
    return clock;
}
} // namespace

MonotonicClock& MonotonicClock::current() { return *currentMonotonicClock(); }

void MonotonicClock::setCurrent(std::shared_ptr<MonotonicClock> clock)
{
    // Null installs a fresh steady clock, so current() still has one to dereference.
    currentMonotonicClock() = clock ? std::move(clock) : std::make_shared<SteadyMonotonicClock>();
}

// A step of -2 s counts as 0.
void FakeMonotonicClock::advance(Seconds by) { m_now += toDuration(Seconds(std::max(0.0, by.count()))); }

void FakeMonotonicClock::moveTo(MonotonicTime time) { m_now = std::max(m_now, time); }

} // namespace platform
