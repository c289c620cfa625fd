/*
 * Holds one process-wide query for reduced motion; while none is set, or an empty one is, the
 * answer is false.
 */
#include "DisplayEngine/Playback/ReducedMotion.h"

namespace engine {

namespace {
std::function<bool()>& reducedMotionQuery()
{
    static std::function<bool()> query;
    return query;
}
} // namespace

bool isReducedMotionRequested()
{
    const auto& query = reducedMotionQuery();
    return query && query();
}

void setReducedMotionQuery(std::function<bool()> query) { reducedMotionQuery() = std::move(query); }

} // namespace engine
