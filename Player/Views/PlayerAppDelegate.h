#pragma once

#include "Player/PlayerControlsModel.h"
#include "Player/PlayerEngine.h"
#include "Player/PlayerKeyRouter.h"
#include "Player/Views/PlayerControlsController.h"
#include "Player/Views/PlayerWindow.h"
#include "Player/Views/PlayerWindowStage.h"

#include "DisplayEngine/Bundle/BundleBranding.h"
#include "DisplayEngine/Bundle/OpenedBundle.h"
#include "DisplayEngine/Core/PowerManagement.h"
#include "Platform/InstanceLock.h"

#include <QImage>
#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace engine {
class SlideshowManager;
} // namespace engine

namespace player {

// The player program: finds the bundle beside itself, plays it or holds, wires the keys and
// the control strip to the show, follows screen changes, and leaves through one exit path.
class PlayerAppDelegate final : public QObject {
    Q_OBJECT

public:
    struct Options {
        // The player as the user sees it: the "Tavrel" folder, or the program file itself.
        std::filesystem::path applicationLocation;
        std::function<void()> terminate;
        std::optional<std::filesystem::path> resumeDirectory{};
        bool singleInstance = true;
        // Called once, when the first item or the holding screen is on the screens.
        std::function<void()> firstPicture{};
    };

    explicit PlayerAppDelegate(Options options);
    ~PlayerAppDelegate() override;

    void launch();
    void startShow(std::shared_ptr<engine::OpenedBundle> bundle);
    // problem: a sentence under the waiting line, for a bundle that can never be played.
    void showHolding(const std::optional<engine::OpenedBundleBranding>& branding, const QString& problem = {});
    void exitPlayer();
    // The program came to the front again: the show's window takes the keyboard back
    // unless one of the player's windows holds it already.
    void applicationDidBecomeActive();

    static QImage loadLogo(const std::optional<engine::OpenedBundleBranding>& branding);

    PlayerEngine* engine() const { return m_engine.get(); }
    // Where the collage styles' walls run; none before the first show.
    engine::SlideshowManager* manager() const { return m_manager.get(); }
    const std::vector<std::unique_ptr<KeyInterceptingWindow>>& holdingWindows() const { return m_holdingWindows; }
    PlayerKeyRouter& keys() { return m_keys; }
    PlayerControlsModel& controlsModel() { return m_controlsModel; }
    PlayerControlsController& controls() { return m_controls; }

private:
    void wireControls(PlayerEngine& engine);
    void applyScreenChange();
    void scheduleScreenChange();
    void reportFirstPicture();

    Options m_options;
    // The one the whole run times on: the strip's, then the manager's and the show's.
    std::shared_ptr<platform::Scheduler> m_scheduler;
    // Goes after the show that runs walls on it.
    std::shared_ptr<engine::SlideshowManager> m_manager;
    std::unique_ptr<PlayerEngine> m_engine;
    std::shared_ptr<PlayerWindowStage> m_stage;
    std::vector<std::unique_ptr<KeyInterceptingWindow>> m_holdingWindows;
    // The holding screen keeps the display awake as the show does.
    engine::PowerManagement m_holdingPower;
    PlayerKeyRouter m_keys;
    PlayerControlsModel m_controlsModel;
    PlayerControlsController m_controls{m_controlsModel, *m_scheduler};
    std::unique_ptr<platform::InstanceLock> m_instance;
    std::vector<QMetaObject::Connection> m_screenWatch;
    QMetaObject::Connection m_activationWatch;
    bool m_screenChangePending = false;
    bool m_firstPictureReported = false;
};

} // namespace player
