#pragma once

#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace engine {

// The wall views of a process, so that one can make ahead what its next change draws while no
// other is in the middle of a change: the one painting thread draws every wall's frames. Made
// once by the program's start-up (tests and benchmarks make their own) and kept while any view
// it holds lives. Main thread only.
//
// Walls whose frames come at the same pace take them from one clock, the smallest wall first.
// Under X each window's painting waits for the server to have copied every frame sent before it,
// so walls with clocks of their own drew in whatever order their ticks and changes fell, and a
// small monitor's frame that followed a 4K one's copy in one tick and came first in the next
// was late by that whole copy.
class CollageWallsShown {
public:
    // A wall as the set sees it, so the set needs nothing of the view that holds it.
    class Wall {
    public:
        // Whether a change of this wall is on screen.
        virtual bool changing() const = 0;
        // The shared clock's tick: the wall draws its next frame.
        virtual void frameDue() = 0;
        // The pixels a whole frame of the wall covers.
        virtual double framePixels() const = 0;

    protected:
        ~Wall() = default;
    };

    CollageWallsShown() = default;
    CollageWallsShown(const CollageWallsShown&) = delete;
    CollageWallsShown& operator=(const CollageWallsShown&) = delete;

    void add(const Wall& wall) { m_walls.insert(&wall); }
    // Also stops the wall's frames.
    void remove(const Wall& wall);
    // Whether a wall other than `wall` has a change on screen.
    bool othersChange(const Wall& wall) const;
    // Gives `wall` a frame every `interval` milliseconds, at the ticks of every wall of that pace;
    // a wall already at that pace keeps its ticks.
    void runFrames(Wall& wall, int interval);
    void stopFrames(const Wall& wall);
    // The pace of `wall`'s frames; none while they are stopped.
    std::optional<int> frameInterval(const Wall& wall) const;

private:
    struct Clock {
        std::unique_ptr<QTimer> timer;
        std::vector<Wall*> walls;
    };
    void tick(int interval);

    std::set<const Wall*> m_walls;
    // By interval; a clock no wall needs stops but stays, since it may be the one ticking.
    std::map<int, Clock> m_clocks;
};

} // namespace engine
