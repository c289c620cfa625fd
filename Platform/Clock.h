#pragma once

#include <chrono>
#include <memory>

namespace platform {

using TimePoint = std::chrono::system_clock::time_point;
using Seconds = std::chrono::duration<double>;

inline TimePoint::duration toDuration(Seconds seconds)
{
    return std::chrono::duration_cast<TimePoint::duration>(seconds);
}

// Wall-clock time, injectable so that tests can step it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;

    // The process-wide clock; the system clock unless a test installs another.
    static Clock& current();
    static void setCurrent(std::shared_ptr<Clock> clock);
};

class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::system_clock::now(); }
};

class FakeClock final : public Clock {
public:
    explicit FakeClock(TimePoint start = TimePoint{} + std::chrono::hours(24 * 365 * 56))
        : m_now(start) {}
    TimePoint now() const override { return m_now; }
    void set(TimePoint time) { m_now = time; }
    void advance(Seconds by) { m_now += toDuration(by); }

private:
    TimePoint m_now;
};

} // namespace platform
