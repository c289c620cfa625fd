// The mirror leader, the walls' orientation by scope, and where every slide-timer tick goes.
#include "DisplayEngine/Manager/SlideshowManager.h"

#include "DisplayEngine/Collage/CollageSlideshowSettingsStore.h"
#include "DisplayEngine/Core/JsonCoding.h"

#include <algorithm>

namespace engine {

std::optional<QUuid> SlideshowManager::currentMirrorLeaderId() const
{
    // A stored leader that has closed leads nothing: were it kept, no running slideshow
    // would pass the leader test and every mirrored screen would stand still.
    if (m_mirrorLeaderId && record(*m_mirrorLeaderId))
        return m_mirrorLeaderId;
    if (m_focusedSlideshowId && record(*m_focusedSlideshowId))
        return m_focusedSlideshowId;
    if (m_activeSlideshows.empty())
        return std::nullopt;
    const auto first = std::min_element(m_activeSlideshows.begin(), m_activeSlideshows.end(),
                                        [](const auto& a, const auto& b) {
                                            return coding::uuidText(a.first) < coding::uuidText(b.first);
                                        });
    return first->first;
}

bool SlideshowManager::isMirrorLeader(const QUuid& id) const
{
    const auto leader = currentMirrorLeaderId();
    return leader && *leader == id;
}

void SlideshowManager::setMirrorLeader(const QUuid& id)
{
    if (!record(id) || m_mirrorLeaderId == id)
        return;
    m_mirrorLeaderId = id;
    publishChange(Field::mirrorLeaderId);
}

void SlideshowManager::propagateMirrorImage(const std::filesystem::path& photo, const QUuid& leaderId)
{
    const ManagedSlideshow* leaderRecord = record(leaderId);
    if (!leaderRecord)
        return;
    const auto leader = leaderRecord->viewModel;
    const bool avoidsDuplicates = isDuplicateAvoidanceEnabled();
    for (const auto& follower : viewModels()) {
        if (follower->id() == leaderId)
            continue;
        // By file, not by index: each screen may hold the photos in its own order.
        const auto& images = follower->images();
        const auto match =
            std::find_if(images.begin(), images.end(), [&](const ImageItem& item) { return item.url == photo; });
        if (match == images.end())
            continue;
        const int index = static_cast<int>(match - images.begin());
        // A follower shows the leader's photo without claiming it, so it gives back its own.
        if (const ImageItem* shown = follower->currentItem(); shown && avoidsDuplicates)
            m_imageClaimTracker.release(shown->url, follower->id());
        const bool paused = leader->isPaused();
        const double zoom = leader->zoomLevel();
        const QSizeF offset = leader->zoomOffset();
        follower->jumpToIndex(index); // resets zoom, so the copy comes after
        // The pause operation, not a bare flag: a paused follower must stop its own timer,
        // or it would go on advancing as soon as the scope leaves mirrored.
        follower->setPaused(paused);
        follower->setZoomLevel(zoom);
        follower->setZoomOffset(offset);
    }
}

CollageRole SlideshowManager::collageRole(const QUuid& id) const
{
    if (m_globalSettings->controlScope() != ControlScope::mirrored)
        return CollageRole::independent;
    std::vector<QUuid> walls;
    for (const auto& [wallId, slideshow] : m_activeSlideshows) {
        if (slideshow.viewModel->displayMode() == SlideshowDisplayMode::collage)
            walls.push_back(wallId);
    }
    if (walls.size() < 2)
        return CollageRole::independent;
    // Unlike the slide timer's leader, a stored leader that shows no wall plays no part here.
    QUuid leader;
    if (m_mirrorLeaderId && std::find(walls.begin(), walls.end(), *m_mirrorLeaderId) != walls.end()) {
        leader = *m_mirrorLeaderId;
    } else {
        leader = *std::min_element(walls.begin(), walls.end(), [](const QUuid& a, const QUuid& b) {
            return coding::uuidText(a) < coding::uuidText(b);
        });
    }
    return id == leader ? CollageRole::mirrorLeader : CollageRole::mirrorFollower;
}

std::optional<FlowOrientation> SlideshowManager::flowOrientationOverride(const SlideshowViewModel& viewModel) const
{
    if (m_globalSettings->controlScope() == ControlScope::focusedOnly)
        return viewModel.flowOrientation();
    return std::nullopt;
}

FlowOrientation SlideshowManager::flowOrientation(const SlideshowViewModel& viewModel) const
{
    return flowOrientationOverride(viewModel).value_or(CollageSlideshowSettingsStore::shared().flowOrientation());
}

void SlideshowManager::setFlowOrientation(FlowOrientation orientation, SlideshowViewModel& viewModel)
{
    if (m_globalSettings->controlScope() == ControlScope::focusedOnly)
        viewModel.setFlowOrientation(orientation);
    else
        CollageSlideshowSettingsStore::shared().setFlowOrientation(orientation); // persists itself
}

void SlideshowManager::slideshowTimerFired(SlideshowViewModel& viewModel)
{
    if (m_globalSettings->controlScope() == ControlScope::mirrored) {
        // Every screen keeps its own timer, but only the leader's moves the photos.
        if (isMirrorLeader(viewModel.id())) {
            viewModel.next(Advance::automatic);
            propagateFrom(viewModel);
        }
        return;
    }
    if (m_globalSettings->syncMode() == SyncMode::phased && m_activeSlideshows.size() >= 2) {
        if (isPhaseLead(viewModel))
            advancePhased(viewModel);
        return;
    }
    viewModel.next(Advance::automatic);
}

} // namespace engine
