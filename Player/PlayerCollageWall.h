#pragma once

#include "Player/PlayerStage.h"
#include "Player/PlayerStyle.h"

#include "DisplayEngine/Core/ImageItem.h"
#include "DisplayEngine/Manager/KioskWall.h"

#include <vector>

namespace engine {
class SlideshowManager;
}

namespace player {

// The two collage styles, shown by the engine's kiosk wall on its manager: one wall per
// screen, every command reaching every wall.
class PlayerCollageWall {
public:
    explicit PlayerCollageWall(engine::SlideshowManager& manager) : m_manager(manager), m_kiosk(manager) {}

    // Starts a wall on every screen, or brings back the walls put away when they showed the same
    // images on the same screens; nothing changes for the classic style or without images.
    void start(PlayerStyle style, const std::vector<engine::ImageItem>& images,
               const std::vector<PlayerScreen>& screens, double interval);
    // The walls up take the other wall style in their own windows; nothing while none is up.
    void changeStyle(PlayerStyle style);
    void stopAll();
    // Paused and out of sight, down for the show, until a start brings them back.
    void putAway();
    void togglePlayPause();
    // Still where they are, on the screens; a start or a bring-back plays them again.
    void pause();
    void step(bool forward);
    bool isUp() const { return m_isUp; }
    void setUp(bool up) { m_isUp = up; }
    engine::SlideshowManager& manager() const { return m_manager; }

    // The walls' change interval and slide duration for a bundle's photo interval.
    static double wallInterval(double interval);
    // The kiosk wall of a style: the images on the screens, a tile changing every interval.
    engine::KioskWallRequest request(PlayerStyle style, const std::vector<engine::ImageItem>& images,
                                     const std::vector<PlayerScreen>& screens, double interval) const;

private:
    // The layout a wall of the style starts in, and whether its tiles change on their own.
    static void setStyle(engine::KioskWallRequest& request, PlayerStyle style);

    engine::SlideshowManager& m_manager;
    engine::KioskWall m_kiosk;
    // The walls up, as last started or changed.
    engine::KioskWallRequest m_request;
    bool m_isUp = false;
};

} // namespace player
