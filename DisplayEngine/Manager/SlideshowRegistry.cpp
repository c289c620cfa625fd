/*
 * Keeps the running slideshows in a map ordered by id, with the focused id held apart from it.
 * Lookups by id go straight to the map, while lookups by window or screen walk it and take the
 * first match in id order. Removing a record leaves the focused id alone, so a caller removes
 * first and then calls moveFocusAfterRemoving.
 */
#include "DisplayEngine/Manager/SlideshowRegistry.h"

namespace engine {

const ManagedSlideshow* SlideshowRegistry::record(const QUuid& id) const
{
    const auto found = m_slideshows.find(id);
    return found == m_slideshows.end() ? nullptr : &found->second;
}

const ManagedSlideshow* SlideshowRegistry::showing(const QWindow* window) const
{
    // A headless window reports a null window(), so without this check a null argument would match
    // such a record.
    if (!window)
        return nullptr;
    for (const auto& [id, slideshow] : m_slideshows) {
        if (slideshow.windowController && slideshow.windowController->window() == window)
            return &slideshow;
    }
    return nullptr;
}

void SlideshowRegistry::add(ManagedSlideshow slideshow)
{
    // The key is copied out before the record is moved from.
    const QUuid id = slideshow.id;
    m_slideshows[id] = std::move(slideshow);
}

void SlideshowRegistry::remove(const QUuid& id) { m_slideshows.erase(id); }

void SlideshowRegistry::updateScreen(const QUuid& id, ScreenRef screen)
{
    const auto found = m_slideshows.find(id);
    if (found != m_slideshows.end())
        found->second.screen = std::move(screen);
}

void SlideshowRegistry::replaceAll(std::map<QUuid, ManagedSlideshow> slideshows)
{
    m_slideshows = std::move(slideshows);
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
    // An empty focus differs from any id, so it also answers false.
    if (m_focusedId != id)
        return false;
    // First means lowest id, not oldest. If `id` were still recorded, the focus could land on it
    // again.
    m_focusedId = m_slideshows.empty() ? std::nullopt : std::optional<QUuid>(m_slideshows.begin()->first);
    return true;
}

} // namespace engine
