#pragma once

#include "DisplayEngine/Collage/CollageCoordinator.h"
#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Core/CollageTypes.h"
#include "DisplayEngine/Core/ImageFilter.h"
#include "DisplayEngine/Core/RoutedCommand.h"
#include "DisplayEngine/Core/SlideshowSettings.h"
#include "DisplayEngine/Core/TransitionTypes.h"
#include "DisplayEngine/Manager/CommandRouter.h"
#include "DisplayEngine/Manager/MirrorCoordinator.h"
#include "DisplayEngine/Manager/PhasedAdvance.h"
#include "DisplayEngine/Manager/ScopeRouter.h"
#include "DisplayEngine/Manager/ScreenHandle.h"
#include "DisplayEngine/Manager/SlideshowGlobalSettings.h"
#include "DisplayEngine/Manager/SlideshowRegistry.h"
#include "DisplayEngine/Manager/SlideshowWindowFactory.h"
#include "DisplayEngine/Playback/ImageClaimTracker.h"
#include "DisplayEngine/Playback/SlideshowRouting.h"
#include "DisplayEngine/Playback/SlideshowViewModel.h"
#include "Platform/Clock.h"
#include "Platform/Scheduler.h"

#include <QGuiApplication>
#include <QObject>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace engine {

// The owner of every running slideshow, one per screen: it starts and closes them, knows
// which one has the focus, routes commands to one, all or a mirrored set of screens, decides
// which screens a slide-timer tick advances (alone, mirrored, or one phase step apart), and
// holds what every slideshow shares: the multi-screen settings and the photo claims. It is a
// façade: the running slideshows are the registry's (`SlideshowRegistry`), the commands the
// command router's (`CommandRouter`, over the scope's `ScopeRouter`), the mirror leader the
// `MirrorCoordinator`'s and the phased passes `PhasedAdvance`'s; the manager keeps the
// lifecycle and the windows, and announces what the others change.
//
// Main thread only. View models reach it through the handle they were given; each program's
// start-up makes its one manager with `makeForProgram`; tests make their own with fake
// screens, no windows and their fake scheduler. Nothing here reports an error: an id that
// is not running is ignored.
//
// Starting and stopping, for the programs:
//   manager.stopAllSlideshows();
//   for (ScreenRef screen : manager.screens().screens()) {
//       SlideshowManager::StartRequest request;
//       request.images = items;            request.sortMode = SortMode::random;
//       request.screen = screen;           request.settings = settingsForThisShow; // optional
//       const QUuid id = manager.startSlideshow(std::move(request));
//       if (collageStyle) manager.enterCollage(id, layout);
//   }
//   ... manager.stopAllSlideshows();       // Stop, Escape, quitting, a change of style
class SlideshowManager : public SlideshowRouting {
    Q_OBJECT
public:
    enum class Field {
        activeSlideshows,
        focusedSlideshowId,
        globalSettings,
        scopeChangeMessage,
        filterChangeMessage,
        mirrorLeaderId,
    };
    Q_ENUM(Field)

    // The services the manager is made with. The store outlives the manager; the screens
    // left empty are the application's, the windows left empty are none at all.
    struct Environment {
        // The walls' settings, whose shared flow orientation the scope routes.
        CollageSlideshowSettingsStore& collageSettings;
        // The notices' and phased passes' timers, and the clock a slideshow's start is read on.
        std::shared_ptr<platform::Scheduler> scheduler;
        std::shared_ptr<ScreenProviding> screens = nullptr;
        std::shared_ptr<SlideshowWindowFactory> windows = nullptr;
        // The application whose windows and screens the manager follows, handed by the start-up;
        // none follows none.
        QGuiApplication* application = nullptr;
    };

    // Everything a new slideshow starts from; the view model's own fields are handed to its
    // `loadAndStart` unchanged. `startPaused` also turns the full-screen flag on.
    struct StartRequest : SlideshowViewModel::StartRequest {
        // The screen to open on; nothing takes the first free screen, else the main one.
        ScreenRef screen;
        // Settings for this slideshow only, never saved; nothing uses the saved settings.
        std::optional<SlideshowSettings> settings;
    };

    // `environment.scheduler` is never empty; `playback` is what each slideshow's view model is
    // handed, on that same scheduler.
    SlideshowManager(Environment environment, PlaybackServices playback,
                     std::unique_ptr<SlideshowGlobalSettings> globalSettings = nullptr);
    ~SlideshowManager() override;

    // A program's one manager, made by its start-up on the main thread from the services it
    // made before. It is kept until the process ends, so a wall still up when the program
    // quits stays until the process is gone; a later start-up in the same process (tests)
    // makes a new one, and the earlier one goes once its start-up has let go of it too.
    // Nothing inside the engine asks for it.
    static std::shared_ptr<SlideshowManager> makeForProgram(Environment environment, PlaybackServices playback);

    // ---- Registry and shared state
    const std::map<QUuid, ManagedSlideshow>& activeSlideshows() const { return m_registry.all(); }
    // Replaces the registry wholesale (hosts and tests that assemble records themselves).
    void setActiveSlideshows(std::map<QUuid, ManagedSlideshow> slideshows);
    std::optional<QUuid> focusedSlideshowId() const { return m_registry.focusedId(); }
    ImageClaimTracker& imageClaimTracker() { return m_imageClaimTracker; }
    SlideshowGlobalSettings& globalSettings() { return *m_globalSettings; }
    const SlideshowGlobalSettings& globalSettings() const { return *m_globalSettings; }
    ScreenProviding& screens() const { return *m_environment.screens; }
    // The program's preferences the manager was given, where every slideshow's settings are kept.
    platform::KeyValueStore& preferences() const { return *m_playback.store; }
    // The walls' settings store the manager was given.
    CollageSlideshowSettingsStore& collageSettings() const { return m_collageSettings; }
    // The scheduler the manager was given, which the views of its windows run on too.
    platform::Scheduler& scheduler() const { return m_scheduler; }
    // The programs' start-up gives the shared manager the factory of real windows; slideshows
    // already running keep the windows they have. Nothing restores the headless default.
    void setWindowFactory(std::shared_ptr<SlideshowWindowFactory> windows);
    // The one channel of mirrored collage walls, handed to every wall.
    CollageCoordinator& collageCoordinator() { return m_collageCoordinator; }
    // "slideshow.globalSettings.duplicateAvoidance" read afresh; true unless a Bool says otherwise.
    bool isDuplicateAvoidanceEnabled() const;

    // ---- Lifecycle
    // Opens a slideshow on its screen, registers and focuses it, loads its items and shows
    // its window; answers its new id. An empty item list still opens and registers it.
    QUuid startSlideshow(StartRequest request);
    // Reloads the focused slideshow in place when there is one (its screen is kept; the
    // request's screen is ignored), otherwise starts a new one; answers its id.
    QUuid showSlideshow(StartRequest request);
    void closeSlideshow(const QUuid& id);
    void stopAllSlideshows();
    void stopFocusedSlideshow();
    // Restarts the slideshow, in its own window, on the selection it was started from.
    void returnToSelection(SlideshowViewModel& viewModel);
    void focusSlideshow(const QUuid& id);

    // ---- Window focus and screen changes
    // Observes the application: a window becoming the active one, a window closing, and screens
    // added, removed, moved or resized. Each event is handled in a later turn of the event loop,
    // never inside the platform's callback. Called by the constructor and again when the
    // factory is set; once is enough. Nothing without the environment's application.
    void installWindowObservers();
    // Focuses the slideshow shown in `window`; a window of no slideshow changes nothing.
    void windowDidBecomeKey(const QWindow* window);
    // Forgets the slideshow shown in `window` and ends its session; nothing when the manager
    // has already closed it itself.
    void windowWillClose(const QWindow* window);
    // Re-records each slideshow's screen from its window and closes all but one slideshow per
    // screen, keeping the focused one where it can. With fewer than two running it only
    // cancels pending phased advances.
    void screensDidChange();

    // ---- Queries
    std::optional<ManagedSlideshow> focusedSlideshow() const;
    int activeSlideshowCount() const override { return static_cast<int>(m_registry.size()); }
    bool hasActiveSlideshows() const { return !m_registry.empty(); }
    bool isMultiScreen() const { return m_registry.size() > 1; }
    std::optional<ManagedSlideshow> slideshow(const ScreenRef& screen) const;
    ScreenRef firstFreeScreen() const;
    std::vector<ScreenRef> freeScreens() const;

    // ---- Commands, routed by the control scope (the command router's)
    // The command a slideshow's keys, clicks or buttons sent, to the method of that name.
    void route(RoutedCommand command, SlideshowViewModel& sender) { m_commands.route(command, sender); }
    // Independent: the sender alone. Linked: every slideshow. Mirror: the sender becomes the
    // mirror leader, acts, and every slideshow holding its photo jumps to it.
    void previousImage(SlideshowViewModel& sender) override { m_commands.previousImage(sender); }
    void nextImage(SlideshowViewModel& sender) override { m_commands.nextImage(sender); }
    // Linked: every slideshow but folder sub-selections flips its own state (a sub-selection
    // sender flips alone).
    void togglePlayPause(SlideshowViewModel& sender) { m_commands.togglePlayPause(sender); }
    // Where a command without a sender goes: the focused slideshow, else any running one.
    SlideshowViewModel* commandTarget() const { return m_commands.commandTarget(); }
    // The three commands above for the command target; nothing when none runs.
    void nextImage() { m_commands.nextImage(); }
    void previousImage() { m_commands.previousImage(); }
    void togglePlayPause() { m_commands.togglePlayPause(); }
    // One step of the collage wall of the command target (linked: of every wall).
    void stepCollageWall(CollageWallStep step) { m_commands.stepCollageWall(step); }
    // Photo interval plus or minus one second, within 1 to 60, saved unless transient.
    void increaseInterval(SlideshowViewModel& sender) { m_commands.increaseInterval(sender); }
    void decreaseInterval(SlideshowViewModel& sender) { m_commands.decreaseInterval(sender); }
    // Sort order and scaling stay per slideshow in linked scope.
    void toggleSortMode(SlideshowViewModel& sender) { m_commands.toggleSortMode(sender); }
    void cycleImageScaling(SlideshowViewModel& sender) { m_commands.cycleImageScaling(sender); }
    void zoomIn(SlideshowViewModel& sender) { m_commands.zoomIn(sender); }
    void zoomOut(SlideshowViewModel& sender) { m_commands.zoomOut(sender); }
    void resetZoom(SlideshowViewModel& sender) { m_commands.resetZoom(sender); }
    void toggleFullScreen(SlideshowViewModel& sender) { m_commands.toggleFullScreen(sender); }
    // Transitions and the display mode reach every slideshow in mirror scope too, without
    // a change of leader.
    void toggleCrossFade(SlideshowViewModel& sender) { m_commands.toggleCrossFade(sender); }
    void setTransitionStyle(TransitionStyle style, SlideshowViewModel& sender)
    {
        m_commands.setTransitionStyle(style, sender);
    }
    void setDisplayMode(SlideshowDisplayMode mode, CollageLayout layout, SlideshowViewModel& sender)
    {
        m_commands.setDisplayMode(mode, layout, sender);
    }
    void toggleCollageMode(SlideshowViewModel& sender) { m_commands.toggleCollageMode(sender); }
    // Not routed: that one slideshow shows its collage wall with `layout` when this returns.
    void enterCollage(const QUuid& slideshowId, CollageLayout layout);

    // Changes the scope, saves it and shows the scope notice; `sender` is the slideshow
    // whose controls asked (it becomes the mirror leader).
    void setControlScope(ControlScope scope, const QUuid& sender) { m_commands.setControlScope(scope, sender); }
    // The scope notice, shown for 2 seconds outside kiosk mode.
    void showScopeChangeToast(ControlScope scope) { m_commands.showScopeChangeToast(scope); }
    const std::optional<QString>& scopeChangeMessage() const { return m_commands.scopeChangeMessage(); }
    // Announces a filter the caller has already stored; every screen applies it anyway.
    void setImageFilter(ImageFilter filter) { m_commands.setImageFilter(filter); }
    const std::optional<QString>& filterChangeMessage() const { return m_commands.filterChangeMessage(); }
    std::int64_t filterToastGeneration() const { return m_commands.filterToastGeneration(); }
    // Every other slideshow takes the source's position, pause state and zoom.
    void copyPlaybackState(const QUuid& sourceId) { m_router.copyPlaybackState(sourceId); }
    // Every other linked slideshow takes `source`'s pause state (sub-selections excepted).
    void resyncTimers(SlideshowViewModel& source) { m_router.resyncTimers(source); }

    // ---- Mirroring and the slide timer
    void propagateMirrorImage(const std::filesystem::path& photo, const QUuid& leaderId)
    {
        m_mirror.propagate(photo, leaderId);
    }
    // The stored leader, as set by the last mirrored command.
    std::optional<QUuid> mirrorLeaderId() const { return m_mirror.leaderId(); }
    // The leader now: the stored one while it runs, else the focused slideshow, else the
    // running id whose text sorts first.
    std::optional<QUuid> currentMirrorLeaderId() const { return m_mirror.currentLeaderId(); }
    bool isMirrorLeader(const QUuid& id) const { return m_mirror.isLeader(id); }
    // Ignored for an id that is not running.
    void setMirrorLeader(const QUuid& id) { m_mirror.setLeader(id); }
    // Independent unless the scope is mirrored and two or more walls show: then the stored
    // leader's wall leads when it is one of them, else the wall whose id text sorts first.
    CollageRole collageRole(const QUuid& id) const { return m_mirror.collageRole(id); }
    // Independent scope: the slideshow's own orientation; otherwise nothing (the shared one).
    std::optional<FlowOrientation> flowOrientationOverride(const SlideshowViewModel& viewModel) const
    {
        return m_commands.flowOrientationOverride(viewModel);
    }
    FlowOrientation flowOrientation(const SlideshowViewModel& viewModel) const
    {
        return m_commands.flowOrientation(viewModel);
    }
    void setFlowOrientation(FlowOrientation orientation, SlideshowViewModel& viewModel)
    {
        m_commands.setFlowOrientation(orientation, viewModel);
    }
    // Where every slide-timer tick arrives; decides which screens advance.
    void slideshowTimerFired(SlideshowViewModel& viewModel) override { m_commands.slideshowTimerFired(viewModel); }

    // ---- What the view models ask of their handle
    bool avoidsDuplicates() const override { return isDuplicateAvoidanceEnabled(); }
    bool claimImage(const std::filesystem::path& photo, const QUuid& slideshow) override;
    bool isImageClaimed(const std::filesystem::path& photo) const override { return m_imageClaimTracker.isClaimed(photo); }
    // In a phased pass the screens step in phase order, otherwise as their slide timers fire.
    int slideshowsSteppingAfterOnItsPhoto(const QUuid& slideshow) const override;
    void releaseImage(const std::filesystem::path& photo, const QUuid& slideshow) override;
    void releaseAllImages(const QUuid& slideshow) override;
    // The live screen the slideshow was opened on; null for a fake screen or none.
    QScreen* screen(const QUuid& slideshow) const override;

    // ---- Phased advances
    std::size_t pendingPhasedAdvanceCount() const { return m_phased.pendingCount(); }
    void cancelPendingPhasedAdvances() { m_phased.cancel(); }
    // Left to right by screen, the higher screen first where two share an x; the slideshow
    // on the first-monitor screen, when set, leads.
    std::vector<ManagedSlideshow> phaseOrder() const { return m_phased.order(); }
    // The first slideshow in phase order whose slide timer runs.
    bool isPhaseLead(const SlideshowViewModel& viewModel) const { return m_phased.isLead(viewModel); }
    // Seconds between two screens of a pass: never longer than the interval shared out.
    double phaseStep(int count, double interval) const { return m_phased.step(count, interval); }
    // The lead advances now, each following screen one step after the one before.
    void advancePhased(SlideshowViewModel& sender) { m_phased.advance(sender); }

private:
    void publishChange(Field field) { emit changed(field); }
    const ManagedSlideshow* record(const QUuid& id) const { return m_registry.record(id); }
    void applyTransientSettings(SlideshowViewModel& viewModel, const SlideshowSettings& settings);
    void moveFocusAfterRemoving(const QUuid& id);
    // Forgets a slideshow the manager closed or saw close, and announces it.
    void forget(const QUuid& id);
    void observeScreen(QScreen* screen);
    void screensChangedLater();

signals:
    // A published value changed (its new value is in place).
    void changed(engine::SlideshowManager::Field field);
    // Kept for observers of the registry alone; sent with `changed(activeSlideshows)`.
    void activeSlideshowsChanged();

private:
    Environment m_environment;
    PlaybackServices m_playback;
    CollageSlideshowSettingsStore& m_collageSettings;
    platform::Scheduler& m_scheduler;
    SlideshowRegistry m_registry;
    ImageClaimTracker m_imageClaimTracker;
    std::unique_ptr<SlideshowGlobalSettings> m_globalSettings;
    CollageCoordinator m_collageCoordinator;
    MirrorCoordinator m_mirror;
    PhasedAdvance m_phased;
    ScopeRouter m_router;
    CommandRouter m_commands;
    // Watches every window of the application for its close event.
    std::unique_ptr<QObject> m_windowObserver;
    bool m_screenChangePending = false;
};

} // namespace engine
