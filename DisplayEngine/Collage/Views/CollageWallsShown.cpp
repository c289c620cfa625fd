#include "DisplayEngine/Collage/Views/CollageWallsShown.h"

#include <algorithm>

namespace engine {

void CollageWallsShown::remove(const Wall& wall)
{
    stopFrames(wall);
    m_walls.erase(&wall);
}

bool CollageWallsShown::othersChange(const Wall& wall) const
{
    return std::any_of(m_walls.begin(), m_walls.end(),
                       [&wall](const Wall* other) { return other != &wall && other->changing(); });
}

void CollageWallsShown::runFrames(Wall& wall, int interval)
{
    if (frameInterval(wall) == interval)
        return;
    stopFrames(wall);
    Clock& clock = m_clocks[interval];
    if (!clock.timer) {
        clock.timer = std::make_unique<QTimer>();
        clock.timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(clock.timer.get(), &QTimer::timeout, clock.timer.get(), [this, interval] { tick(interval); });
    }
    clock.walls.push_back(&wall);
    // Drift-free while a tick comes within an interval of when it was due: a late frame is
    // followed by one on time, not by a late series.
    if (!clock.timer->isActive())
        clock.timer->start(interval);
}

void CollageWallsShown::stopFrames(const Wall& wall)
{
    for (auto& [interval, clock] : m_clocks) {
        std::erase(clock.walls, &wall);
        if (clock.walls.empty() && clock.timer)
            clock.timer->stop();
    }
}

std::optional<int> CollageWallsShown::frameInterval(const Wall& wall) const
{
    for (const auto& [interval, clock] : m_clocks) {
        if (std::find(clock.walls.begin(), clock.walls.end(), &wall) != clock.walls.end())
            return interval;
    }
    return std::nullopt;
}

void CollageWallsShown::tick(int interval)
{
    // The smallest first: a window's painting waits for the copies of the frames sent before it,
    // and a small frame's copy is short.
    std::vector<Wall*> due = m_clocks[interval].walls;
    std::stable_sort(due.begin(), due.end(),
                     [](const Wall* one, const Wall* other) { return one->framePixels() < other->framePixels(); });
    for (Wall* wall : due) {
        // A wall an earlier one's frame stopped or took away is left out.
        const auto& walls = m_clocks[interval].walls;
        if (std::find(walls.begin(), walls.end(), wall) != walls.end())
            wall->frameDue();
    }
}

} // namespace engine
