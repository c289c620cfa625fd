/*
 * Moves a slideshow window from one item to the next over two layers that swap roles. `show` puts
 * the new item on the hidden layer at progress 0 and schedules a settle step; that step starts the
 * animation and the drift and schedules the finish step, which empties the layer left behind.
 * Items that need no transition go through `showImmediately`, which uses the primary layer. A
 * generation number ties each scheduled step to the `show` that asked for it, and the host hears
 * of each value through `publish`.
 */
#include "DisplayEngine/Playback/SlideshowTransition.h"

#include "DisplayEngine/Playback/ReducedMotion.h"
#include "DisplayEngine/Playback/TransitionVocabulary.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

namespace {

// One frame, so the incoming layer is on screen at progress 0 before it starts to move.
constexpr double transitionSettleSeconds = 0.016;
constexpr double minimumTransitionSeconds = 0.01;

bool isAnimatedItem(const ImageItem& item) { return item.animationType != AnimationType::none; }

} // namespace

// `T` is deduced from both arguments and must come out the same, which is why callers spell out
// `std::optional<ImageItem>(...)` instead of passing a bare item.
template <typename T>
void SlideshowTransition::publish(T& member, T value, TransitionField field)
{
    member = std::move(value);
    m_host.announce(field);
}

void SlideshowTransition::setTransitionProgress(double value, std::optional<AnimationRecord> animation)
{
    // The record is stored before the value is announced, so a listener that reads both on the
    // announcement gets a matching pair.
    m_transitionProgressAnimation = animation;
    publish(m_transitionProgress, value, TransitionField::transitionProgress);
}

void SlideshowTransition::setKenBurnsProgress(double value, std::optional<AnimationRecord> animation)
{
    m_kenBurnsProgressAnimation = animation;
    publish(m_kenBurnsProgress, value, TransitionField::kenBurnsProgress);
}

TransitionMotion SlideshowTransition::transitionMotion() const
{
    TransitionMotion motion;
    motion.style = m_activeTransitionStyle;
    motion.progress = m_transitionProgress;
    motion.direction = m_transitionDirection;
    motion.kenBurnsVector = m_kenBurnsVector;
    motion.kenBurnsAmount = m_kenBurnsProgress;
    motion.outgoingKenBurnsVector = m_outgoingKenBurnsVector;
    motion.outgoingKenBurnsAmount = m_outgoingKenBurnsAmount;
    return motion;
}

// The stored progress already holds the end value while an animation runs; this replaces it with
// the value the record gives for `time`. Without a record the stored value stands.
TransitionMotion SlideshowTransition::transitionMotionAt(platform::MonotonicTime time) const
{
    TransitionMotion motion = transitionMotion();
    if (m_transitionProgressAnimation)
        motion.progress = m_transitionProgressAnimation->valueAt(time);
    if (m_kenBurnsProgressAnimation)
        motion.kenBurnsAmount = m_kenBurnsProgressAnimation->valueAt(time);
    return motion;
}

TransitionStyle SlideshowTransition::styleForShow() const
{
    const TransitionStyle configured = m_host.transitionTiming().configuredStyle;
    // Asked before the random draw, so under reduced motion any style but none becomes a
    // cross-fade and no drift starts.
    if (isReducedMotionRequested())
        return configured == TransitionStyle::none ? TransitionStyle::none : TransitionStyle::crossFade;
    if (configured == TransitionStyle::random) {
        // The closed range's top end would be one past the pool; it falls on the last style.
        const double count = static_cast<double>(transitionRandomPool.size());
        // In a pool of four, a draw of 2.7 picks index 2 and a draw of 4.0 is clamped to 3.
        const auto pick = static_cast<std::size_t>(std::clamp(std::floor(m_random(0, count)), 0.0, count - 1));
        return transitionRandomPool[pick];
    }
    return configured;
}

double SlideshowTransition::kenBurnsSpan() const
{
    const Timing timing = m_host.transitionTiming();
    // The drift lasts at least as long as the transition: a slide of 5 s with a transition of 8 s
    // drifts for 8 s.
    return std::max(timing.slideDuration, timing.transitionDuration);
}

void SlideshowTransition::show(const ImageItem& item, TransitionDirection direction)
{
    m_transitionTask.reset();
    // The opacities swap at the start of a transition, so a `show` that interrupts one treats the
    // item still coming in as the visible one and replaces that. A tie counts as primary.
    const bool primaryVisible = m_primaryOpacity >= m_secondaryOpacity;
    const std::optional<ImageItem>& visibleItem = primaryVisible ? m_primaryImage : m_secondaryImage;
    const TransitionStyle style =
        isAnimatedItem(item) || (visibleItem && isAnimatedItem(*visibleItem)) ? TransitionStyle::none : styleForShow();
    if (!visibleItem || style == TransitionStyle::none) {
        // A step scheduled by an earlier `show` no longer matches this number and does nothing.
        // The interrupted transition will not reach its finish step, so its flag is lowered here.
        ++m_transitionGeneration;
        publish(m_isTransitioning, false, TransitionField::isTransitioning);
        showImmediately(item, style);
        return;
    }
    // Must come before the style and progress are overwritten, because it reads the style and
    // drift of the item that is leaving.
    captureOutgoingKenBurns();
    publish(m_isTransitioning, true, TransitionField::isTransitioning);
    publish(m_activeTransitionStyle, style, TransitionField::activeTransitionStyle);
    publish(m_transitionDirection, direction, TransitionField::transitionDirection);
    const int generation = ++m_transitionGeneration;
    // A zero or negative duration is raised to the minimum. So is NaN: the comparison inside
    // `std::max` is then false and the first argument is returned.
    const double duration = std::max(minimumTransitionSeconds, m_host.transitionTiming().transitionDuration);

    // The start values, without animation.
    setTransitionProgress(0.0, std::nullopt);
    setKenBurnsProgress(0.0, std::nullopt);
    // The new item takes the layer that is not visible. Its opacity goes to 1 at once; the gradual
    // part of the change is carried by the transition progress.
    if (primaryVisible) {
        publish(m_isPrimaryLayerActive, false, TransitionField::isPrimaryLayerActive);
        publish(m_secondaryImage, std::optional<ImageItem>(item), TransitionField::secondaryImage);
        publish(m_primaryOpacity, 0.0, TransitionField::primaryOpacity);
        publish(m_secondaryOpacity, 1.0, TransitionField::secondaryOpacity);
    } else {
        publish(m_isPrimaryLayerActive, true, TransitionField::isPrimaryLayerActive);
        publish(m_primaryImage, std::optional<ImageItem>(item), TransitionField::primaryImage);
        publish(m_primaryOpacity, 1.0, TransitionField::primaryOpacity);
        publish(m_secondaryOpacity, 0.0, TransitionField::secondaryOpacity);
    }
    m_transitionTask = m_scheduler.schedule(
        platform::Seconds(transitionSettleSeconds), platform::Repeat::once,
        [this, generation, style, duration] { transitionSettled(generation, style, duration); });
}

void SlideshowTransition::transitionSettled(int generation, TransitionStyle style, double duration)
{
    if (generation != m_transitionGeneration)
        return;
    // The value jumps to its end, and the record describes the way there from 0 to 1, which
    // `transitionMotionAt` reads.
    setTransitionProgress(1.0, AnimationRecord{monotonicNow(), duration, AnimationCurve::easeInOut, 0.0, 1.0});
    startKenBurns(style);
    m_transitionTask = m_scheduler.schedule(
        platform::Seconds(duration), platform::Repeat::once, [this, generation] { transitionFinished(generation); });
}

void SlideshowTransition::transitionFinished(int generation)
{
    if (generation != m_transitionGeneration)
        return;
    publish(m_isTransitioning, false, TransitionField::isTransitioning);
    // The active flag was switched in `show`, so the other layer is the one that has been left.
    if (m_isPrimaryLayerActive)
        publish(m_secondaryImage, std::optional<ImageItem>(), TransitionField::secondaryImage);
    else
        publish(m_primaryImage, std::optional<ImageItem>(), TransitionField::primaryImage);
    publish(m_outgoingKenBurnsAmount, 0.0, TransitionField::outgoingKenBurnsAmount);
    publish(m_outgoingKenBurnsVector, QSizeF(0, 0), TransitionField::outgoingKenBurnsVector);
}

void SlideshowTransition::showImmediately(const ImageItem& item, std::optional<TransitionStyle> requestedStyle)
{
    m_transitionTask.reset();
    const TransitionStyle style =
        requestedStyle ? *requestedStyle : (isAnimatedItem(item) ? TransitionStyle::none : styleForShow());
    publish(m_primaryImage, std::optional<ImageItem>(item), TransitionField::primaryImage);
    publish(m_secondaryImage, std::optional<ImageItem>(), TransitionField::secondaryImage);
    publish(m_primaryOpacity, 1.0, TransitionField::primaryOpacity);
    publish(m_secondaryOpacity, 0.0, TransitionField::secondaryOpacity);
    publish(m_isPrimaryLayerActive, true, TransitionField::isPrimaryLayerActive);
    setTransitionProgress(1.0, std::nullopt);
    // Clears the old start time and outgoing drift first, because `startKenBurns` returns early
    // for other styles and would leave them standing.
    resetKenBurns();
    publish(m_activeTransitionStyle, style, TransitionField::activeTransitionStyle);
    startKenBurns(style);
}

void SlideshowTransition::startKenBurns(TransitionStyle style)
{
    // A drift starts only at a zoom of exactly 1, so a zoomed view is not moved.
    if (style != TransitionStyle::kenBurns || m_host.transitionTiming().zoomLevel != 1.0)
        return;
    // An angle from the full circle gives a direction of length 1; a quarter turn, for example,
    // gives about (0, 1).
    const double angle = m_random(0, 2 * std::numbers::pi);
    publish(m_kenBurnsVector, QSizeF(std::cos(angle), std::sin(angle)), TransitionField::kenBurnsVector);
    m_kenBurnsStart = monotonicNow();
    // The curve is linear, which is what lets `captureOutgoingKenBurns` work out the amount by
    // dividing elapsed time by the span.
    setKenBurnsProgress(1.0, AnimationRecord{*m_kenBurnsStart, kenBurnsSpan(), AnimationCurve::linear, 0.0, 1.0});
}

void SlideshowTransition::captureOutgoingKenBurns()
{
    if (m_activeTransitionStyle == TransitionStyle::kenBurns && m_kenBurnsStart) {
        const double elapsed = std::chrono::duration_cast<platform::Seconds>(monotonicNow() - *m_kenBurnsStart).count();
        const double span = kenBurnsSpan();
        double amount = 1.0;
        // After 2 s of a 5 s span the amount is 0.4, and after 7 s it is held at 1. A span that is
        // not positive counts as a finished drift.
        if (span > 0) {
            const double quotient = elapsed / span;
            amount = std::isnan(quotient) ? 0.0 : std::clamp(quotient, 0.0, 1.0);
        }
        publish(m_outgoingKenBurnsAmount, amount, TransitionField::outgoingKenBurnsAmount);
        publish(m_outgoingKenBurnsVector, m_kenBurnsVector, TransitionField::outgoingKenBurnsVector);
    } else {
        publish(m_outgoingKenBurnsAmount, 0.0, TransitionField::outgoingKenBurnsAmount);
        publish(m_outgoingKenBurnsVector, QSizeF(0, 0), TransitionField::outgoingKenBurnsVector);
    }
}

void SlideshowTransition::resetKenBurns()
{
    setKenBurnsProgress(0.0, std::nullopt);
    m_kenBurnsStart.reset();
    publish(m_outgoingKenBurnsAmount, 0.0, TransitionField::outgoingKenBurnsAmount);
    publish(m_outgoingKenBurnsVector, QSizeF(0, 0), TransitionField::outgoingKenBurnsVector);
}

void SlideshowTransition::resetLayers()
{
    // These are the values the members start with: primary layer in front, progress 1, nothing
    // under way.
    publish(m_primaryImage, std::optional<ImageItem>(), TransitionField::primaryImage);
    publish(m_secondaryImage, std::optional<ImageItem>(), TransitionField::secondaryImage);
    publish(m_primaryOpacity, 1.0, TransitionField::primaryOpacity);
    publish(m_secondaryOpacity, 0.0, TransitionField::secondaryOpacity);
    publish(m_isPrimaryLayerActive, true, TransitionField::isPrimaryLayerActive);
    publish(m_isTransitioning, false, TransitionField::isTransitioning);
    setTransitionProgress(1.0, std::nullopt);
    publish(m_activeTransitionStyle, TransitionStyle::none, TransitionField::activeTransitionStyle);
}

void SlideshowTransition::clear()
{
    // The pending step goes first, so that it cannot run over the emptied layers.
    m_transitionTask.reset();
    resetLayers();
    resetKenBurns();
}

} // namespace engine
