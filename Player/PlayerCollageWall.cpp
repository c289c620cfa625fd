#include "Player/PlayerCollageWall.h"

#include "DisplayEngine/Core/SlideshowSettings.h"
#include "DisplayEngine/Manager/SlideshowManager.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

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

engine::KioskWallRequest PlayerCollageWall::request(PlayerStyle style, const std::vector<engine::ImageItem>& images,
                                                    const std::vector<PlayerScreen>& screens, double interval) const
{
    engine::KioskWallRequest request;
    request.items = images;
    setStyle(request, style);
    request.photoSeconds = wallInterval(interval);
    // The computer's saved settings under these walls' own; they stay as they were.
    request.settings = engine::SlideshowSettings::load(m_manager.preferences());
    for (const auto& screen : screens)
        request.screens.push_back(handleFor(m_manager, screen));
    return request;
}

void PlayerCollageWall::start(PlayerStyle style, const std::vector<engine::ImageItem>& images,
                              const std::vector<PlayerScreen>& screens, double interval)
{
    if (style == PlayerStyle::classic || images.empty())
        return;
    auto asked = request(style, images, screens, interval);
    const auto files = [](const engine::KioskWallRequest& walls) {
        std::vector<std::filesystem::path> urls;
        for (const auto& item : walls.items)
            urls.push_back(item.url);
        return urls;
    };
    const bool same = m_kiosk.isPutAway() && files(asked) == files(m_request)
                      && std::equal(asked.screens.begin(), asked.screens.end(), m_request.screens.begin(),
                                    m_request.screens.end(), engine::sameScreen)
                      && asked.photoSeconds == m_request.photoSeconds;
    m_request = std::move(asked);
    m_isUp = (same ? m_kiosk.bringBack(m_request) : m_kiosk.start(m_request)) > 0;
}

void PlayerCollageWall::putAway()
{
    m_kiosk.putAway();
    m_isUp = false;
}

void PlayerCollageWall::changeStyle(PlayerStyle style)
{
    if (style == PlayerStyle::classic || !m_isUp)
        return;
    // Each window keeps its slideshow and swaps its wall inside: closing and opening a full-screen
    // window on every monitor held the main thread for a second on a busy computer.
    setStyle(m_request, style);
    m_kiosk.changeLayout(m_request);
}

void PlayerCollageWall::setStyle(engine::KioskWallRequest& request, PlayerStyle style)
{
    // Classic starts in no layout; its callers never ask for it.
    if (const std::optional<engine::CollageLayout> starting = engine::collageLayoutStarting(engine::enumText(style))) {
        request.layout = *starting;
        request.cycleTiles = engine::collageLayoutRow(*starting).cyclesTiles;
    }
}

void PlayerCollageWall::stopAll() { m_kiosk.stop(); }

void PlayerCollageWall::togglePlayPause() { m_manager.togglePlayPause(); }

void PlayerCollageWall::pause() { m_kiosk.pause(); }

void PlayerCollageWall::step(bool forward)
{
    m_manager.stepCollageWall(forward ? engine::CollageWallStep::forward : engine::CollageWallStep::back);
}

} // namespace player
