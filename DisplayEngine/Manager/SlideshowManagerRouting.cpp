// Commands routed by the control scope, the scope change and the two notices.
#include "DisplayEngine/Manager/SlideshowManager.h"

#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Core/EngineServices.h"

namespace engine {

namespace {

constexpr platform::Seconds noticeLifetime{2.0};

bool isKioskMode() { return EngineServices::hostShell()->isKioskMode(); }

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

void SlideshowManager::route(SlideshowViewModel& sender, LinkedReach linked, MirroredReach mirrored,
                             const std::function<void(SlideshowViewModel&)>& action)
{
    // A sender the registry does not hold (a model run without the manager's windows)
    // still obeys its own command.
    const auto everyOne = [&] {
        if (!record(sender.id()))
            action(sender);
        for (const auto& viewModel : viewModels())
            action(*viewModel);
    };
    switch (m_globalSettings->controlScope()) {
    case ControlScope::focusedOnly:
        action(sender);
        return;
    case ControlScope::all:
        if (linked == LinkedReach::every)
            everyOne();
        else
            action(sender);
        return;
    case ControlScope::mirrored:
        if (mirrored == MirroredReach::every) {
            everyOne();
            return;
        }
        setMirrorLeader(sender.id());
        action(sender);
        propagateFrom(sender);
        return;
    }
}

void SlideshowManager::propagateFrom(SlideshowViewModel& leader)
{
    if (const ImageItem* item = leader.currentItem())
        propagateMirrorImage(std::filesystem::path(item->url), leader.id());
}

void SlideshowManager::previousImage(SlideshowViewModel& sender)
{
    cancelPendingPhasedAdvances();
    route(sender, LinkedReach::every, MirroredReach::leaderRule, [](SlideshowViewModel& each) { each.previous(); });
}

void SlideshowManager::nextImage(SlideshowViewModel& sender)
{
    cancelPendingPhasedAdvances();
    route(sender, LinkedReach::every, MirroredReach::leaderRule,
          [](SlideshowViewModel& each) { each.next(Advance::manual); });
}

void SlideshowManager::togglePlayPause(SlideshowViewModel& sender)
{
    cancelPendingPhasedAdvances();
    if (m_globalSettings->controlScope() != ControlScope::all) {
        route(sender, LinkedReach::every, MirroredReach::leaderRule, [](SlideshowViewModel& each) { each.togglePause(); });
        return;
    }
    // A folder sub-selection plays on its own; the others flip together.
    if (sender.isFolderSubselection()) {
        sender.togglePause();
        return;
    }
    if (!record(sender.id()))
        sender.togglePause();
    for (const auto& viewModel : viewModels()) {
        if (!viewModel->isFolderSubselection())
            viewModel->togglePause();
    }
}

SlideshowViewModel* SlideshowManager::commandTarget() const
{
    if (const ManagedSlideshow* focused = m_focusedSlideshowId ? record(*m_focusedSlideshowId) : nullptr)
        return focused->viewModel.get();
    return m_activeSlideshows.empty() ? nullptr : m_activeSlideshows.begin()->second.viewModel.get();
}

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
    route(sender, LinkedReach::every, MirroredReach::every, [](SlideshowViewModel& each) { each.toggleCrossFade(); });
}

void SlideshowManager::setTransitionStyle(TransitionStyle style, SlideshowViewModel& sender)
{
    route(sender, LinkedReach::every, MirroredReach::every,
          [style](SlideshowViewModel& each) { each.setTransitionStyle(style); });
}

void SlideshowManager::setDisplayMode(SlideshowDisplayMode mode, CollageLayout layout, SlideshowViewModel& sender)
{
    route(sender, LinkedReach::every, MirroredReach::every, [mode, layout](SlideshowViewModel& each) {
        each.setCollageLayout(layout);
        each.setDisplayMode(mode);
    });
}

void SlideshowManager::toggleCollageMode(SlideshowViewModel& sender)
{
    const SlideshowDisplayMode mode = sender.displayMode() == SlideshowDisplayMode::collage
        ? SlideshowDisplayMode::standard
        : SlideshowDisplayMode::collage;
    setDisplayMode(mode, sender.collageLayout(), sender);
}

void SlideshowManager::enterCollage(const QUuid& slideshowId, CollageLayout layout)
{
    const ManagedSlideshow* slideshow = record(slideshowId);
    if (!slideshow)
        return;
    const auto viewModel = slideshow->viewModel;
    viewModel->setCollageLayout(layout);
    viewModel->setDisplayMode(SlideshowDisplayMode::collage);
}

// ---------------------------------------------------------------- scope

void SlideshowManager::restartLinkedTimers()
{
    for (const auto& viewModel : viewModels()) {
        if (viewModel->settings().autoAdvance && !viewModel->isPaused() &&
            viewModel->displayMode() == SlideshowDisplayMode::standard)
            viewModel->startSlideTimer();
    }
}

void SlideshowManager::setControlScope(ControlScope scope, const QUuid& sender)
{
    if (m_globalSettings->controlScope() == scope)
        return;
    cancelPendingPhasedAdvances();
    m_globalSettings->setControlScope(scope);
    showScopeChangeToast(scope);
    switch (scope) {
    case ControlScope::mirrored:
        setMirrorLeader(sender);
        if (const ManagedSlideshow* leader = record(sender))
            propagateFrom(*leader->viewModel);
        restartLinkedTimers();
        break; // the walls' mirror stays as it is
    case ControlScope::all:
        restartLinkedTimers();
        clearCollageMirror();
        break;
    case ControlScope::focusedOnly:
        clearCollageMirror();
        break;
    }
    if (const ManagedSlideshow* slideshow = record(sender)) {
        // Independent walls go back to their own orientations; linked and mirrored walls
        // all follow the shared one, which becomes the sender's.
        auto& store = CollageSlideshowSettingsStore::shared();
        store.setFlowOrientation(scope == ControlScope::focusedOnly ? store.flowOrientation()
                                                                    : slideshow->viewModel->flowOrientation());
    }
}

void SlideshowManager::scheduleNoticeClear(std::function<void()> clear)
{
    std::erase_if(m_noticeTimers, [](const auto& timer) { return !timer->isActive(); });
    m_noticeTimers.push_back(
        platform::Scheduler::current().schedule(noticeLifetime, platform::Repeat::once, std::move(clear)));
}

void SlideshowManager::showScopeChangeToast(ControlScope scope)
{
    if (isKioskMode())
        return;
    const QString text = scopeNotice(scope);
    m_scopeChangeMessage = text;
    publishChange(Field::scopeChangeMessage);
    // Cleared by text: the same notice shown again meanwhile goes with the earlier one.
    scheduleNoticeClear([this, text] {
        if (m_scopeChangeMessage == text) {
            m_scopeChangeMessage.reset();
            publishChange(Field::scopeChangeMessage);
        }
    });
}

void SlideshowManager::setImageFilter(ImageFilter filter)
{
    if (isKioskMode())
        return;
    m_filterChangeMessage = QString::fromUtf8(title(filter).data(), static_cast<qsizetype>(title(filter).size()));
    publishChange(Field::filterChangeMessage);
    const std::int64_t generation = ++m_filterToastGeneration;
    scheduleNoticeClear([this, generation] {
        if (m_filterToastGeneration == generation) {
            m_filterChangeMessage.reset();
            publishChange(Field::filterChangeMessage);
        }
    });
}

// ---------------------------------------------------------------- bulk state copies

void SlideshowManager::copyPlaybackState(const QUuid& sourceId)
{
    const ManagedSlideshow* found = record(sourceId);
    if (!found)
        return;
    const auto source = found->viewModel;
    for (const auto& viewModel : viewModels()) {
        if (viewModel->id() == sourceId)
            continue;
        // Through the jump, so the photo on screen follows the index; an index this
        // slideshow does not have leaves it where it is.
        if (source->currentIndex() < static_cast<int>(viewModel->images().size()))
            viewModel->jumpToIndex(source->currentIndex());
        viewModel->setPaused(source->isPaused());
        viewModel->setZoomLevel(source->zoomLevel());
        viewModel->setZoomOffset(source->zoomOffset());
    }
}

void SlideshowManager::resyncTimers(SlideshowViewModel& source)
{
    if (source.isFolderSubselection())
        return;
    const bool paused = source.isPaused();
    for (const auto& viewModel : viewModels()) {
        if (viewModel->id() != source.id() && !viewModel->isFolderSubselection() && viewModel->isPaused() != paused)
            viewModel->setPaused(paused);
    }
}

} // namespace engine
