#pragma once

#include "Platform/Scheduler.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

// The heartbeats of the walls a process shows at once, and of the slideshow windows' frames.
// Windows that come on screen together would beat together, and their changes, one a screen,
// would fall in the same frames, which the one painting thread draws one after another. The
// heartbeats of one interval take places `spacing` apart on the grid of the first one running,
// each a free one where there is one (three a third of a frame apart, two, or one alone), or
// the least taken; each beats on its place from then on, however late a beat comes. Main thread
// only. The program's start-up makes one for all its walls and windows.
class CollageHeartbeats {
public:
    // Whether a heartbeat's first beat comes an interval after its place (a wall counts its
    // beats as its clock), or at its place, the first being an interval away only where its
    // place is now (a window's frames, whose first was drawn as its motion started).
    enum class FirstBeat { anIntervalOn, atItsPlace };

    // Calls `beat` every `interval` seconds on `scheduler` until the handle is cancelled or
    // destroyed. Only heartbeats of the same scheduler and interval keep apart.
    std::unique_ptr<platform::Timer> start(platform::Scheduler& scheduler, double interval, double spacing,
                                           std::function<void()> beat, FirstBeat first = FirstBeat::anIntervalOn);
    // How long from now the place of a heartbeat starting now comes, within an interval.
    double delayFor(const platform::Scheduler& scheduler, double interval, double spacing) const;

private:
    class Heartbeat;
    struct Running {
        std::uint64_t id = 0;
        const platform::Scheduler* scheduler = nullptr;
        platform::MonotonicTime origin; // its place: when it beats, less whole intervals
        double interval = 0;
    };
    void forget(std::uint64_t id);

    std::vector<Running> m_running;
    std::uint64_t m_nextId = 1;
};

} // namespace engine
