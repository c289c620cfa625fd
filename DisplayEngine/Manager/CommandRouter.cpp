/*
 * Carries a command from one slideshow to the slideshows that the control scope covers. Most
 * commands go to the ScopeRouter as a small action with two reach values, one for linked and one
 * for mirrored scope; versions without a sender first borrow one from commandTarget.
 * setControlScope stores the scope in the global settings, then brings leader, timers and wall
 * orientation into line. Notices are optional strings that scheduled callbacks reset. Slide-timer
 * ticks come in here too, and scope and sync mode decide which of them move a photo.
 */
#include "DisplayEngine/Manager/CommandRouter.h"


namespace engine {

namespace {

constexpr platform::Seconds noticeLifetime{2.0};

QString scopeNotice(ControlScope scope)
{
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

void CommandRouter::route(RoutedCommand command, SlideshowViewModel& sender)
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
        // Skips the scope router: the holder's hook gets the sender alone. The hook has to be set,
        // since calling an empty std::function throws.
        m_hooks.returnToSelection(sender);
        return;
    }
}

void CommandRouter::previousImage(SlideshowViewModel& sender)
{
    // The phased advance is cancelled before the step goes out, as in the other commands that step
    // photos or walls or toggle play. Interval, zoom and style commands leave it alone.
    m_parts.phased.cancel();
    route(sender, LinkedReach::every, MirroredReach::leaderRule, [](SlideshowViewModel& each) { each.previous(); });
}

void CommandRouter::nextImage(SlideshowViewModel& sender)
{
    m_parts.phased.cancel();
    route(sender, LinkedReach::every, MirroredReach::leaderRule,
          [](SlideshowViewModel& each) { each.next(Advance::manual); });
}

void CommandRouter::togglePlayPause(SlideshowViewModel& sender)
{
    m_parts.phased.cancel();
    m_parts.scope.togglePlayPause(sender);
}

// Null when nothing runs, so callers must test it. The empty check also guards begin(), which may
// not be dereferenced on an empty registry. The pointer is borrowed from the record's smart
// pointer, so it must not be kept.
SlideshowViewModel* CommandRouter::commandTarget() const
{
    if (const ManagedSlideshow* focused = m_parts.registry.focused())
        return focused->viewModel.get();
    return m_parts.registry.empty() ? nullptr : m_parts.registry.all().begin()->second.viewModel.get();
}

void CommandRouter::nextImage()
{
    if (SlideshowViewModel* target = commandTarget())
        nextImage(*target);
}

void CommandRouter::previousImage()
{
    if (SlideshowViewModel* target = commandTarget())
        previousImage(*target);
}

void CommandRouter::togglePlayPause()
{
    if (SlideshowViewModel* target = commandTarget())
        togglePlayPause(*target);
}

void CommandRouter::stepCollageWall(CollageWallStep step)
{
    SlideshowViewModel* target = commandTarget();
    if (!target)
        return;
    m_parts.phased.cancel();
    // Only walls listen: a slideshow that shows single photos ignores the step.
    route(*target, LinkedReach::every, MirroredReach::leaderRule,
          [step](SlideshowViewModel& each) { each.sendCollageWallStep(step); });
}

void CommandRouter::increaseInterval(SlideshowViewModel& sender)
{
    route(sender, LinkedReach::every, MirroredReach::leaderRule, [](SlideshowViewModel& each) { each.increaseInterval(); });
}

void CommandRouter::decreaseInterval(SlideshowViewModel& sender)
{
    route(sender, LinkedReach::every, MirroredReach::leaderRule, [](SlideshowViewModel& each) { each.decreaseInterval(); });
}

void CommandRouter::toggleSortMode(SlideshowViewModel& sender)
{
    // Sort mode and image scaling pass LinkedReach::senderOnly where the other routed actions pass
    // every, so in linked scope the change stays with the sender.
    route(sender, LinkedReach::senderOnly, MirroredReach::leaderRule,
          [](SlideshowViewModel& each) { each.cycleSortMode(); });
}

void CommandRouter::cycleImageScaling(SlideshowViewModel& sender)
{
    route(sender, LinkedReach::senderOnly, MirroredReach::leaderRule,
          [](SlideshowViewModel& each) { each.cycleImageScaling(); });
}

void CommandRouter::zoomIn(SlideshowViewModel& sender)
{
    route(sender, LinkedReach::every, MirroredReach::leaderRule, [](SlideshowViewModel& each) { each.zoomIn(); });
}

void CommandRouter::zoomOut(SlideshowViewModel& sender)
{
    route(sender, LinkedReach::every, MirroredReach::leaderRule, [](SlideshowViewModel& each) { each.zoomOut(); });
}

void CommandRouter::resetZoom(SlideshowViewModel& sender)
{
    route(sender, LinkedReach::every, MirroredReach::leaderRule, [](SlideshowViewModel& each) { each.resetZoom(); });
}

void CommandRouter::toggleFullScreen(SlideshowViewModel& sender)
{
    route(sender, LinkedReach::every, MirroredReach::leaderRule,
          [](SlideshowViewModel& each) { each.toggleFullScreen(); });
}

void CommandRouter::toggleCrossFade(SlideshowViewModel& sender)
{
    route(sender, LinkedReach::every, MirroredReach::every, [](SlideshowViewModel& each) { each.toggleCrossFade(); });
}

void CommandRouter::setTransitionStyle(TransitionStyle style, SlideshowViewModel& sender)
{
    route(sender, LinkedReach::every, MirroredReach::every,
          [style](SlideshowViewModel& each) { each.setTransitionStyle(style); });
}

void CommandRouter::setDisplayMode(SlideshowDisplayMode mode, CollageLayout layout, SlideshowViewModel& sender)
{
    // The layout goes in before the mode, so a slideshow that switches to collage here already
    // holds the layout it is to show.
    route(sender, LinkedReach::every, MirroredReach::every, [mode, layout](SlideshowViewModel& each) {
        each.setCollageLayout(layout);
        each.setDisplayMode(mode);
    });
}

void CommandRouter::toggleCollageMode(SlideshowViewModel& sender)
{
    // The target mode is worked out once, from the sender, and sent as a value. With the sender in
    // collage and another reached slideshow in standard, both are told standard; toggling each by
    // itself would swap them instead.
    const SlideshowDisplayMode mode = sender.displayMode() == SlideshowDisplayMode::collage
        ? SlideshowDisplayMode::standard
        : SlideshowDisplayMode::collage;
    setDisplayMode(mode, sender.collageLayout(), sender);
}

// ---------------------------------------------------------------- scope

void CommandRouter::setControlScope(ControlScope scope, const QUuid& sender)
{
    // Asking for the scope already in force does nothing: no notice, and in mirrored scope no
    // change of leader, even if another slideshow asks.
    if (m_parts.globalSettings.controlScope() == scope)
        return;
    m_parts.phased.cancel();
    m_parts.globalSettings.setControlScope(scope);
    showScopeChangeToast(scope);
    switch (scope) {
    case ControlScope::mirrored:
        // The leader is named before its state is sent out. With no record for the id, nothing is
        // propagated.
        m_parts.mirror.setLeader(sender);
        if (const ManagedSlideshow* leader = m_parts.registry.record(sender))
            m_parts.mirror.propagateFrom(*leader->viewModel);
        m_parts.scope.restartLinkedTimers();
        break; // the walls' mirror stays as it is
    case ControlScope::all:
        m_parts.scope.restartLinkedTimers();
        clearCollageMirror();
        break;
    case ControlScope::focusedOnly:
        clearCollageMirror();
        break;
    }
    // Without a record for the sender the shared orientation is left alone. The view model is
    // asked directly because flowOrientation() would, under the new linked or mirrored scope,
    // answer with the shared value that is about to be replaced.
    if (const ManagedSlideshow* slideshow = m_parts.registry.record(sender)) {
        // Independent walls go back to their own orientations; linked and mirrored walls
        // all follow the shared one, which becomes the sender's.
        m_parts.collageSettings.setFlowOrientation(scope == ControlScope::focusedOnly
                                                 ? m_parts.collageSettings.flowOrientation()
                                                 : slideshow->viewModel->flowOrientation());
    }
}

void CommandRouter::clearCollageMirror()
{
    if (m_parts.collageCoordinator.mirror())
        m_parts.collageCoordinator.clear();
}

void CommandRouter::scheduleNoticeClear(std::function<void()> clear)
{
    // Ended timers are swept when the next notice is scheduled, not in their own callback, where
    // erasing the timer could destroy the closure still running.
    std::erase_if(m_noticeTimers, [](const auto& timer) { return !timer->isActive(); });
    m_noticeTimers.push_back(
        m_parts.scheduler.schedule(noticeLifetime, platform::Repeat::once, std::move(clear)));
}

void CommandRouter::showScopeChangeToast(ControlScope scope)
{
    if (m_parts.host.isKioskMode())
        return;
    const QString text = scopeNotice(scope);
    // Set before the hook, so a holder that reads the message there gets the new text. With Linked
    // shown at 0 s and Mirror at 1 s, the timer at 2 s finds other text and leaves it; the one at
    // 3 s clears it.
    m_scopeChangeMessage = text;
    m_hooks.scopeNoticeChanged();
    // Cleared by text: the same notice shown again meanwhile goes with the earlier one.
    scheduleNoticeClear([this, text] {
        if (m_scopeChangeMessage == text) {
            m_scopeChangeMessage.reset();
            m_hooks.scopeNoticeChanged();
        }
    });
}

void CommandRouter::setImageFilter(ImageFilter filter)
{
    if (m_parts.host.isKioskMode())
        return;
    m_filterChangeMessage = QString::fromUtf8(title(filter).data(), static_cast<qsizetype>(title(filter).size()));
    m_hooks.filterNoticeChanged();
    // Counting notices gives a repeated filter its full time, which comparing text would not. The
    // same filter at 0 s and 1 s makes generations 1 and 2 on a fresh router: the timer at 2 s
    // holds 1 and does nothing, the one at 3 s holds 2 and clears.
    const std::int64_t generation = ++m_filterToastGeneration;
    scheduleNoticeClear([this, generation] {
        if (m_filterToastGeneration == generation) {
            m_filterChangeMessage.reset();
            m_hooks.filterNoticeChanged();
        }
    });
}

// ---------------------------------------------------------------- the walls' orientation and the slide timer

std::optional<FlowOrientation> CommandRouter::flowOrientationOverride(const SlideshowViewModel& viewModel) const
{
    if (m_parts.globalSettings.controlScope() == ControlScope::focusedOnly)
        return viewModel.flowOrientation();
    return std::nullopt;
}

FlowOrientation CommandRouter::flowOrientation(const SlideshowViewModel& viewModel) const
{
    return flowOrientationOverride(viewModel).value_or(m_parts.collageSettings.flowOrientation());
}

void CommandRouter::setFlowOrientation(FlowOrientation orientation, SlideshowViewModel& viewModel)
{
    // Tests the scope just as flowOrientationOverride does. The two must agree, or a value set
    // here would not be the one read back.
    if (m_parts.globalSettings.controlScope() == ControlScope::focusedOnly)
        viewModel.setFlowOrientation(orientation);
    else
        m_parts.collageSettings.setFlowOrientation(orientation); // persists itself
}

void CommandRouter::slideshowTimerFired(SlideshowViewModel& viewModel)
{
    if (m_parts.globalSettings.controlScope() == ControlScope::mirrored) {
        // Every screen keeps its own timer, but only the leader's moves the photos.
        if (m_parts.mirror.isLeader(viewModel.id())) {
            // The step comes before the propagation, so what goes out is the leader's state after
            // it.
            viewModel.next(Advance::automatic);
            m_parts.mirror.propagateFrom(viewModel);
        }
        return;
    }
    // Phasing needs at least two slideshows; a single one falls through to the plain advance
    // below. Ticks from slideshows other than the lead are dropped.
    if (m_parts.globalSettings.syncMode() == SyncMode::phased && m_parts.registry.size() >= 2) {
        if (m_parts.phased.isLead(viewModel))
            m_parts.phased.advance(viewModel);
        return;
    }
    viewModel.next(Advance::automatic);
}

} // namespace engine
