#include "DisplayEngine/Screen/LookAheadSchedule.h"

#include <algorithm>

namespace engine {

void LookAheadSchedule::setMoving(const QObject* window, bool moving)
{
    const auto found = std::find(m_moving.begin(), m_moving.end(), window);
    if (moving == (found != m_moving.end()))
        return;
    if (moving) {
        m_moving.push_back(window);
        return;
    }
    m_moving.erase(found);
    if (m_moving.empty())
        emit settled();
}

} // namespace engine
