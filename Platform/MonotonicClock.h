#pragma once

#include "Platform/Clock.h"

#include <chrono>
#include <memory>

namespace platform {

// A moment on a clock that only moves forward at a steady pace, whatever the system time
// does. Animations, cooldowns and scroll offsets are timed on it, so a change of the system
// time cannot jump a transition; dates that are stored or shown stay on `Clock`.
using MonotonicTime = std::chrono::steady_clock::time_point;

class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    virtual MonotonicTime now() const = 0;

    // The process-wide clock; the steady clock unless a test installs another.
    static MonotonicClock& current();
    static void setCurrent(std::shared_ptr<MonotonicClock> clock);
};

class SteadyMonotonicClock final : public MonotonicClock {
public:
    MonotonicTime now() const override { return std::chrono::steady_clock::now(); }
};

// Moves only when told, and only forward.
class FakeMonotonicClock final : public MonotonicClock {
public:
    MonotonicTime now() const override { return m_now; }
    void advance(Seconds by);
    // A time earlier than now is ignored.
    void moveTo(MonotonicTime time);

private:
    // Far from zero, so that subtracting a few days never reaches the clock's start.
    MonotonicTime m_now = MonotonicTime{} + std::chrono::hours(24 * 1000);
};

} // namespace platform
