#include "DisplayEngine/Manager/SlideshowRegistry.h"

namespace engine {

ManagedSlideshow* SlideshowRegistry::record(const QUuid& id)
{
    const auto found = m_slideshows.find(id);
    return found == m_slideshows.end() ? nullptr : &found->second;
}

const ManagedSlideshow* SlideshowRegistry::record(const QUuid& id) const
{
    const auto found = m_slideshows.find(id);
    return found == m_slideshows.end() ? nullptr : &found->second;
}

std::vector<std::shared_ptr<SlideshowViewModel>> SlideshowRegistry::viewModels() const
{
    std::vector<std::shared_ptr<SlideshowViewModel>> result;
    result.reserve(m_slideshows.size());
    for (const auto& [id, slideshow] : m_slideshows)
        result.push_back(slideshow.viewModel);
    return result;
}

std::optional<ManagedSlideshow> SlideshowRegistry::onScreen(const ScreenRef& screen) const
{
    if (!screen)
        return std::nullopt;
    for (const auto& [id, slideshow] : m_slideshows) {
        if (slideshow.screen && sameScreen(slideshow.screen, screen))
            return slideshow;
    }
    return std::nullopt;
}

bool SlideshowRegistry::moveFocusAfterRemoving(const QUuid& id)
{
    if (m_focusedId != id)
        return false;
    m_focusedId = m_slideshows.empty() ? std::nullopt : std::optional<QUuid>(m_slideshows.begin()->first);
    return true;
}

} // namespace engine
