/*
 * Connects the slideshow views to the manager. Most calls pass straight through to it, and its
 * change signals come back out as this object's own changed(). The logic kept here is for pausing
 * and resuming: pausePlayingSlideshows returns the ids it really paused, and the caller hands that
 * list to resumeSlideshows later, so slideshows that were already paused stay so.
 */
#include "DisplayEngine/Manager/Views/LiveSlideshowViewRouting.h"

#include "DisplayEngine/Manager/SlideshowManager.h"

namespace engine {

LiveSlideshowViewRouting::LiveSlideshowViewRouting(SlideshowManager& manager, QObject* parent)
    : SlideshowViewRouting(parent), m_manager(manager)
{
    // With `this` as the context object, Qt drops both connections when the routing is destroyed,
    // so neither lambda runs on a dead object.
    connect(&manager, &SlideshowManager::changed, this, [this] { emit changed(); });
    connect(&manager.globalSettings(), &SlideshowGlobalSettings::changed, this,
            [this](SlideshowGlobalSettings::Field field) {
                // Among the global settings, the control scope is the one passed on from here; a
                // change to another field emits nothing through this connection.
                if (field == SlideshowGlobalSettings::Field::controlScope)
                    emit changed();
            });
}

std::optional<QUuid> LiveSlideshowViewRouting::focusedSlideshowId() const
{
    return m_manager.focusedSlideshowId();
}

ControlScope LiveSlideshowViewRouting::controlScope() const
{
    return m_manager.globalSettings().controlScope();
}

int LiveSlideshowViewRouting::activeSlideshowCount() const { return m_manager.activeSlideshowCount(); }

std::optional<QString> LiveSlideshowViewRouting::scopeChangeMessage() const
{
    return m_manager.scopeChangeMessage();
}

std::optional<QString> LiveSlideshowViewRouting::filterChangeMessage() const
{
    return m_manager.filterChangeMessage();
}

CollageCoordinator* LiveSlideshowViewRouting::collageCoordinator()
{
    return &m_manager.collageCoordinator();
}

CollageRole LiveSlideshowViewRouting::collageRole(const QUuid& slideshow) const
{
    return m_manager.collageRole(slideshow);
}

void LiveSlideshowViewRouting::route(RoutedCommand command, SlideshowViewModel& sender)
{
    m_manager.route(command, sender);
}

void LiveSlideshowViewRouting::setTransitionStyle(TransitionStyle style, SlideshowViewModel& sender)
{
    m_manager.setTransitionStyle(style, sender);
}

void LiveSlideshowViewRouting::setImageFilter(ImageFilter filter)
{
    m_manager.setImageFilter(filter);
}

void LiveSlideshowViewRouting::setControlScope(ControlScope scope, const QUuid& sender)
{
    m_manager.setControlScope(scope, sender);
}

void LiveSlideshowViewRouting::setDisplayMode(bool collage, CollageLayout layout, SlideshowViewModel& sender)
{
    // The views speak of collage as a yes or no; the manager takes a mode. The layout is passed
    // along in both cases.
    m_manager.setDisplayMode(collage ? SlideshowDisplayMode::collage : SlideshowDisplayMode::standard, layout,
                                  sender);
}

std::vector<QUuid> LiveSlideshowViewRouting::pausePlayingSlideshows(SlideshowViewModel& sender)
{
    std::vector<QUuid> paused;
    // Records an id only when this call changed its state. With A playing and B already paused,
    // the result holds A alone, and resuming from it leaves B paused.
    const auto pause = [&](SlideshowViewModel& slideshow) {
        if (!slideshow.isPaused()) {
            slideshow.setPaused(true);
            paused.push_back(slideshow.id());
        }
    };
    // The focused-only scope touches the sender and nothing else, even if other slideshows are
    // playing.
    if (controlScope() == ControlScope::focusedOnly) {
        pause(sender);
        return paused;
    }
    // Every screen plays on together in the other scopes, so every screen waits.
    bool senderRuns = false;
    for (const auto& [id, slideshow] : m_manager.activeSlideshows()) {
        senderRuns = senderRuns || id == sender.id();
        pause(*slideshow.viewModel);
    }
    // A sender that is not among the manager's active slideshows was missed by the walk, so it is
    // paused here. One that was found has had its turn already.
    if (!senderRuns)
        pause(sender);
    return paused;
}

void LiveSlideshowViewRouting::resumeSlideshows(const std::vector<QUuid>& ids)
{
    for (const QUuid& id : ids) {
        // Looked up afresh for each id, because a slideshow may have ended since it was paused;
        // such an id is skipped. One that is already playing again is left alone too.
        const auto found = m_manager.activeSlideshows().find(id);
        if (found != m_manager.activeSlideshows().end() && found->second.viewModel->isPaused())
            found->second.viewModel->setPaused(false);
    }
}

FlowOrientation LiveSlideshowViewRouting::flowOrientation(const SlideshowViewModel& sender) const
{
    return m_manager.flowOrientation(sender);
}

std::optional<FlowOrientation> LiveSlideshowViewRouting::flowOrientationOverride(const SlideshowViewModel& sender) const
{
    return m_manager.flowOrientationOverride(sender);
}

void LiveSlideshowViewRouting::setFlowOrientation(FlowOrientation orientation, SlideshowViewModel& sender)
{
    m_manager.setFlowOrientation(orientation, sender);
}

void LiveSlideshowViewRouting::startSlideshow(SlideshowViewModel::StartRequest request)
{
    SlideshowManager::StartRequest start;
    // The manager's request derives from the view model's, so this assignment fills just the base
    // part. The fields the manager adds keep the values they were constructed with.
    static_cast<SlideshowViewModel::StartRequest&>(start) = std::move(request);
    m_manager.startSlideshow(std::move(start));
}

} // namespace engine
