#pragma once

#include "Platform/Scheduler.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

// The heartbeats of the walls a process shows at once. Walls that come on screen together would
// beat together, and their changes, one a screen, would fall in the same frames, which the one
// painting thread draws one after another. Each heartbeat that starts keeps `spacing` from those
// already running: its first beat comes that much later, every later one its interval after the
// last, so only a wall's first change moves, and by a fraction of a frame. Main thread only.
// The program's start-up makes one for all its walls.
class CollageHeartbeats {
public:
    // Calls `beat` every `interval` seconds on `scheduler` until the handle is cancelled or
    // destroyed. Only heartbeats of the same scheduler and interval keep apart.
    std::unique_ptr<platform::Timer> start(platform::Scheduler& scheduler, double interval, double spacing,
                                           std::function<void()> beat);
    // The least delay, from now, that keeps a heartbeat starting now `spacing` from every running
    // one; none where no such delay is left within an interval (too many walls for the spacing).
    double delayFor(const platform::Scheduler& scheduler, double interval, double spacing) const;

private:
    class Heartbeat;
    struct Running {
        std::uint64_t id = 0;
        const platform::Scheduler* scheduler = nullptr;
        platform::MonotonicTime origin; // when it started beating, less whole intervals
        double interval = 0;
    };
    void forget(std::uint64_t id);

    std::vector<Running> m_running;
    std::uint64_t m_nextId = 1;
};

} // namespace engine
