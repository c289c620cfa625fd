#pragma once

#include "DisplayEngine/Manager/MirrorCoordinator.h"
#include "DisplayEngine/Manager/SlideshowGlobalSettings.h"
#include "DisplayEngine/Manager/SlideshowRegistry.h"

#include <functional>

namespace engine {

// Where a command goes by the control scope: the sender alone (independent), every slideshow
// (linked), or the sender as mirror leader followed by every screen holding its photo
// (mirrored); and what linked slideshows keep in step. Main thread only.
class ScopeRouter {
public:
    enum class LinkedReach { every, senderOnly };
    enum class MirroredReach { leaderRule, every };

    ScopeRouter(const SlideshowRegistry& registry, const SlideshowGlobalSettings& settings, MirrorCoordinator& mirror)
        : m_registry(registry), m_settings(settings), m_mirror(mirror)
    {
    }

    // Applies `action` to the slideshows the current scope reaches.
    void route(SlideshowViewModel& sender, LinkedReach linked, MirroredReach mirrored,
               const std::function<void(SlideshowViewModel&)>& action);
    // Linked: every slideshow but folder sub-selections flips its own state (a sub-selection
    // sender flips alone).
    void togglePlayPause(SlideshowViewModel& sender);
    // A slideshow that is no folder sub-selection takes the pause state of another one that
    // is not either.
    void followLinkedPauseState(SlideshowViewModel& viewModel);
    // Every running single-photo slideshow starts its slide timer afresh, together.
    void restartLinkedTimers();
    // Every other slideshow takes the source's position, pause state and zoom.
    void copyPlaybackState(const QUuid& sourceId);
    // Every other linked slideshow takes `source`'s pause state (sub-selections excepted).
    void resyncTimers(SlideshowViewModel& source);

private:
    const SlideshowRegistry& m_registry;
    const SlideshowGlobalSettings& m_settings;
    MirrorCoordinator& m_mirror;
};

} // namespace engine
