/*
 * Computes the scale, shift, turn and opacity of the incoming or outgoing photo layer at one
 * moment. Each answer depends only on the fields and the arguments, so the queries can be asked in
 * any order. Slide, zoom, flip and the fades follow progress from 0 to 1, while the Ken Burns
 * scale and drift follow their own amount for each layer.
 */
#include "DisplayEngine/Playback/TransitionMotion.h"

#include "DisplayEngine/Playback/TransitionVocabulary.h"

namespace engine {

namespace {

bool exactlyEqual(QSizeF a, QSizeF b) { return a.width() == b.width() && a.height() == b.height(); }

} // namespace

double TransitionMotion::scale(MotionLayer layer) const
{
    const bool incoming = layer == MotionLayer::incoming;
    switch (style) {
    case TransitionStyle::kenBurns: {
        // An amount of 0.5 gives 1 + 0.5 * 0.12 = 1.06.
        const double amount = incoming ? kenBurnsAmount : outgoingKenBurnsAmount;
        return 1.0 + amount * (kenBurnsEndScale - 1.0);
    }
    case TransitionStyle::zoom: return incoming ? 1.0 + (1.0 - progress) * zoomStartExcess : 1.0;
    default: return 1.0;
    }
}

QSizeF TransitionMotion::offset(MotionLayer layer, QSizeF size) const
{
    const bool incoming = layer == MotionLayer::incoming;
    switch (style) {
    case TransitionStyle::kenBurns: {
        const double amount = incoming ? kenBurnsAmount : outgoingKenBurnsAmount;
        const QSizeF vector = incoming ? kenBurnsVector : outgoingKenBurnsVector;
        return {vector.width() * size.width() * kenBurnsOffsetFraction * amount,
                vector.height() * size.height() * kenBurnsOffsetFraction * amount};
    }
    case TransitionStyle::slide: {
        const double s = sign(direction);
        // Both layers travel one full width, so their edges stay joined: going forward at progress
        // 0.25 on a width of 800, the incoming layer sits at 600 and the outgoing one at -200.
        return incoming ? QSizeF(size.width() * s * (1.0 - progress), 0) : QSizeF(-size.width() * s * progress, 0);
    }
    default: return {0, 0};
    }
}

double TransitionMotion::rotation(MotionLayer layer) const
{
    if (style != TransitionStyle::flip)
        return 0;
    // At progress 0.5 the layers stand at 45 and -45 degrees, the moment at which opacity() swaps
    // them.
    return layer == MotionLayer::incoming ? (1.0 - progress) * 90.0 : -90.0 * progress;
}

double TransitionMotion::opacity(MotionLayer layer) const
{
    const bool incoming = layer == MotionLayer::incoming;
    switch (style) {
    case TransitionStyle::none: return incoming ? 1.0 : 0.0;
    case TransitionStyle::slide: return 1.0;
    case TransitionStyle::flip:
        // The outgoing photo turns away in the first half, the incoming one turns in after.
        return incoming ? (progress >= 0.5 ? 1.0 : 0.0) : (progress < 0.5 ? 1.0 : 0.0);
    default: return incoming ? progress : 1.0 - progress;
    }
}

bool TransitionMotion::operator==(const TransitionMotion& other) const
{
    // A field added to the struct must be compared here too, or values that differ only in it
    // count as equal.
    return style == other.style && progress == other.progress && direction == other.direction &&
        exactlyEqual(kenBurnsVector, other.kenBurnsVector) && kenBurnsAmount == other.kenBurnsAmount &&
        exactlyEqual(outgoingKenBurnsVector, other.outgoingKenBurnsVector) &&
        outgoingKenBurnsAmount == other.outgoingKenBurnsAmount;
}

} // namespace engine
