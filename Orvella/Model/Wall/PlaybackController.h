#pragma once

#include "DisplayEngine/Core/BrandOverlayFile.h"
#include "DisplayEngine/Core/BrandOverlaySettings.h"
#include "DisplayEngine/Core/EngineStorage.h"
#include "DisplayEngine/Core/PowerManagement.h"
#include "Orvella/Model/Branding/CustomerBranding.h"
#include "Orvella/Model/Wall/EnginePlan.h"
#include "Orvella/Model/Wall/HoldingWindows.h"
#include "Orvella/Model/Wall/SlideshowWallEngine.h"

#include <QImage>
#include <QObject>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QScreen;

namespace orvella {

enum class WallState : std::uint8_t { stopped, playing, holding };

// Raises and lowers the wall: a slideshow on the screens when there is something to play,
// else a holding window on every screen. Main thread only.
class PlaybackController final : public QObject {
    Q_OBJECT
public:
    // The waiting screens are made by `holding`, in the shell's `brand`, and keep the display
    // awake through `displaySleep`, giving `displaySleepReason`; both of these outlive the
    // controller. The logo overlay's settings are written in `storage` and chosen in `overlay`,
    // which the wall's windows read.
    PlaybackController(std::shared_ptr<SlideshowWallEngine> engine, std::shared_ptr<HoldingWindowFactory> holding,
                       const BrandProfile& brand, platform::DisplaySleepInhibitor& displaySleep,
                       std::string displaySleepReason, engine::EngineStorage storage,
                       std::shared_ptr<engine::BrandOverlayChoice> overlay, QObject* parent = nullptr);
    ~PlaybackController() override;

    WallState state() const { return m_state; }
    bool isWallUp() const { return m_state != WallState::stopped; }
    int screensInUse() const { return m_screensInUse; }
    std::size_t holdingWindowCount() const { return m_holdingWindows.size(); }

    // Used only when holding windows are made; windows already up keep what they were built with.
    void setBranding(CustomerBranding branding, std::optional<QImage> logo);

    void start(const EnginePlan& plan, const std::vector<engine::ImageItem>& items,
               const engine::BrandOverlaySettings& overlay);
    void showHolding();
    void closeHolding();
    void stop();
    // Follows slideshows that ended on the engine's side; only while playing.
    void refresh();

signals:
    // Sent after the count and state changed; the count is set first.
    void stateChanged();

private:
    void publish(int screens, WallState state);

    std::shared_ptr<SlideshowWallEngine> m_engine;
    std::shared_ptr<HoldingWindowFactory> m_holding;
    const BrandProfile& m_brand;
    WallState m_state = WallState::stopped;
    int m_screensInUse = 0;
    std::vector<std::unique_ptr<HoldingWindow>> m_holdingWindows;
    // The waiting screens are the wall too: the display stays awake under them.
    engine::PowerManagement m_holdingPower;
    engine::EngineStorage m_storage;
    std::shared_ptr<engine::BrandOverlayChoice> m_overlay;
    CustomerBranding m_branding;
    std::optional<QImage> m_brandingLogo;
};

} // namespace orvella
