#pragma once

#include "DisplayEngine/Manager/KioskWall.h"
#include "Orvella/Model/Wall/SlideshowWallEngine.h"

namespace engine {
class SlideshowManager;
}

namespace orvella {

// The engine's kiosk wall on the slideshow manager the program's start-up made.
class ManagerWallEngine final : public SlideshowWallEngine {
public:
    explicit ManagerWallEngine(engine::SlideshowManager& manager) : m_wall(manager) {}

    void stopAllSlideshows() override { m_wall.stop(); }
    int start(const engine::KioskWallRequest& request) override { return m_wall.start(request); }
    int activeSlideshowCount() const override { return m_wall.activeCount(); }

private:
    engine::KioskWall m_wall;
};

} // namespace orvella
