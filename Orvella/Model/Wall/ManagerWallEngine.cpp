/*
 * Passes wall commands on to the slideshow manager, which owns the running slideshows and their
 * settings. A Qt screen is first matched to the manager's own handle, and a slideshow's returned
 * id is what enterCollage later takes to switch it to a layout.
 */
#include "Orvella/Model/Wall/ManagerWallEngine.h"

#include "DisplayEngine/Manager/ScreenHandle.h"
#include "DisplayEngine/Manager/SlideshowGlobalSettings.h"
#include "DisplayEngine/Manager/SlideshowManager.h"

namespace orvella {

namespace {
// The manager's own handle of the screen when it lists one, so it knows the screen again.
engine::ScreenRef handleFor(engine::SlideshowManager& manager, QScreen* screen)
{
    for (const auto& handle : manager.screens().screens()) {
        if (const auto* live = dynamic_cast<const engine::LiveScreenHandle*>(handle.get()); live && live->screen() == screen)
            return handle;
    }
    // A screen the manager does not list gets a new handle, and no screen gives a null one.
    return screen ? std::make_shared<engine::LiveScreenHandle>(screen) : nullptr;
}
} // namespace

void ManagerWallEngine::stopAllSlideshows() { m_manager.stopAllSlideshows(); }

QUuid ManagerWallEngine::startSlideshow(const std::vector<engine::ImageItem>& items, engine::SortMode sortMode,
                                        QScreen* screen)
{
    engine::SlideshowManager::StartRequest request;
    request.images = items;
    request.sortMode = sortMode;
    request.screen = handleFor(m_manager, screen);
    return m_manager.startSlideshow(std::move(request));
}

void ManagerWallEngine::enterCollage(const QUuid& slideshowId, engine::CollageLayout layout)
{
    m_manager.enterCollage(slideshowId, layout);
}

int ManagerWallEngine::activeSlideshowCount() const { return m_manager.activeSlideshowCount(); }

void ManagerWallEngine::applyMultiScreenSettings(bool duplicateAvoidance)
{
    // These are the manager's global settings, so the change is not limited to one slideshow. The
    // scope becomes all screens whatever the argument, and the multi-monitor tip is marked as
    // already shown.
    auto& settings = m_manager.globalSettings();
    settings.setControlScope(engine::ControlScope::all);
    settings.setDuplicateAvoidance(duplicateAvoidance);
    settings.setHasShownMultiMonitorTip(true);
}

engine::CollageSlideshowSettingsStore& ManagerWallEngine::collageSettings() { return m_manager.collageSettings(); }

} // namespace orvella
