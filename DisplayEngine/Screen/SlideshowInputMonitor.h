#pragma once

#include "Platform/MonotonicClock.h"

#include <optional>

namespace engine {

// When the pointer last really moved over any slideshow view of the process. Collage tiles ask
// it to tell a hand on the mouse from a column scrolling under a pointer that stands still.
// Slideshow views write it only outside kiosk mode, each at the time of the scheduler it runs on.
// Main thread only.
class SlideshowInputMonitor {
public:
    void noteGenuineMouseMove(platform::MonotonicTime now);
    // True when the last genuine movement is strictly less than `seconds` before `now`; false
    // before any movement and for a NaN.
    bool hadGenuineMouseMove(double seconds, platform::MonotonicTime now) const;
    void reset() { m_lastGenuineMouseMove.reset(); }

    // Nothing until the first movement (the distant past).
    std::optional<platform::MonotonicTime> lastGenuineMouseMove() const { return m_lastGenuineMouseMove; }

private:
    std::optional<platform::MonotonicTime> m_lastGenuineMouseMove;
};

} // namespace engine
