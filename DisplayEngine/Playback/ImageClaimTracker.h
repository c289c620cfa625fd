#pragma once

#include <QUuid>

#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>

namespace engine {

// The photos currently on some screen, so that screens avoid showing the same photo at once.
// Shared by the view models of every screen; every access holds the lock for one set
// operation only.
//
// Each claim remembers the slideshow that took it, and a release removes only the
// releasing slideshow's own claim: a screen that shows a photo without holding its claim
// (its claim failed, or it arrived by a jump) must not free the photo that another screen
// still shows.
class ImageClaimTracker {
public:
    using Owner = QUuid;

    // True when the photo was not claimed and now belongs to `owner`; false (nothing
    // changes) when any slideshow, this one included, already holds it.
    bool claim(const std::filesystem::path& photo, const Owner& owner);
    // Removes the claim when `owner` holds it; anything else is ignored.
    void release(const std::filesystem::path& photo, const Owner& owner);
    // Drops every claim `owner` holds: a slideshow that ends or restarts must not keep
    // photos it no longer shows away from the other screens.
    void releaseAll(const Owner& owner);

    std::size_t claimedCount() const;
    bool isClaimed(const std::filesystem::path& photo) const;

private:
    mutable std::mutex m_lock;
    std::map<std::filesystem::path, Owner> m_claimedImages;
};

} // namespace engine
