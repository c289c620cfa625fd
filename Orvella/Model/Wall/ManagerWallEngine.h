#pragma once

#include "Orvella/Model/Wall/SlideshowWallEngine.h"

namespace engine {
class SlideshowManager;
}

namespace orvella {

// The wall on the engine's slideshow manager; the program passes the one its start-up made.
class ManagerWallEngine final : public SlideshowWallEngine {
public:
    explicit ManagerWallEngine(engine::SlideshowManager& manager) : m_manager(manager) {}

    void stopAllSlideshows() override;
    QUuid startSlideshow(const std::vector<engine::ImageItem>& items, engine::SortMode sortMode,
                         QScreen* screen) override;
    void enterCollage(const QUuid& slideshowId, engine::CollageLayout layout) override;
    int activeSlideshowCount() const override;
    void applyMultiScreenSettings(bool duplicateAvoidance) override;
    engine::CollageSlideshowSettingsStore& collageSettings() override;

private:
    engine::SlideshowManager& m_manager;
};

} // namespace orvella
