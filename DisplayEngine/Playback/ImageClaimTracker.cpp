/*
 * Keeps one map from photo path to the slideshow holding it. Each method takes the same mutex for
 * its whole body, so a claim's test and its insertion form one indivisible step.
 */
#include "DisplayEngine/Playback/ImageClaimTracker.h"

namespace engine {

bool ImageClaimTracker::claim(const std::filesystem::path& photo, const Owner& owner)
{
    std::lock_guard guard(m_lock);
    // emplace leaves an existing entry untouched and reports false, so a second claim can't change
    // the owner.
    return m_claimedImages.emplace(photo, owner).second;
}

void ImageClaimTracker::release(const std::filesystem::path& photo, const Owner& owner)
{
    std::lock_guard guard(m_lock);
    const auto found = m_claimedImages.find(photo);
    if (found != m_claimedImages.end() && found->second == owner)
        m_claimedImages.erase(found);
}

void ImageClaimTracker::releaseAll(const Owner& owner)
{
    std::lock_guard guard(m_lock);
    std::erase_if(m_claimedImages, [&](const auto& entry) { return entry.second == owner; });
}

std::size_t ImageClaimTracker::claimedCount() const
{
    std::lock_guard guard(m_lock);
    return m_claimedImages.size();
}

bool ImageClaimTracker::isClaimed(const std::filesystem::path& photo) const
{
    std::lock_guard guard(m_lock);
    return m_claimedImages.count(photo) != 0;
}

} // namespace engine
