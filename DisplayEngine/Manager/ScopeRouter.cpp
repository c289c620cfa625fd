/*
 * Sends a slideshow command to the view models that the control scope reaches, and copies pause,
 * position and zoom between them. The scope is read from the settings on each call, so a change
 * takes effect with the next command. Under the mirror leader rule the sender becomes leader,
 * acts, and then has its new state passed on by the mirror coordinator. The functions after the
 * play/pause toggle walk the registry without testing the scope, so that choice lies with the
 * caller.
 */
#include "DisplayEngine/Manager/ScopeRouter.h"

namespace engine {

void ScopeRouter::route(SlideshowViewModel& sender, LinkedReach linked, MirroredReach mirrored,
                        const std::function<void(SlideshowViewModel&)>& action)
{
    // A sender the registry does not hold (a model run without the manager's windows)
    // still obeys its own command.
    const auto everyOne = [&] {
        if (!m_registry.record(sender.id()))
            action(sender);
        for (const auto& viewModel : m_registry.viewModels())
            action(*viewModel);
    };
    switch (m_settings.controlScope()) {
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
        // The action runs before the propagation, so followers copy the photo, pause and zoom it
        // leaves behind. A sender that is not registered acts alone here, since both coordinator
        // calls ignore it.
        m_mirror.setLeader(sender.id());
        action(sender);
        m_mirror.propagateFrom(sender);
        return;
    }
}

void ScopeRouter::togglePlayPause(SlideshowViewModel& sender)
{
    if (m_settings.controlScope() != ControlScope::all) {
        // In mirrored scope only the leader flips; followers holding its photo take the resulting
        // state, so one that was out of step is not flipped the wrong way.
        route(sender, LinkedReach::every, MirroredReach::leaderRule, [](SlideshowViewModel& each) { each.togglePause(); });
        return;
    }
    // A folder sub-selection plays on its own; the others flip together.
    if (sender.isFolderSubselection()) {
        sender.togglePause();
        return;
    }
    if (!m_registry.record(sender.id()))
        sender.togglePause();
    for (const auto& viewModel : m_registry.viewModels()) {
        if (!viewModel->isFolderSubselection())
            viewModel->togglePause();
    }
}

void ScopeRouter::followLinkedPauseState(SlideshowViewModel& viewModel)
{
    for (const auto& [id, other] : m_registry.all()) {
        if (id != viewModel.id() && !other.viewModel->isFolderSubselection()) {
            viewModel.setPaused(other.viewModel->isPaused());
            return;
        }
    }
}

void ScopeRouter::restartLinkedTimers()
{
    for (const auto& viewModel : m_registry.viewModels()) {
        if (viewModel->settings().autoAdvance && !viewModel->isPaused() &&
            viewModel->displayMode() == SlideshowDisplayMode::standard)
            viewModel->startSlideTimer();
    }
}

void ScopeRouter::copyPlaybackState(const QUuid& sourceId)
{
    const ManagedSlideshow* found = m_registry.record(sourceId);
    if (!found)
        return;
    const auto source = found->viewModel;
    for (const auto& viewModel : m_registry.viewModels()) {
        if (viewModel->id() == sourceId)
            continue;
        // Through the jump, so the photo on screen follows the index; an index this
        // slideshow does not have leaves it where it is.
        if (source->currentIndex() < static_cast<int>(viewModel->images().size()))
            viewModel->jumpToIndex(source->currentIndex());
        // Zoom comes after the jump, which resets it. With the source at index 7, a slideshow of
        // five photos keeps its own photo but still takes pause and zoom.
        viewModel->setPaused(source->isPaused());
        viewModel->setZoomLevel(source->zoomLevel());
        viewModel->setZoomOffset(source->zoomOffset());
    }
}

void ScopeRouter::resyncTimers(SlideshowViewModel& source)
{
    if (source.isFolderSubselection())
        return;
    const bool paused = source.isPaused();
    for (const auto& viewModel : m_registry.viewModels()) {
        if (viewModel->id() != source.id() && !viewModel->isFolderSubselection() && viewModel->isPaused() != paused)
            viewModel->setPaused(paused);
    }
}

} // namespace engine
