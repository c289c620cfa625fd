#pragma once

#include "DisplayEngine/Core/CollageTypes.h"
#include "DisplayEngine/Core/ImageItem.h"
#include "DisplayEngine/Core/SlideshowVocabulary.h"

#include <QUuid>

#include <vector>

class QScreen;

namespace engine {
class CollageSlideshowSettingsStore;
}

namespace orvella {

// What the wall needs of the engine's slideshow manager: raising and lowering the slideshows,
// and the multi-screen and walls' settings the plan writes. Main thread only.
class SlideshowWallEngine {
public:
    virtual ~SlideshowWallEngine() = default;

    virtual void stopAllSlideshows() = 0;
    // Opens one kiosk slideshow of the items on the screen; answers its identifier.
    virtual QUuid startSlideshow(const std::vector<engine::ImageItem>& items, engine::SortMode sortMode,
                                 QScreen* screen) = 0;
    virtual void enterCollage(const QUuid& slideshowId, engine::CollageLayout layout) = 0;
    virtual int activeSlideshowCount() const = 0;
    // Every screen obeys a command together, duplicates as planned, the multi-screen tip
    // counted as shown.
    virtual void applyMultiScreenSettings(bool duplicateAvoidance) = 0;
    // The settings store the walls about to open read.
    virtual engine::CollageSlideshowSettingsStore& collageSettings() = 0;
};

} // namespace orvella
