#pragma once

#include "DisplayEngine/Core/HostShell.h"

namespace player {

// The player's answers to the engine: nothing to add, nothing to trash, and kiosk mode, so
// the engine's walls ignore keys and hide their own controls; the player reads its keys itself.
class PlayerHostShell final : public engine::HostShell {
public:
    bool isKioskMode() const override { return true; }
};

} // namespace player
