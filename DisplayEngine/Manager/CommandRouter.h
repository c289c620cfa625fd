#pragma once

#include "DisplayEngine/Collage/CollageCoordinator.h"
#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Core/CollageTypes.h"
#include "DisplayEngine/Core/HostShell.h"
#include "DisplayEngine/Core/ImageFilter.h"
#include "DisplayEngine/Core/RoutedCommand.h"
#include "DisplayEngine/Core/TransitionTypes.h"
#include "DisplayEngine/Manager/MirrorCoordinator.h"
#include "DisplayEngine/Manager/PhasedAdvance.h"
#include "DisplayEngine/Manager/ScopeRouter.h"
#include "DisplayEngine/Manager/SlideshowGlobalSettings.h"
#include "DisplayEngine/Manager/SlideshowRegistry.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"
#include "Platform/Scheduler.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace engine {

// The commands of every slideshow's keys, clicks and buttons, sent where the control scope
// says; the scope change and its notice, the filter notice, the walls' orientation by scope,
// and which screens a slide-timer tick advances. The manager holds it and speaks for it.
// Main thread only.
class CommandRouter {
public:
    // What the router tells its holder, or asks of it.
    struct Hooks {
        std::function<void()> scopeNoticeChanged;
        std::function<void()> filterNoticeChanged;
        // Restarts a slideshow on the selection it was started from (the manager's lifecycle).
        std::function<void(SlideshowViewModel&)> returnToSelection;
    };

    // Everything it is given outlives it.
    struct Parts {
        const SlideshowRegistry& registry;
        SlideshowGlobalSettings& globalSettings;
        CollageSlideshowSettingsStore& collageSettings;
        CollageCoordinator& collageCoordinator;
        platform::Scheduler& scheduler;
        // Whose kiosk mode keeps the notices off the screen.
        HostShell& host;
        MirrorCoordinator& mirror;
        PhasedAdvance& phased;
        ScopeRouter& scope;
    };

    CommandRouter(Parts parts, Hooks hooks) : m_parts(parts), m_hooks(std::move(hooks)) {}

    // The command a slideshow's keys, clicks or buttons sent, to the method of that name.
    void route(RoutedCommand command, SlideshowViewModel& sender);
    void previousImage(SlideshowViewModel& sender);
    void nextImage(SlideshowViewModel& sender);
    void togglePlayPause(SlideshowViewModel& sender);
    // Where a command without a sender goes: the focused slideshow, else any running one.
    SlideshowViewModel* commandTarget() const;
    void nextImage();
    void previousImage();
    void togglePlayPause();
    void stepCollageWall(CollageWallStep step);
    void increaseInterval(SlideshowViewModel& sender);
    void decreaseInterval(SlideshowViewModel& sender);
    void toggleSortMode(SlideshowViewModel& sender);
    void cycleImageScaling(SlideshowViewModel& sender);
    void zoomIn(SlideshowViewModel& sender);
    void zoomOut(SlideshowViewModel& sender);
    void resetZoom(SlideshowViewModel& sender);
    void toggleFullScreen(SlideshowViewModel& sender);
    void toggleCrossFade(SlideshowViewModel& sender);
    void setTransitionStyle(TransitionStyle style, SlideshowViewModel& sender);
    void setDisplayMode(SlideshowDisplayMode mode, CollageLayout layout, SlideshowViewModel& sender);
    void toggleCollageMode(SlideshowViewModel& sender);

    void setControlScope(ControlScope scope, const QUuid& sender);
    void showScopeChangeToast(ControlScope scope);
    const std::optional<QString>& scopeChangeMessage() const { return m_scopeChangeMessage; }
    void setImageFilter(ImageFilter filter);
    const std::optional<QString>& filterChangeMessage() const { return m_filterChangeMessage; }
    std::int64_t filterToastGeneration() const { return m_filterToastGeneration; }
    // Drops the walls' mirrored broadcast, when there is one.
    void clearCollageMirror();

    std::optional<FlowOrientation> flowOrientationOverride(const SlideshowViewModel& viewModel) const;
    FlowOrientation flowOrientation(const SlideshowViewModel& viewModel) const;
    void setFlowOrientation(FlowOrientation orientation, SlideshowViewModel& viewModel);
    void slideshowTimerFired(SlideshowViewModel& viewModel);

private:
    using LinkedReach = ScopeRouter::LinkedReach;
    using MirroredReach = ScopeRouter::MirroredReach;
    void route(SlideshowViewModel& sender, LinkedReach linked, MirroredReach mirrored,
               const std::function<void(SlideshowViewModel&)>& action)
    {
        m_parts.scope.route(sender, linked, mirrored, action);
    }
    void scheduleNoticeClear(std::function<void()> clear);

    Parts m_parts;
    Hooks m_hooks;
    std::optional<QString> m_scopeChangeMessage;
    std::optional<QString> m_filterChangeMessage;
    std::int64_t m_filterToastGeneration = 0;
    // Notices clear themselves 2 seconds on; held so that none outlives the router.
    std::vector<std::unique_ptr<platform::Timer>> m_noticeTimers;
};

} // namespace engine
