#pragma once

#include "Player/PlayerStage.h"
#include "Player/PlayerStyle.h"

#include "DisplayEngine/Core/CollageTypes.h"
#include "DisplayEngine/Core/ImageItem.h"

#include <vector>

namespace engine {
class SlideshowManager;
}

namespace player {

// The two collage styles, shown by the engine's own slideshows through its manager: one
// wall per screen, every command reaching every wall.
class PlayerCollageWall {
public:
    explicit PlayerCollageWall(engine::SlideshowManager& manager) : m_manager(manager) {}

    // Starts a wall on every screen; nothing changes for the classic style or without images.
    void start(PlayerStyle style, const std::vector<engine::ImageItem>& images,
               const std::vector<PlayerScreen>& screens, double interval);
    // The walls up take the other wall style in their own windows; nothing while none is up.
    void changeStyle(PlayerStyle style);
    void stopAll();
    void togglePlayPause();
    void step(bool forward);
    bool isUp() const { return m_isUp; }
    void setUp(bool up) { m_isUp = up; }
    engine::SlideshowManager& manager() const { return m_manager; }

    // The walls' change interval and slide duration for a bundle's photo interval.
    static double wallInterval(double interval);

private:
    static engine::CollageLayout layoutOf(PlayerStyle style);
    void setLayoutSettings(PlayerStyle style);

    engine::SlideshowManager& m_manager;
    bool m_isUp = false;
};

} // namespace player
