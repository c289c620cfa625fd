#pragma once

#include "Player/PlayerStage.h"
#include "Player/PlayerStyle.h"

#include "DisplayEngine/Core/ImageItem.h"

#include <vector>

namespace player {

// The two collage styles, shown by the engine's own slideshows, one wall per screen.
class PlayerCollageWall {
public:
    virtual ~PlayerCollageWall() = default;

    // Starts a wall on every screen; nothing changes for the classic style or without images.
    virtual void start(PlayerStyle style, const std::vector<engine::ImageItem>& images,
                       const std::vector<PlayerScreen>& screens, double interval) = 0;
    virtual void stopAll() = 0;
    virtual void togglePlayPause() = 0;
    virtual void step(bool forward) = 0;
    virtual bool isUp() const = 0;
    virtual void setUp(bool up) = 0;
};

} // namespace player
