/*
 * Keeps two lists of windows, one for moving and one for awaiting a first photo, and emits
 * settled() when a removal leaves both empty.
 */
#include "DisplayEngine/Screen/LookAheadSchedule.h"

#include <algorithm>

namespace engine {

namespace {
// Whether `window` was put in or taken out of `windows`, as `in` says.
bool noteWindow(std::vector<const QObject*>& windows, const QObject* window, bool in)
{
    const auto found = std::find(windows.begin(), windows.end(), window);
    // Already as asked: a repeated call changes nothing, so no window is listed twice and erase()
    // never gets end().
    if (in == (found != windows.end()))
        return false;
    if (in)
        windows.push_back(window);
    else
        windows.erase(found);
    return true;
}
} // namespace

void LookAheadSchedule::setMoving(const QObject* window, bool moving)
{
    // noteWindow() runs first because the emptiness tests must see the updated list; a repeated
    // false emits nothing.
    if (noteWindow(m_moving, window, moving) && !moving && m_moving.empty() && m_awaitingFirstPhoto.empty())
        emit settled();
}

void LookAheadSchedule::setAwaitingFirstPhoto(const QObject* window, bool awaiting)
{
    if (noteWindow(m_awaitingFirstPhoto, window, awaiting) && !awaiting && m_moving.empty() && m_awaitingFirstPhoto.empty())
        emit settled();
}

} // namespace engine
