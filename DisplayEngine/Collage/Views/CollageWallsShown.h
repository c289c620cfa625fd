#pragma once

#include <set>

namespace engine {

class CollageWallView;

// The wall views of a process, so that one can make ahead what its next change draws while no
// other is in the middle of a change: the one painting thread draws every wall's frames. Made
// once by the program's start-up (tests and benchmarks make their own) and kept while any view
// it holds lives. Main thread only.
class CollageWallsShown {
public:
    void add(const CollageWallView& view) { m_views.insert(&view); }
    void remove(const CollageWallView& view) { m_views.erase(&view); }
    // Whether a wall other than `view` has a change on screen.
    bool othersChange(const CollageWallView& view) const;

private:
    std::set<const CollageWallView*> m_views;
};

} // namespace engine
