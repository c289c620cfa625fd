/*
 * Moves the wall between playing, holding and stopped, and tells listeners when the state or the
 * number of screens changes. Starting with photos closes the waiting screens, sets the logo
 * overlay and hands the plan to the engine; starting without any shows the waiting screens
 * instead. Each path ends in publish, which keeps the shared state and suppresses repeats.
 */
#include "Orvella/Model/Wall/PlaybackController.h"

#include "DisplayEngine/Core/BrandOverlayFile.h"
#include "DisplayEngine/Core/SlideshowSettings.h"

#include <QGuiApplication>
#include <QScreen>

namespace orvella {

PlaybackController::PlaybackController(std::shared_ptr<SlideshowWallEngine> engine,
                                       std::shared_ptr<HoldingWindowFactory> holding, const BrandProfile& brand,
                                       platform::DisplaySleepInhibitor& displaySleep, std::string displaySleepReason,
                                       engine::EngineStorage storage,
                                       std::shared_ptr<engine::BrandOverlayChoice> overlay, QObject* parent)
    : QObject(parent), m_engine(std::move(engine)), m_holding(std::move(holding)), m_brand(brand),
      m_holdingPower(displaySleep, std::move(displaySleepReason)), m_storage(std::move(storage)),
      m_overlay(std::move(overlay))
{
}

PlaybackController::~PlaybackController() = default;

// Only stores the values: waiting screens already open keep what they were made with until
// showHolding builds them again.
void PlaybackController::setBranding(CustomerBranding branding, std::optional<QImage> logo)
{
    m_branding = std::move(branding);
    m_brandingLogo = std::move(logo);
}

void PlaybackController::start(const EnginePlan& plan, const std::vector<engine::ImageItem>& items,
                               const engine::BrandOverlaySettings& overlay)
{
    if (items.empty()) {
        showHolding();
        return;
    }
    closeHolding();
    // Held in memory too, so a failed write of its file (made on the lane of file writes, the
    // wall never waiting for it) can never leave an earlier logo on the screens.
    engine::BrandOverlayFile::save(m_storage, overlay);
    // Set before the engine starts, so the new slideshows find the current overlay from their
    // first picture.
    m_overlay->set(overlay);

    std::vector<engine::ScreenRef> screens;
    if (plan.useEveryScreen) {
        for (QScreen* screen : QGuiApplication::screens())
            screens.push_back(std::make_shared<engine::LiveScreenHandle>(screen));
    } else if (QScreen* main = QGuiApplication::primaryScreen()) {
        screens.push_back(std::make_shared<engine::LiveScreenHandle>(main));
    }
    // The count comes from the engine, not from the screens asked for, so a start that opens
    // nothing is published as stopped.
    const int open = m_engine->start(plan.wallRequest(items, m_engine->savedSettings(), std::move(screens)));
    // The engine leaves the pointer alone in kiosk mode; the wall hides it until it moves, as
    // the waiting screens do.
    if (open > 0)
        m_holding->hidePointerUntilMoved();
    publish(open, open > 0 ? WallState::playing : WallState::stopped);
}

void PlaybackController::showHolding()
{
    // Old windows go first; otherwise a second call would stack another set on the same screens.
    closeHolding();
    for (QScreen* screen : QGuiApplication::screens())
        m_holdingWindows.push_back(m_holding->makeWindow(screen, m_brand, m_branding, m_brandingLogo));
    m_holding->hidePointerUntilMoved();
    // With no screen there is no window, and so no reason to keep the display awake.
    if (!m_holdingWindows.empty())
        m_holdingPower.preventDisplaySleep();
    publish(static_cast<int>(m_holdingWindows.size()), WallState::holding);
}

void PlaybackController::closeHolding()
{
    // Clearing the list destroys the windows, which takes them off the screens. Calling this with
    // none open does no harm, so start and stop need not check.
    m_holdingWindows.clear();
    m_holdingPower.allowDisplaySleep();
}

void PlaybackController::stop()
{
    m_engine->stopAllSlideshows();
    closeHolding();
    publish(0, WallState::stopped);
}

void PlaybackController::refresh()
{
    // While holding, the engine may have no slideshows at all, and without this test that would be
    // published as stopped.
    if (m_state != WallState::playing)
        return;
    const int open = m_engine->activeSlideshowCount();
    if (open > 0)
        publish(open, WallState::playing);
    else
        publish(0, WallState::stopped);
}

void PlaybackController::publish(int screens, WallState state)
{
    // Going from two playing screens to one is a change and is announced; a refresh that finds the
    // same two is not.
    if (screens == m_screensInUse && state == m_state)
        return;
    // Both values are stored before the signal, so a listener that reads them back sees the new
    // state.
    m_screensInUse = screens;
    m_state = state;
    emit stateChanged();
}

} // namespace orvella
