#pragma once

#include "Player/PlayerControlsModel.h"
#include "Player/PlayerEngine.h"
#include "Player/PlayerKeyRouter.h"
#include "Player/Views/PlayerControlsController.h"
#include "Player/Views/PlayerWindow.h"
#include "Player/Views/PlayerWindowStage.h"

#include "DisplayEngine/Bundle/BundleBranding.h"
#include "DisplayEngine/Bundle/OpenedBundle.h"
#include "DisplayEngine/Core/ImageItemIds.h"
#include "DisplayEngine/Core/PowerManagement.h"
#include "Platform/InstanceLock.h"
#include "Platform/Scheduler.h"
#include "Platform/Tasks.h"

#include <QCoreApplication>
#include <QImage>
#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace engine {
class BrandOverlayChoice;
class CollageImageLoader;
class SlideshowManager;
class UndecodableMedia;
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
        // Where the show's place is kept; none: the player's own under the user's data folder.
        std::optional<std::filesystem::path> resumeDirectory{};
        bool singleInstance = true;
        // Called once, when the first item, or the holding screen once the bundle has been
        // looked for, is on the screens.
        std::function<void()> firstPicture{};
        // Where the bundle is looked for and opened; none: the process's shared workers.
        platform::TaskQueue* lookups = nullptr;
        // Where the holding screen is left as pictures once the first picture shows, for a
        // stand-in to show should the player's code go with the stick; none: nowhere.
        std::optional<std::filesystem::path> holdingPictures{};
        // Where the walls' windows make their memory present before they show; none: a lane of
        // the player's own.
        std::shared_ptr<platform::ThreadTaskQueue> memoryLane{};
    };
    // How long the look-up may take before the holding screen shows while it goes on, so that
    // a stick that does not answer still leaves the screens and Escape to the player.
    static constexpr double lookupPatienceSeconds = 0.5;
    // Why the player keeps the display awake, its holding screen and its show alike.
    static constexpr std::string_view displaySleepReason = "Tavrel is showing photos";

    explicit PlayerAppDelegate(Options options);
    ~PlayerAppDelegate() override;

    // Looks for the bundle on a worker; the show or the holding screen follows its answer.
    void launch();
    // logo: the branding's logo, read already; overlayLogo: the engine's logo overlay as
    // loadBrandOverlayImage reads it, none to let the overlay read it when first drawn.
    void startShow(std::shared_ptr<engine::OpenedBundle> bundle, QImage logo = {},
                   std::optional<std::optional<QImage>> overlayLogo = std::nullopt);
    // problem: a sentence under the waiting line, for a bundle that can never be played.
    void showHolding(const std::optional<engine::OpenedBundleBranding>& branding, const QString& problem = {});
    void exitPlayer();
    // The program came to the front again: the show's window takes the keyboard back
    // unless one of the player's windows holds it already.
    void applicationDidBecomeActive();

    static QImage loadLogo(const std::optional<engine::OpenedBundleBranding>& branding);

    PlayerEngine* engine() const { return m_engine.get(); }
    // The bundle is still being looked for.
    bool isLookingForBundle() const { return m_lookingForBundle; }
    // Where the collage styles' walls run; none before the first show.
    engine::SlideshowManager* manager() const { return m_manager.get(); }
    const std::vector<std::unique_ptr<KeyInterceptingWindow>>& holdingWindows() const { return m_holdingWindows; }
    PlayerKeyRouter& keys() { return m_keys; }
    PlayerControlsModel& controlsModel() { return m_controlsModel; }
    PlayerControlsController& controls() { return m_controls; }

private:
    struct Lookup;
    static Lookup lookUp(const std::filesystem::path& location);
    void lookedUp(Lookup found);
    void holdWhileLooking();
    void wireControls(PlayerEngine& engine);
    void applyScreenChange();
    void scheduleScreenChange();
    void reportFirstPicture();
    void leaveHoldingPictures();

    Options m_options;
    // The one the whole run times on: the strip's, then the manager's and the show's.
    std::shared_ptr<platform::Scheduler> m_scheduler;
    // The bundle's logo overlay, which the walls' windows read in place of the computer's file.
    std::shared_ptr<engine::BrandOverlayChoice> m_overlay;
    // The wall windows' memory is made present on it; ended before the windows go.
    std::shared_ptr<platform::ThreadTaskQueue> m_memoryPages;
    // Goes after the show that runs walls on it.
    std::shared_ptr<engine::SlideshowManager> m_manager;
    // Where every show of the run draws its items' ids.
    std::shared_ptr<engine::ImageItemIds> m_itemIds = std::make_shared<engine::ImageItemIds>();
    // The walls' pictures, whose arrival the engine counts as shown.
    engine::CollageImageLoader* m_wallPictures = nullptr;
    engine::UndecodableMedia* m_undecodable = nullptr;
    std::unique_ptr<PlayerEngine> m_engine;
    std::shared_ptr<PlayerWindowStage> m_stage;
    std::vector<std::unique_ptr<KeyInterceptingWindow>> m_holdingWindows;
    // The holding screen keeps the display awake as the show does.
    engine::PowerManagement m_holdingPower;
    PlayerKeyRouter m_keys{qApp};
    PlayerControlsModel m_controlsModel;
    PlayerControlsController m_controls{m_controlsModel, *m_scheduler, *qApp};
    std::unique_ptr<platform::InstanceLock> m_instance;
    std::vector<QMetaObject::Connection> m_screenWatch;
    QMetaObject::Connection m_activationWatch;
    std::unique_ptr<platform::Timer> m_patience;
    bool m_screenChangePending = false;
    bool m_lookingForBundle = false;
    bool m_firstPictureReported = false;
    // What the holding screen shows for this bundle.
    std::optional<engine::OpenedBundleBranding> m_branding;
    QImage m_logo;
    bool m_ended = false;
};

} // namespace player
