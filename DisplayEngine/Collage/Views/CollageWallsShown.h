#pragma once

#include <set>

namespace engine {

// The wall views of a process, so that one can make ahead what its next change draws while no
// other is in the middle of a change: the one painting thread draws every wall's frames. Made
// once by the program's start-up (tests and benchmarks make their own) and kept while any view
// it holds lives. Main thread only.
class CollageWallsShown {
public:
    // A wall as the set sees it, so the set needs nothing of the view that holds it.
    class Wall {
    public:
        // Whether a change of this wall is on screen.
        virtual bool changing() const = 0;

    protected:
        ~Wall() = default;
    };

    void add(const Wall& wall) { m_walls.insert(&wall); }
    void remove(const Wall& wall) { m_walls.erase(&wall); }
    // Whether a wall other than `wall` has a change on screen.
    bool othersChange(const Wall& wall) const;

private:
    std::set<const Wall*> m_walls;
};

} // namespace engine
