#pragma once

#include "DisplayEngine/Manager/KioskWall.h"

namespace orvella {

// What the wall needs of the engine: raising the kiosk wall of a request and lowering it.
// Main thread only.
class SlideshowWallEngine {
public:
    virtual ~SlideshowWallEngine() = default;

    virtual void stopAllSlideshows() = 0;
    // Closes what runs and opens the request's slideshows; answers how many run.
    virtual int start(const engine::KioskWallRequest& request) = 0;
    virtual int activeSlideshowCount() const = 0;
    // The program's saved slideshow settings, which a wall's own values go over.
    virtual engine::SlideshowSettings savedSettings() const = 0;
};

} // namespace orvella
