#pragma once

#include "DisplayEngine/Core/Spring.h"
#include "Platform/MonotonicClock.h"

namespace engine {

// A value that springs from where it stands to a new target, read off the monotonic clock at
// every frame, so a retarget half-way carries on from what is on screen.
class SpringValue {
public:
    // Reads `clock`, which outlives it.
    SpringValue(Spring spring, double value, const platform::MonotonicClock& clock)
        : m_spring(spring), m_from(value), m_to(value), m_clock(clock)
    {
    }

    double target() const { return m_to; }
    double value() const
    {
        const double elapsed = std::chrono::duration_cast<platform::Seconds>(now() - m_start).count();
        return m_from + (m_to - m_from) * m_spring.valueAt(elapsed);
    }
    // When the value has come to rest at its target.
    platform::MonotonicTime end() const
    {
        return m_start + platform::toDuration(platform::Seconds(m_spring.settlingSeconds()));
    }
    void animateTo(double target)
    {
        m_from = value();
        m_to = target;
        m_start = now();
    }
    // Jumps, as the spring being let go from `from` now.
    void restart(double from, double target)
    {
        m_from = from;
        m_to = target;
        m_start = now();
    }

private:
    platform::MonotonicTime now() const { return m_clock.now(); }

    Spring m_spring;
    double m_from;
    double m_to;
    const platform::MonotonicClock& m_clock;
    platform::MonotonicTime m_start{};
};

} // namespace engine
