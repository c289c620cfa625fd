/*
 * Adapts the engine's kiosk wall to the interface the playback controller uses. Starting, stopping
 * and counting go to the wall, while saved settings come from the manager's preferences.
 */
#pragma once

#include "DisplayEngine/Manager/KioskWall.h"
#include "DisplayEngine/Manager/SlideshowManager.h"
#include "Orvella/Model/Wall/SlideshowWallEngine.h"

namespace orvella {

// The engine's kiosk wall on the slideshow manager the program's start-up made.
class ManagerWallEngine final : public SlideshowWallEngine {
public:
    explicit ManagerWallEngine(engine::SlideshowManager& manager) : m_manager(manager), m_wall(manager) {}

    void stopAllSlideshows() override { m_wall.stop(); }
    int start(const engine::KioskWallRequest& request) override { return m_wall.start(request); }
    int activeSlideshowCount() const override { return m_wall.activeCount(); }
    engine::SlideshowSettings savedSettings() const override
    {
        // Loaded anew on each call, so a start sees preferences changed since the last one.
        return engine::SlideshowSettings::load(m_manager.preferences());
    }

private:
    // Held by reference, so the manager must outlive this object.
    engine::SlideshowManager& m_manager;
    engine::KioskWall m_wall;
};

} // namespace orvella
