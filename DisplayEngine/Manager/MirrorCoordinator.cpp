#include "DisplayEngine/Manager/MirrorCoordinator.h"

#include "DisplayEngine/Core/JsonCoding.h"

#include <algorithm>

namespace engine {

namespace {
bool byIdText(const QUuid& a, const QUuid& b) { return coding::uuidText(a) < coding::uuidText(b); }
} // namespace

std::optional<QUuid> MirrorCoordinator::currentLeaderId() const
{
    // A stored leader that has closed leads nothing: were it kept, no running slideshow
    // would pass the leader test and every mirrored screen would stand still.
    if (m_leaderId && m_registry.record(*m_leaderId))
        return m_leaderId;
    if (m_registry.focused())
        return m_registry.focusedId();
    const auto& all = m_registry.all();
    if (all.empty())
        return std::nullopt;
    const auto first =
        std::min_element(all.begin(), all.end(), [](const auto& a, const auto& b) { return byIdText(a.first, b.first); });
    return first->first;
}

bool MirrorCoordinator::isLeader(const QUuid& id) const
{
    const auto leader = currentLeaderId();
    return leader && *leader == id;
}

void MirrorCoordinator::setLeader(const QUuid& id)
{
    if (!m_registry.record(id) || m_leaderId == id)
        return;
    m_leaderId = id;
    m_leaderChanged();
}

void MirrorCoordinator::follow(SlideshowViewModel& follower, int index, const SlideshowViewModel& leader)
{
    // A follower shows the leader's photo without claiming it, so it gives back its own.
    if (const ImageItem* shown = follower.currentItem(); shown && m_settings.storedDuplicateAvoidance())
        m_claims.release(shown->url, follower.id());
    const bool paused = leader.isPaused();
    const double zoom = leader.zoomLevel();
    const QSizeF offset = leader.zoomOffset();
    follower.jumpToIndex(index); // resets zoom, so the copy comes after
    // The pause operation, not a bare flag: a paused follower must stop its own timer,
    // or it would go on advancing as soon as the scope leaves mirrored.
    follower.setPaused(paused);
    follower.setZoomLevel(zoom);
    follower.setZoomOffset(offset);
}

namespace {
// By file, not by index: each screen may hold the photos in its own order.
std::optional<int> indexOf(const SlideshowViewModel& viewModel, const std::filesystem::path& photo)
{
    const auto& images = viewModel.images();
    const auto match = std::find_if(images.begin(), images.end(), [&](const ImageItem& item) { return item.url == photo; });
    if (match == images.end())
        return std::nullopt;
    return static_cast<int>(match - images.begin());
}
} // namespace

void MirrorCoordinator::propagate(const std::filesystem::path& photo, const QUuid& leaderId)
{
    const ManagedSlideshow* leaderRecord = m_registry.record(leaderId);
    if (!leaderRecord)
        return;
    const auto leader = leaderRecord->viewModel;
    for (const auto& follower : m_registry.viewModels()) {
        if (follower->id() == leaderId)
            continue;
        if (const auto index = indexOf(*follower, photo))
            follow(*follower, *index, *leader);
    }
}

void MirrorCoordinator::propagateFrom(SlideshowViewModel& leader)
{
    if (const ImageItem* item = leader.currentItem())
        propagate(std::filesystem::path(item->url), leader.id());
}

void MirrorCoordinator::join(SlideshowViewModel& newcomer)
{
    const ManagedSlideshow* leader = m_leaderId ? m_registry.record(*m_leaderId) : nullptr;
    if (!leader) {
        const auto& all = m_registry.all();
        const auto other =
            std::find_if(all.begin(), all.end(), [&](const auto& entry) { return entry.first != newcomer.id(); });
        leader = other == all.end() ? nullptr : &other->second;
    }
    const ImageItem* shown = leader ? leader->viewModel->currentItem() : nullptr;
    if (!shown)
        return;
    if (const auto index = indexOf(newcomer, std::filesystem::path(shown->url)))
        follow(newcomer, *index, *leader->viewModel);
}

CollageRole MirrorCoordinator::collageRole(const QUuid& id) const
{
    if (m_settings.controlScope() != ControlScope::mirrored)
        return CollageRole::independent;
    std::vector<QUuid> walls;
    for (const auto& [wallId, slideshow] : m_registry.all()) {
        if (slideshow.viewModel->displayMode() == SlideshowDisplayMode::collage)
            walls.push_back(wallId);
    }
    if (walls.size() < 2)
        return CollageRole::independent;
    // Unlike the slide timer's leader, a stored leader that shows no wall plays no part here.
    QUuid leader;
    if (m_leaderId && std::find(walls.begin(), walls.end(), *m_leaderId) != walls.end())
        leader = *m_leaderId;
    else
        leader = *std::min_element(walls.begin(), walls.end(), byIdText);
    return id == leader ? CollageRole::mirrorLeader : CollageRole::mirrorFollower;
}

} // namespace engine
