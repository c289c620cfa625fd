#pragma once

#include "DisplayEngine/Core/TransitionTypes.h"

#include <QSizeF>

namespace engine {

enum class MotionLayer { incoming, outgoing };

// Turns a transition and the Ken Burns drift into layer geometry for one moment. A plain
// value: the view model publishes it and the slideshow view asks it once per layer.
struct TransitionMotion {
    static constexpr double kenBurnsEndScale = 1.12;
    static constexpr double kenBurnsOffsetFraction = 0.04;
    static constexpr double zoomStartExcess = 0.08;
    static constexpr double flipPerspective = 0.4;

    TransitionStyle style = TransitionStyle::none;
    double progress = 1.0;
    TransitionDirection direction = TransitionDirection::forward;
    QSizeF kenBurnsVector{0, 0};
    double kenBurnsAmount = 0;
    QSizeF outgoingKenBurnsVector{0, 0};
    double outgoingKenBurnsAmount = 0;

    // Scale factor about the layer's centre.
    double scale(MotionLayer layer) const;
    // Translation in points, given the size of the display area.
    QSizeF offset(MotionLayer layer, QSizeF size) const;
    // Degrees about the vertical axis through the layer's centre.
    double rotation(MotionLayer layer) const;
    double opacity(MotionLayer layer) const;

    // Exact comparison of every field (QSizeF's own comparison is fuzzy).
    bool operator==(const TransitionMotion& other) const;
};

} // namespace engine
