#pragma once

#include "Player/PlayerStage.h"
#include "Player/Views/PlayerWindow.h"

#include <QPointer>

#include <memory>
#include <vector>

class QScreen;

namespace player {

// The classic style's windows and the collage styles' invisible key window.
class PlayerWindowStage final : public PlayerStage {
public:
    ~PlayerWindowStage() override;

    std::unique_ptr<PlayerSurface> makeSurface(const PlayerScreen& screen, bool first) override;
    void installKeyCatcher() override;
    void removeKeyCatcher() override;

    // The system's screens, in its order.
    static std::vector<PlayerScreen> currentScreens();
    static QScreen* screenNamed(const QString& name);

private:
    std::unique_ptr<KeyInterceptingWindow> m_keyCatcher;
};

} // namespace player
