/*
 * Turns clicks, drags, pinches, wheel steps and menu actions into changes of the slideshow's view
 * model. Gesture state is shared between item views, so a drag or zoom begun on one layer is known
 * to the others. The model takes a smart zoom's target at once, and the displayed level and offset
 * ease towards it on a timer. Continuous gestures remember their starting value at the first
 * change and must be closed by their matching end call.
 */
#include "DisplayEngine/MediaViews/SlideshowItemInteraction.h"

#include "DisplayEngine/Playback/SlideshowViewModel.h"

#include <algorithm>
#include <cmath>

namespace engine {

// Without a shared gesture state the object makes its own, so the pointer is not null afterwards
// if the caller passes none.
SlideshowItemInteraction::SlideshowItemInteraction(SlideshowViewModel& viewModel,
                                                   std::shared_ptr<SlideshowGestureState> gestureState,
                                                   double minimumZoomLevel, platform::Scheduler& scheduler)
    : m_viewModel(viewModel)
    , m_gestureState(gestureState ? std::move(gestureState) : std::make_shared<SlideshowGestureState>())
    , m_minimumZoomLevel(minimumZoomLevel)
    , m_scheduler(scheduler)
{
}

SlideshowItemInteraction::~SlideshowItemInteraction() = default;

platform::MonotonicTime SlideshowItemInteraction::now() const
{
    return m_scheduler.monotonicClock().now();
}

bool SlideshowItemInteraction::zoomSettling() const
{
    // Compared this way round so the distant past cannot overflow.
    return m_gestureState->zoomEndTime > now() - platform::toDuration(platform::Seconds(zoomSettleSeconds));
}

void SlideshowItemInteraction::revealControls()
{
    m_viewModel.revealControls();
}

void SlideshowItemInteraction::handleClick(QPointF translation, QPointF location, bool zoomModifierHeld)
{
    // Movement of clickSlop or more on either axis makes it a drag, not a click.
    if (std::abs(translation.x()) >= clickSlop || std::abs(translation.y()) >= clickSlop)
        return;
    auto& gestures = *m_gestureState;
    // The release of a pinch or the end of a zoom is never taken for a click.
    if (gestures.isDragging || gestures.isZooming)
        return;
    if (zoomSettling())
        return;
    if (m_viewModel.settings().enableSmartZoom && zoomModifierHeld) {
        zoomImage(location, m_size);
        return;
    }
    // Side clicks navigate only at exactly 1.0; zoomed in or out, a plain click does nothing.
    if (m_viewModel.zoomLevel() == 1.0)
        handleImageSideClick(location.x(), m_size.width());
}

void SlideshowItemInteraction::handleImageSideClick(double x, double width)
{
    Step step;
    // In a view 1000 wide, x below 450 steps back and above 550 steps on; the band from 450 to 550
    // is neutral.
    if (x < 0.45 * width)
        step = Step::previous;
    else if (x > 0.55 * width)
        step = Step::next;
    else
        return;
    SlideshowRouting* manager = m_viewModel.manager();
    // The navigator takes precedence, then the manager; the model steps by itself only when
    // neither is set.
    if (m_navigator)
        m_navigator(step);
    else if (manager && step == Step::previous)
        manager->previousImage(m_viewModel);
    else if (manager)
        manager->nextImage(m_viewModel);
    else if (step == Step::previous)
        m_viewModel.previous();
    else
        m_viewModel.next(Advance::manual);
    revealControls();
}

void SlideshowItemInteraction::zoomImage(QPointF toward, QSizeF size)
{
    // Read before the model changes. If an earlier zoom is still easing, the new one starts from
    // what is on screen, without a jump.
    const double fromZoom = displayedZoomLevel();
    const QSizeF fromOffset = displayedZoomOffset();
    if (m_viewModel.zoomLevel() > 1.05) {
        m_viewModel.setZoomLevel(1.0);
        m_viewModel.setZoomOffset(QSizeF(0, 0));
    } else {
        const double zoom = m_viewModel.smartZoomLevel();
        // Keeps the clicked point under the pointer.
        m_viewModel.setZoomLevel(zoom);
        // At zoom 3 in a view 1000 wide, a click at x 300 gives 2 * (500 - 300) = 400. The point
        // lay 200 left of centre; scaling about the centre puts it 600 left, and the offset brings
        // it back to 200.
        m_viewModel.setZoomOffset(QSizeF((zoom - 1) * (size.width() / 2 - toward.x()),
                                         (zoom - 1) * (size.height() / 2 - toward.y())));
    }
    m_zoomEasing = ZoomEasing{AnimationRecord{now(), smartZoomSeconds, AnimationCurve::easeInOut, 0.0, 1.0},
                              fromZoom, m_viewModel.zoomLevel(), fromOffset, m_viewModel.zoomOffset()};
    m_zoomEasingFrames = m_scheduler.schedule(
        platform::Seconds(1.0 / 60), platform::Repeat::repeating, [this] {
            // No fraction means the easing has run out or been overtaken. The callback below still
            // runs once more, so the last frame shows the model's own values.
            if (!zoomEasingFraction()) {
                m_zoomEasing.reset();
                // Stopped rather than destroyed: this runs inside the timer's own callback.
                m_zoomEasingFrames->cancel();
            }
            if (m_animationFrame)
                m_animationFrame();
        });
    // Starts the settling time, during which further clicks and double clicks are ignored.
    m_gestureState->zoomEndTime = now();
    revealControls();
}

std::optional<double> SlideshowItemInteraction::zoomEasingFraction() const
{
    if (!m_zoomEasing)
        return std::nullopt;
    const auto& easing = *m_zoomEasing;
    // A wheel step, drag or navigation that alters the model's zoom ends the easing at once, so
    // the display follows the new value instead of the old target.
    if (m_viewModel.zoomLevel() != easing.toZoom || m_viewModel.zoomOffset() != easing.toOffset)
        return std::nullopt;
    const auto end = easing.progress.start + platform::toDuration(platform::Seconds(easing.progress.duration));
    const auto current = now();
    if (current >= end)
        return std::nullopt;
    return easing.progress.valueAt(current);
}

double SlideshowItemInteraction::displayedZoomLevel() const
{
    const auto fraction = zoomEasingFraction();
    if (!fraction)
        return m_viewModel.zoomLevel();
    // Halfway from 1 to 2.5, at fraction 0.5, this gives 1.75.
    return m_zoomEasing->fromZoom + (m_zoomEasing->toZoom - m_zoomEasing->fromZoom) * *fraction;
}

QSizeF SlideshowItemInteraction::displayedZoomOffset() const
{
    const auto fraction = zoomEasingFraction();
    if (!fraction)
        return m_viewModel.zoomOffset();
    return m_zoomEasing->fromOffset + (m_zoomEasing->toOffset - m_zoomEasing->fromOffset) * *fraction;
}

void SlideshowItemInteraction::handleDragChanged(QPointF translation)
{
    if (!(m_viewModel.zoomLevel() > 1.0))
        return;
    auto& gestures = *m_gestureState;
    // The translation counts from the start of the drag, so the offset is remembered once and
    // added to. From 40, translations of 10 and then 25 give 50 and 65, not 75.
    if (!gestures.isDragging) {
        gestures.isDragging = true;
        gestures.lastDragValue = m_viewModel.zoomOffset();
    }
    m_viewModel.setZoomOffset(QSizeF(gestures.lastDragValue.width() + translation.x(),
                                     gestures.lastDragValue.height() + translation.y()));
    revealControls();
}

void SlideshowItemInteraction::handleDragEnded()
{
    m_gestureState->isDragging = false;
    m_gestureState->lastDragValue = m_viewModel.zoomOffset();
}

void SlideshowItemInteraction::handleMagnificationChanged(double scale)
{
    auto& gestures = *m_gestureState;
    if (!gestures.isZooming) {
        gestures.isZooming = true;
        gestures.lastZoomLevel = m_viewModel.zoomLevel();
    }
    // The scale is relative to the level at the pinch's start: from 2, a scale of 1.5 asks for 3.
    // The minimum is applied last and wins if the two limits cross.
    m_viewModel.setZoomLevel(std::max(m_minimumZoomLevel, std::min(gestures.lastZoomLevel * scale, maximumZoomLevel)));
    revealControls();
}

void SlideshowItemInteraction::handleMagnificationEnded()
{
    m_gestureState->isZooming = false;
    m_gestureState->lastZoomLevel = m_viewModel.zoomLevel();
    // Lets the settling check reject a click that comes as the fingers lift.
    m_gestureState->zoomEndTime = now();
}

void SlideshowItemInteraction::handleScrollPan(double deltaX, double deltaY)
{
    // Only the vertical direction is reversed; the horizontal one stays as delivered.
    if (m_viewModel.settings().naturalScrollingForPan)
        deltaY = -deltaY;
    const QSizeF offset = m_viewModel.zoomOffset();
    m_viewModel.setZoomOffset(QSizeF(offset.width() + deltaX, offset.height() + deltaY));
    revealControls();
}

void SlideshowItemInteraction::handleScrollZoom(double step)
{
    // Steps add to the level rather than multiply it, unlike a pinch.
    m_viewModel.setZoomLevel(std::max(m_minimumZoomLevel, std::min(m_viewModel.zoomLevel() + step, maximumZoomLevel)));
    m_gestureState->zoomEndTime = now();
    m_gestureState->lastZoomLevel = m_viewModel.zoomLevel();
    revealControls();
}

void SlideshowItemInteraction::handleImageDoubleClick()
{
    if (!m_viewModel.settings().enableSmartZoom)
        return;
    const auto& gestures = *m_gestureState;
    if (gestures.isDragging || gestures.isZooming)
        return;
    // Aiming at the centre makes the offset (0, 0) when zooming in, wherever the double click
    // fell.
    if (!zoomSettling())
        zoomImage(QPointF(m_size.width() / 2, m_size.height() / 2), m_size);
}

void SlideshowItemInteraction::handleContextMenuAction()
{
    const bool wasPaused = m_viewModel.isPaused();
    if (!wasPaused) {
        // Marked before the toggle, so the model already knows the reason when its pause state
        // changes. A slideshow that was already paused is left untouched and is not resumed later.
        m_viewModel.setPausedForContextMenu(true);
        m_viewModel.togglePause();
    }
    if (m_showNewTagForImage || m_showTagManagementFromContext) {
        // Closing the sheet resumes exactly when this action paused the slideshow.
        m_pausedForTagInteraction = !wasPaused;
        return;
    }
    if (!wasPaused) {
        m_contextMenuResume = m_scheduler.schedule(
            platform::Seconds(0.5), platform::Repeat::once, [this] {
                // If the mark was cleared during the half second, nothing is toggled; a second
                // toggle would undo the newer state.
                if (m_viewModel.pausedForContextMenu()) {
                    m_viewModel.setPausedForContextMenu(false);
                    m_viewModel.togglePause();
                }
            });
    }
}

void SlideshowItemInteraction::endTagInteraction()
{
    if (!m_pausedForTagInteraction)
        return;
    // Cleared first, so a repeated call returns early and cannot toggle the pause twice.
    m_pausedForTagInteraction = false;
    m_viewModel.setPausedForContextMenu(false);
    m_viewModel.togglePause();
}

} // namespace engine
