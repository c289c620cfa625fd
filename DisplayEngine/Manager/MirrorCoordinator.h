#pragma once

#include "DisplayEngine/Collage/CollageMirroring.h"
#include "DisplayEngine/Manager/SlideshowGlobalSettings.h"
#include "DisplayEngine/Manager/SlideshowRegistry.h"
#include "DisplayEngine/Playback/ImageClaimTracker.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace engine {

// Mirror scope: which slideshow leads, and every other one showing the leader's photo. Main
// thread only.
class MirrorCoordinator {
public:
    // `leaderChanged` runs whenever the stored leader changes.
    MirrorCoordinator(const SlideshowRegistry& registry, ImageClaimTracker& claims,
                      const SlideshowGlobalSettings& settings, std::function<void()> leaderChanged)
        : m_registry(registry), m_claims(claims), m_settings(settings), m_leaderChanged(std::move(leaderChanged))
    {
    }

    // The stored leader, as set by the last mirrored command.
    std::optional<QUuid> leaderId() const { return m_leaderId; }
    // The leader now: the stored one while it runs, else the focused slideshow, else the
    // running id whose text sorts first.
    std::optional<QUuid> currentLeaderId() const;
    bool isLeader(const QUuid& id) const;
    // Ignored for an id that is not running.
    void setLeader(const QUuid& id);
    // Every other slideshow holding `photo` jumps to it and takes the leader's pause and zoom.
    void propagate(const std::filesystem::path& photo, const QUuid& leaderId);
    void propagateFrom(SlideshowViewModel& leader);
    // A slideshow that joins a mirrored set takes the leader's photo (the stored leader, else
    // any other), when it holds it.
    void join(SlideshowViewModel& newcomer);
    // Independent unless the scope is mirrored and two or more walls show: then the stored
    // leader's wall leads when it is one of them, else the wall whose id text sorts first.
    CollageRole collageRole(const QUuid& id) const;

private:
    // The follower shows the leader's photo at `index` without claiming it.
    void follow(SlideshowViewModel& follower, int index, const SlideshowViewModel& leader);

    const SlideshowRegistry& m_registry;
    ImageClaimTracker& m_claims;
    const SlideshowGlobalSettings& m_settings;
    std::function<void()> m_leaderChanged;
    std::optional<QUuid> m_leaderId;
};

} // namespace engine
