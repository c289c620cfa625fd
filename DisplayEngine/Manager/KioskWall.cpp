/*
 * Runs unattended walls on top of the SlideshowManager, one slideshow per requested screen.
 * Starting writes the wall's values into the manager's shared settings, stops what runs, then
 * opens each slideshow with its own copy of the settings from settingsFor. The other calls work on
 * the walls already running and fall back to start when there are none to reuse. Pausing and
 * resuming go through the manager's single play toggle, so each first checks whether anything
 * plays.
 */
#include "DisplayEngine/Manager/KioskWall.h"

#include "DisplayEngine/Manager/SlideshowGlobalSettings.h"
#include "DisplayEngine/Manager/SlideshowManager.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"

#include <algorithm>

namespace engine {

namespace {
// The manager's own handle of the screen when it lists one, so it knows the screen again.
ScreenRef ownHandle(const SlideshowManager& manager, const ScreenRef& screen)
{
    // Null is passed on as null, which leaves the choice of screen to the manager.
    if (!screen)
        return nullptr;
    for (const auto& handle : manager.screens().screens()) {
        if (sameScreen(handle, screen))
            return handle;
    }
    return screen;
}
} // namespace

SlideshowSettings KioskWall::settingsFor(const KioskWallRequest& request)
{
    SlideshowSettings settings = request.settings;
    settings.defaultDuration = request.photoSeconds;
    // With 0 seconds a cross-fade becomes none; with 1.5 a style of none becomes a cross-fade, and
    // another style is kept.
    if (request.transitionSeconds) {
        settings.transitionDuration = *request.transitionSeconds;
        if (*request.transitionSeconds <= 0)
            settings.transitionStyle = TransitionStyle::none;
        else if (settings.transitionStyle == TransitionStyle::none)
            settings.transitionStyle = TransitionStyle::crossFade;
    }
    settings.autoAdvance = true;
    settings.loopSlideshow = true;
    settings.imageScaling = ImageScalingMode::fitToScreen;
    settings.showImageInfo = false;
    settings.alwaysShowImageInfo = false;
    settings.showProgress = false;
    settings.alwaysStartFullScreen = true;
    settings.secondarySlideshowSortMode = request.sortMode;
    return settings;
}

void KioskWall::applyWallSettings(const KioskWallRequest& request)
{
    auto& global = m_manager.globalSettings();
    // Linked scope is what lets the one toggle in pause and bringBack reach all the walls. It is
    // set on the settings directly, so CommandRouter's scope notice is not raised.
    global.setControlScope(ControlScope::all);
    global.setDuplicateAvoidance(request.avoidDuplicates);
    global.setHasShownMultiMonitorTip(true);

    auto& collage = m_manager.collageSettings();
    collage.setDefaultLayout(request.layout);
    collage.setImageChangeInterval(request.photoSeconds);
    collage.setFlowAutoCycleTiles(request.cycleTiles);
    collage.setShowTileHoverControls(false);
    collage.setFlowScrollPointerPause(0);
}

int KioskWall::start(const KioskWallRequest& request)
{
    m_putAway = false;
    applyWallSettings(request);
    m_manager.stopAllSlideshows();
    const SlideshowSettings settings = settingsFor(request);
    for (const auto& screen : request.screens) {
        SlideshowManager::StartRequest slideshow;
        slideshow.images = request.items;
        slideshow.sortMode = request.sortMode;
        slideshow.screen = ownHandle(m_manager, screen);
        slideshow.settings = settings;
        const QUuid id = m_manager.startSlideshow(std::move(slideshow));
        if (request.mode == SlideshowDisplayMode::collage)
            m_manager.enterCollage(id, request.layout);
    }
    return activeCount();
}

int KioskWall::changeLayout(const KioskWallRequest& request)
{
    if (!m_manager.hasActiveSlideshows() || request.mode != SlideshowDisplayMode::collage)
        return start(request);
    // Of the request, only the wall settings and layout are used from here on; its items, sort
    // mode and screens matter only to a start.
    applyWallSettings(request);
    for (const auto& entry : m_manager.activeSlideshows())
        m_manager.enterCollage(entry.first, request.layout);
    return activeCount();
}

void KioskWall::stop()
{
    m_putAway = false;
    m_manager.stopAllSlideshows();
}

namespace {
bool anyPlaying(const SlideshowManager& manager)
{
    const auto& walls = manager.activeSlideshows();
    return std::any_of(walls.begin(), walls.end(), [](const auto& entry) { return !entry.second.viewModel->isPaused(); });
}
} // namespace

// The toggle would set paused walls playing again, so it is sent only while at least one plays. A
// second pause, or one with no walls, does nothing.
void KioskWall::pause()
{
    // Every wall follows the one a command reaches.
    if (anyPlaying(m_manager))
        m_manager.togglePlayPause();
}

void KioskWall::putAway()
{
    if (!m_manager.hasActiveSlideshows())
        return;
    pause();
    for (const auto& [id, wall] : m_manager.activeSlideshows()) {
        if (wall.windowController)
            wall.windowController->putAway();
    }
    m_putAway = true;
}

int KioskWall::bringBack(const KioskWallRequest& request)
{
    if (!m_putAway || !m_manager.hasActiveSlideshows())
        return start(request);
    m_putAway = false;
    changeLayout(request);
    // Raised after the layout change, so the walls come into sight with the new layout already
    // asked for.
    for (const auto& [id, wall] : m_manager.activeSlideshows()) {
        if (wall.windowController)
            wall.windowController->raiseWithoutActivating();
    }
    // changeLayout may have fallen back to start, and its fresh walls may already be playing; an
    // unchecked toggle would pause them.
    if (!anyPlaying(m_manager))
        m_manager.togglePlayPause();
    return activeCount();
}

int KioskWall::activeCount() const { return m_manager.activeSlideshowCount(); }

} // namespace engine
