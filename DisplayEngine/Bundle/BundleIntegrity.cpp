/*
 * Compares what a manifest promised with what could be opened; until setPlayableItemCount runs,
 * the playable count is 0 and every item counts as missing.
 */
#include "DisplayEngine/Bundle/BundleIntegrity.h"

#include <algorithm>

namespace engine {

std::int64_t BundleIntegrity::missingItemCount() const
{
    // The setters accept any count, so a playable count above the manifest's gives 0 here, not a
    // negative.
    return std::max<std::int64_t>(0, m_manifestItemCount - m_playableItemCount);
}

std::int64_t BundleIntegrity::missingOriginalCount() const
{
    return std::max<std::int64_t>(0, m_expectedOriginalCount - m_resolvedOriginalCount);
}

std::optional<std::string> BundleIntegrity::summary() const
{
    if (isComplete())
        return std::nullopt;
    return std::to_string(missingItemCount()) + " of " + std::to_string(m_manifestItemCount) +
        " items could not be read and will be skipped.";
}

void BundleIntegrity::recordMissing(BundleMissingItem item)
{
    if (m_playableItemCount > 0)
        --m_playableItemCount;
    m_missingItems.push_back(std::move(item));
}

} // namespace engine
