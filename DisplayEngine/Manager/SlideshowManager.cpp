#include "DisplayEngine/Manager/SlideshowManager.h"

#include "DisplayEngine/Playback/SlideshowViewModel.h"
#include "Platform/KeyValueStore.h"

namespace engine {

SlideshowManager::SlideshowManager() = default;
SlideshowManager::~SlideshowManager() = default;

SlideshowManager& SlideshowManager::shared()
{
    static auto* manager = new SlideshowManager; // never released
    return *manager;
}

void SlideshowManager::setActiveSlideshows(std::map<QUuid, ManagedSlideshow> slideshows)
{
    m_activeSlideshows = std::move(slideshows);
    emit activeSlideshowsChanged();
}

bool SlideshowManager::isDuplicateAvoidanceEnabled()
{
    return platform::KeyValueStore::standard().boolValue("slideshow.globalSettings.duplicateAvoidance").value_or(true);
}

void SlideshowManager::slideshowTimerFired(SlideshowViewModel& viewModel)
{
    // Mirrored and phased screens are routed here; until then every screen advances alone.
    viewModel.next(Advance::automatic);
}

void SlideshowManager::previousImage(SlideshowViewModel& sender) { sender.previous(); }

void SlideshowManager::nextImage(SlideshowViewModel& sender) { sender.next(Advance::manual); }

} // namespace engine
