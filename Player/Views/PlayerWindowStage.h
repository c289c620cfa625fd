#pragma once

#include "Player/PlayerStage.h"
#include "Player/Views/PlayerWindow.h"

#include <QPointer>

#include <memory>
#include <vector>

class QScreen;

namespace platform {
class WindowsShownInTurn;
}

namespace player {

// The classic style's windows and the collage styles' invisible key window.
class PlayerWindowStage final : public PlayerStage {
public:
    // The holding picture of the show's windows shows this branding and logo.
    explicit PlayerWindowStage(PlayerWindowServices services,
                               std::optional<engine::OpenedBundleBranding> branding = std::nullopt, QImage logo = {});
    ~PlayerWindowStage() override;

    std::unique_ptr<PlayerSurface> makeSurface(const PlayerScreen& screen, bool first) override;
    void installKeyCatcher() override;
    void removeKeyCatcher() override;

    // The classic style's windows still shown, in the order they were made.
    std::vector<QWidget*> windows() const;

    // The system's screens, in its order.
    static std::vector<PlayerScreen> currentScreens();
    static QScreen* screenNamed(const QString& name);

private:
    PlayerWindowServices m_services;
    std::optional<engine::OpenedBundleBranding> m_branding;
    QImage m_logo;
    std::unique_ptr<KeyInterceptingWindow> m_keyCatcher;
    // The show's windows that come up together are shown one per turn of the loop.
    std::shared_ptr<platform::WindowsShownInTurn> m_inTurn;
    bool m_comingUpInTurn = false;
    // The engine owns the windows; these go null as it closes them.
    std::vector<QPointer<PlayerWindow>> m_windows;
};

} // namespace player
