#include "DisplayEngine/Manager/SlideshowManager.h"

#include "DisplayEngine/Playback/SlideshowViewModel.h"
#include "Platform/KeyValueStore.h"

namespace engine {

SlideshowManager::SlideshowManager() = default;
SlideshowManager::~SlideshowManager()
{
    // The view models give their claims back as they go, while the tracker still exists.
    auto slideshows = std::move(m_activeSlideshows);
    slideshows.clear();
}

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

bool SlideshowManager::claimImage(const std::filesystem::path& photo, const QUuid& slideshow)
{
    return m_imageClaimTracker.claim(photo, slideshow);
}

void SlideshowManager::releaseImage(const std::filesystem::path& photo, const QUuid& slideshow)
{
    m_imageClaimTracker.release(photo, slideshow);
}

void SlideshowManager::releaseAllImages(const QUuid& slideshow) { m_imageClaimTracker.releaseAll(slideshow); }

QScreen* SlideshowManager::screen(const QUuid& slideshow) const
{
    const auto found = m_activeSlideshows.find(slideshow);
    return found == m_activeSlideshows.end() ? nullptr : found->second.screen.data();
}

void SlideshowManager::previousImage(SlideshowViewModel& sender) { sender.previous(); }

void SlideshowManager::nextImage(SlideshowViewModel& sender) { sender.next(Advance::manual); }

} // namespace engine
