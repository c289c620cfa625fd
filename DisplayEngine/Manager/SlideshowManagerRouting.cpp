// Commands routed by the control scope, the scope change and the two notices, the mirror
// leader, the walls' orientation by scope, and where every slide-timer tick goes.
#include "DisplayEngine/Manager/SlideshowManager.h"

#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Core/EngineServices.h"

namespace engine {

namespace {

// The scope notice and the filter notice both last this long, through scheduleNoticeClear.
constexpr platform::Seconds noticeLifetime{2.0};

QString scopeNotice(ControlScope scope)
{
    // There is no default label, so a compiler that checks enum switches can point out a scope
    // added without a text.
    switch (scope) {
    case ControlScope::focusedOnly:
        return QStringLiteral("Independent Mode: Each slideshow advances separately");
    case ControlScope::all:
        return QStringLiteral("Linked Mode: Slideshows advance together but play different images");
    case ControlScope::mirrored:
        return QStringLiteral("Mirror Mode: All slideshows show the same image");
    }
    return {};
}

} // namespace

// Only picks the handler; how far a command reaches is decided in the handler, not here. A command
// without a case does nothing.
void SlideshowManager::route(RoutedCommand command, SlideshowViewModel& sender)
{
    switch (command) {
    case RoutedCommand::previousImage:
        previousImage(sender);
        return;
    case RoutedCommand::nextImage:
        nextImage(sender);
        return;
    case RoutedCommand::togglePlayPause:
        togglePlayPause(sender);
        return;
    case RoutedCommand::toggleSortMode:
        toggleSortMode(sender);
        return;
    case RoutedCommand::toggleCrossFade:
        toggleCrossFade(sender);
        return;
    case RoutedCommand::zoomIn:
        zoomIn(sender);
        return;
    case RoutedCommand::zoomOut:
        zoomOut(sender);
        return;
    case RoutedCommand::resetZoom:
        resetZoom(sender);
        return;
    case RoutedCommand::increaseInterval:
        increaseInterval(sender);
        return;
    case RoutedCommand::decreaseInterval:
        decreaseInterval(sender);
        return;
    case RoutedCommand::cycleImageScaling:
        cycleImageScaling(sender);
        return;
    case RoutedCommand::toggleFullScreen:
        toggleFullScreen(sender);
        return;
    case RoutedCommand::toggleCollageMode:
        toggleCollageMode(sender);
        return;
    case RoutedCommand::returnToSelection:
        returnToSelection(sender);
        return;
    }
}

void SlideshowManager::previousImage(SlideshowViewModel& sender)
{
    // Dropped first, so that an advance left waiting from a phased tick cannot move a photo after
    // the user's own step.
    cancelPendingPhasedAdvances();
    route(sender, LinkedReach::every, MirroredReach::leaderRule, [](SlideshowViewModel& each) { each.previous(); });
}

void SlideshowManager::nextImage(SlideshowViewModel& sender)
{
    cancelPendingPhasedAdvances();
    // Advance::manual tells this step apart from the ticks in slideshowTimerFired, which pass
    // Advance::automatic.
    route(sender, LinkedReach::every, MirroredReach::leaderRule,
          [](SlideshowViewModel& each) { each.next(Advance::manual); });
}

void SlideshowManager::togglePlayPause(SlideshowViewModel& sender)
{
    cancelPendingPhasedAdvances();
    m_router.togglePlayPause(sender);
}

// Finds the slideshow for commands that arrive without a sender: the focused one, else the first
// in the registry's iteration order, else null when none is running. The pointer is borrowed from
// the record, so use it at once and do not store it.
SlideshowViewModel* SlideshowManager::commandTarget() const
{
    if (const ManagedSlideshow* focused = m_registry.focused())
        return focused->viewModel.get();
    return m_registry.empty() ? nullptr : m_registry.all().begin()->second.viewModel.get();
}

// With no slideshow running the command is dropped; otherwise it takes the same path as one that
// names its sender.
void SlideshowManager::nextImage()
{
    if (SlideshowViewModel* target = commandTarget())
        nextImage(*target);
}

void SlideshowManager::previousImage()
{
    if (SlideshowViewModel* target = commandTarget())
        previousImage(*target);
}

void SlideshowManager::togglePlayPause()
{
    if (SlideshowViewModel* target = commandTarget())
        togglePlayPause(*target);
}

void SlideshowManager::stepCollageWall(CollageWallStep step)
{
    SlideshowViewModel* target = commandTarget();
    if (!target)
        return;
    cancelPendingPhasedAdvances();
    // Only walls listen: a slideshow that shows single photos ignores the step.
    route(*target, LinkedReach::every, MirroredReach::leaderRule,
          [step](SlideshowViewModel& each) { each.sendCollageWallStep(step); });
}

// The step is passed on, not the sender's resulting interval, so nothing here brings differing
// intervals to one value.
void SlideshowManager::increaseInterval(SlideshowViewModel& sender)
{
    route(sender, LinkedReach::every, MirroredReach::leaderRule, [](SlideshowViewModel& each) { each.increaseInterval(); });
}

void SlideshowManager::decreaseInterval(SlideshowViewModel& sender)
{
    route(sender, LinkedReach::every, MirroredReach::leaderRule, [](SlideshowViewModel& each) { each.decreaseInterval(); });
}

void SlideshowManager::toggleSortMode(SlideshowViewModel& sender)
{
    // Linked slideshows keep their own order: senderOnly limits the change to the sender, while
    // mirrored scope still goes by the leader rule.
    route(sender, LinkedReach::senderOnly, MirroredReach::leaderRule,
          [](SlideshowViewModel& each) { each.cycleSortMode(); });
}

void SlideshowManager::cycleImageScaling(SlideshowViewModel& sender)
{
    route(sender, LinkedReach::senderOnly, MirroredReach::leaderRule,
          [](SlideshowViewModel& each) { each.cycleImageScaling(); });
}

void SlideshowManager::zoomIn(SlideshowViewModel& sender)
{
    route(sender, LinkedReach::every, MirroredReach::leaderRule, [](SlideshowViewModel& each) { each.zoomIn(); });
}

void SlideshowManager::zoomOut(SlideshowViewModel& sender)
{
    route(sender, LinkedReach::every, MirroredReach::leaderRule, [](SlideshowViewModel& each) { each.zoomOut(); });
}

void SlideshowManager::resetZoom(SlideshowViewModel& sender)
{
    route(sender, LinkedReach::every, MirroredReach::leaderRule, [](SlideshowViewModel& each) { each.resetZoom(); });
}

void SlideshowManager::toggleFullScreen(SlideshowViewModel& sender)
{
    route(sender, LinkedReach::every, MirroredReach::leaderRule,
          [](SlideshowViewModel& each) { each.toggleFullScreen(); });
}

void SlideshowManager::toggleCrossFade(SlideshowViewModel& sender)
{
    // The toggle itself is handed out, not the sender's new state; setTransitionStyle below hands
    // out one value for all it reaches.
    route(sender, LinkedReach::every, MirroredReach::every, [](SlideshowViewModel& each) { each.toggleCrossFade(); });
}

void SlideshowManager::setTransitionStyle(TransitionStyle style, SlideshowViewModel& sender)
{
    route(sender, LinkedReach::every, MirroredReach::every,
          [style](SlideshowViewModel& each) { each.setTransitionStyle(style); });
}

void SlideshowManager::setDisplayMode(SlideshowDisplayMode mode, CollageLayout layout, SlideshowViewModel& sender)
{
    // The layout goes in before the mode, so a slideshow that switches to collage already has the
    // layout it is to show.
    route(sender, LinkedReach::every, MirroredReach::every, [mode, layout](SlideshowViewModel& each) {
        each.setCollageLayout(layout);
        each.setDisplayMode(mode);
    });
}

void SlideshowManager::toggleCollageMode(SlideshowViewModel& sender)
{
    // Worked out once, from the sender, so that slideshows in different modes end up in the same
    // one. If the sender shows a collage and another a single photo, both are set to standard; a
    // toggle per slideshow would merely swap them.
    const SlideshowDisplayMode mode = sender.displayMode() == SlideshowDisplayMode::collage
        ? SlideshowDisplayMode::standard
        : SlideshowDisplayMode::collage;
    // The sender's layout travels along and replaces that of each slideshow reached, even on the
    // way out of collage.
    setDisplayMode(mode, sender.collageLayout(), sender);
}

// Does not go through route, so only the named slideshow changes, whatever the control scope. An
// unknown id does nothing.
void SlideshowManager::enterCollage(const QUuid& slideshowId, CollageLayout layout)
{
    const ManagedSlideshow* slideshow = record(slideshowId);
    if (!slideshow)
        return;
    // A shared copy keeps the view model alive through both calls, even if the record goes
    // meanwhile.
    const auto viewModel = slideshow->viewModel;
    viewModel->setCollageLayout(layout);
    viewModel->setDisplayMode(SlideshowDisplayMode::collage);
}

// ---------------------------------------------------------------- scope

void SlideshowManager::setControlScope(ControlScope scope, const QUuid& sender)
{
    // Choosing the current scope again does nothing: no notice, no new leader, no timer restart.
    if (m_globalSettings->controlScope() == scope)
        return;
    cancelPendingPhasedAdvances();
    // Stored before the switch, because methods such as collageRole and flowOrientationOverride
    // depend on the current scope and must see the new one if they are called from here on.
    m_globalSettings->setControlScope(scope);
    showScopeChangeToast(scope);
    switch (scope) {
    case ControlScope::mirrored:
        // The sender leads first and then hands its photo round, so the screens need not wait for
        // the leader's next tick to match.
        m_mirror.setLeader(sender);
        if (const ManagedSlideshow* leader = record(sender))
            m_mirror.propagateFrom(*leader->viewModel);
        m_router.restartLinkedTimers();
        break; // the walls' mirror stays as it is
    case ControlScope::all:
        m_router.restartLinkedTimers();
        clearCollageMirror();
        break;
    case ControlScope::focusedOnly:
        clearCollageMirror();
        break;
    }
    // Reads the view model's own orientation, not flowOrientation(), which outside focusedOnly
    // would just return the shared value that is about to be replaced. A sender without a record
    // leaves the shared value as it was.
    if (const ManagedSlideshow* slideshow = record(sender)) {
        // Independent walls go back to their own orientations; linked and mirrored walls
        // all follow the shared one, which becomes the sender's.
        m_collageSettings.setFlowOrientation(scope == ControlScope::focusedOnly
                                                 ? m_collageSettings.flowOrientation()
                                                 : slideshow->viewModel->flowOrientation());
    }
}

void SlideshowManager::scheduleNoticeClear(std::function<void()> clear)
{
    // Timers that have run are swept out before a new one is added, so the list does not grow with
    // each notice shown.
    std::erase_if(m_noticeTimers, [](const auto& timer) { return !timer->isActive(); });
    m_noticeTimers.push_back(
        m_scheduler.schedule(noticeLifetime, platform::Repeat::once, std::move(clear)));
}

void SlideshowManager::showScopeChangeToast(ControlScope scope)
{
    if (EngineServices::hostShell()->isKioskMode())
        return;
    const QString text = scopeNotice(scope);
    m_scopeChangeMessage = text;
    publishChange(Field::scopeChangeMessage);
    // Cleared by text: the same notice shown again meanwhile goes with the earlier one.
    scheduleNoticeClear([this, text] {
        // If one notice appears at 0 s and a different one at 1 s, the first timer finds the other
        // text at 2 s and leaves it; the second clears it at 3 s.
        if (m_scopeChangeMessage == text) {
            m_scopeChangeMessage.reset();
            publishChange(Field::scopeChangeMessage);
        }
    });
}

void SlideshowManager::setImageFilter(ImageFilter filter)
{
    if (EngineServices::hostShell()->isKioskMode())
        return;
    // The length is passed explicitly, so the title's bytes need no terminating null.
    m_filterChangeMessage = QString::fromUtf8(title(filter).data(), static_cast<qsizetype>(title(filter).size()));
    publishChange(Field::filterChangeMessage);
    // Numbers each notice, so that a timer can tell its own from a later one even when both carry
    // the same title.
    const std::int64_t generation = ++m_filterToastGeneration;
    scheduleNoticeClear([this, generation] {
        // Say notices 1 and 2 appear at 0 s and 1.5 s: the first timer, at 2 s, holds 1 but finds
        // 2 and does nothing, so the second notice stays its full time until 3.5 s.
        if (m_filterToastGeneration == generation) {
            m_filterChangeMessage.reset();
            publishChange(Field::filterChangeMessage);
        }
    });
}

// ---------------------------------------------------------------- bulk state copies

void SlideshowManager::copyPlaybackState(const QUuid& sourceId) { m_router.copyPlaybackState(sourceId); }

void SlideshowManager::resyncTimers(SlideshowViewModel& source) { m_router.resyncTimers(source); }

// ---------------------------------------------------------------- mirroring and the slide timer

void SlideshowManager::propagateMirrorImage(const std::filesystem::path& photo, const QUuid& leaderId)
{
    m_mirror.propagate(photo, leaderId);
}

std::optional<QUuid> SlideshowManager::currentMirrorLeaderId() const { return m_mirror.currentLeaderId(); }

bool SlideshowManager::isMirrorLeader(const QUuid& id) const { return m_mirror.isLeader(id); }

void SlideshowManager::setMirrorLeader(const QUuid& id) { m_mirror.setLeader(id); }

CollageRole SlideshowManager::collageRole(const QUuid& id) const { return m_mirror.collageRole(id); }

// An empty result means that the shared orientation applies; only in focusedOnly does a slideshow
// have a say of its own.
std::optional<FlowOrientation> SlideshowManager::flowOrientationOverride(const SlideshowViewModel& viewModel) const
{
    if (m_globalSettings->controlScope() == ControlScope::focusedOnly)
        return viewModel.flowOrientation();
    return std::nullopt;
}

FlowOrientation SlideshowManager::flowOrientation(const SlideshowViewModel& viewModel) const
{
    return flowOrientationOverride(viewModel).value_or(m_collageSettings.flowOrientation());
}

void SlideshowManager::setFlowOrientation(FlowOrientation orientation, SlideshowViewModel& viewModel)
{
    // Must branch on the same scope as flowOrientationOverride; otherwise a value set here would
    // not be the one flowOrientation reads back.
    if (m_globalSettings->controlScope() == ControlScope::focusedOnly)
        viewModel.setFlowOrientation(orientation);
    else
        m_collageSettings.setFlowOrientation(orientation); // persists itself
}

// Decides for one tick of one slideshow's timer whether photos move. Mirrored scope is tested
// first, so the sync mode has no effect there; phased sync comes next, and what is left is a plain
// step of this slideshow alone.
void SlideshowManager::slideshowTimerFired(SlideshowViewModel& viewModel)
{
    if (m_globalSettings->controlScope() == ControlScope::mirrored) {
        // Every screen keeps its own timer, but only the leader's moves the photos.
        if (m_mirror.isLeader(viewModel.id())) {
            // The leader steps before it propagates; the other way round, the followers would be
            // handed the photo it is about to leave.
            viewModel.next(Advance::automatic);
            m_mirror.propagateFrom(viewModel);
        }
        return;
    }
    // Phasing needs at least two slideshows. A single one falls through to the plain step below,
    // whatever the sync mode.
    if (m_globalSettings->syncMode() == SyncMode::phased && m_registry.size() >= 2) {
        if (m_phased.isLead(viewModel))
            m_phased.advance(viewModel);
        // Ticks of slideshows that are not the lead end here too, since the lead's tick drives the
        // whole phased round.
        return;
    }
    viewModel.next(Advance::automatic);
}

// ---------------------------------------------------------------- phased advances

void SlideshowManager::cancelPendingPhasedAdvances() { m_phased.cancel(); }

std::vector<ManagedSlideshow> SlideshowManager::phaseOrder() const { return m_phased.order(); }

bool SlideshowManager::isPhaseLead(const SlideshowViewModel& viewModel) const { return m_phased.isLead(viewModel); }

double SlideshowManager::phaseStep(int count, double interval) const { return m_phased.step(count, interval); }

// Makes none of the checks itself that slideshowTimerFired makes first: scope, sync mode, number
// of slideshows and lead.
void SlideshowManager::advancePhased(SlideshowViewModel& sender) { m_phased.advance(sender); }

} // namespace engine
