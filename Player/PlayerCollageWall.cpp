#include "Player/PlayerCollageWall.h"

#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Core/SlideshowSettings.h"
#include "DisplayEngine/Manager/SlideshowManager.h"

#include <algorithm>
#include <cmath>

namespace player {

namespace {
// The manager's own handle of a screen, found by name, so it knows the screen again; none
// lets the manager take the first free one.
engine::ScreenRef handleFor(const engine::SlideshowManager& manager, const PlayerScreen& screen)
{
    for (const auto& handle : manager.screens().screens()) {
        if (handle && handle->name() == screen.name)
            return handle;
    }
    return nullptr;
}
} // namespace

double PlayerCollageWall::wallInterval(double interval)
{
    if (!std::isfinite(interval))
        return 8;
    return std::clamp(interval, 3.0, 30.0);
}

void PlayerCollageWall::start(PlayerStyle style, const std::vector<engine::ImageItem>& images,
                              const std::vector<PlayerScreen>& screens, double interval)
{
    if (style == PlayerStyle::classic || images.empty())
        return;
    const auto layout = layoutOf(style);
    interval = wallInterval(interval);
    m_manager.stopAllSlideshows();

    auto& global = m_manager.globalSettings();
    global.setControlScope(engine::ControlScope::all);
    global.setHasShownMultiMonitorTip(true);

    auto& collage = m_manager.collageSettings();
    setLayoutSettings(style);
    collage.setImageChangeInterval(interval);
    collage.setShowTileHoverControls(false);
    collage.setFlowScrollPointerPause(0);

    // For these walls only; the computer's saved settings stay as they were.
    auto settings = engine::SlideshowSettings::load();
    settings.defaultDuration = interval;
    settings.autoAdvance = true;
    settings.loopSlideshow = true;
    settings.alwaysStartFullScreen = true;
    settings.showProgress = false;
    settings.showImageInfo = false;
    settings.alwaysShowImageInfo = false;

    for (const auto& screen : screens) {
        engine::SlideshowManager::StartRequest request;
        request.images = images;
        request.sortMode = engine::SortMode::random;
        request.screen = handleFor(m_manager, screen);
        request.settings = settings;
        const auto id = m_manager.startSlideshow(std::move(request));
        m_manager.enterCollage(id, layout);
    }
    m_isUp = m_manager.hasActiveSlideshows();
}

void PlayerCollageWall::changeStyle(PlayerStyle style)
{
    if (style == PlayerStyle::classic || !m_isUp)
        return;
    // Each window keeps its slideshow and swaps its wall inside: closing and opening a full-screen
    // window on every monitor held the main thread for a second on a busy computer.
    setLayoutSettings(style);
    std::vector<QUuid> walls;
    for (const auto& [id, slideshow] : m_manager.activeSlideshows())
        walls.push_back(id);
    for (const auto& id : walls)
        m_manager.enterCollage(id, layoutOf(style));
}

engine::CollageLayout PlayerCollageWall::layoutOf(PlayerStyle style)
{
    return style == PlayerStyle::photoWall ? engine::CollageLayout::flow : engine::CollageLayout::scatter;
}

void PlayerCollageWall::setLayoutSettings(PlayerStyle style)
{
    auto& collage = m_manager.collageSettings();
    collage.setDefaultLayout(layoutOf(style));
    collage.setFlowAutoCycleTiles(style == PlayerStyle::photoWall);
}

void PlayerCollageWall::stopAll() { m_manager.stopAllSlideshows(); }

void PlayerCollageWall::togglePlayPause() { m_manager.togglePlayPause(); }

void PlayerCollageWall::step(bool forward)
{
    m_manager.stepCollageWall(forward ? engine::CollageWallStep::forward : engine::CollageWallStep::back);
}

} // namespace player
