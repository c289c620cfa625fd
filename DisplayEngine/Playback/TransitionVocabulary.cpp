/*
 * Supplies the fixed English wording and symbol names for transition styles and speeds, and steps
 * through the styles in a cycle. One table holds all three texts of a style, and the public
 * lookups each pick one field from it.
 */
#include "DisplayEngine/Playback/TransitionVocabulary.h"

#include <cmath>

namespace engine {

namespace {

// The views point at string literals, which live as long as the program, so callers may keep them.
struct StyleTexts {
    std::string_view displayName;
    std::string_view subtitle;
    std::string_view symbolName;
};

StyleTexts texts(TransitionStyle style)
{
    switch (style) {
    case TransitionStyle::none: return {"None", "Hard cut between photos.", "rectangle"};
    case TransitionStyle::crossFade:
        return {"Cross-fade", "One photo dissolves into the next.", "circle.righthalf.fill"};
    case TransitionStyle::kenBurns:
        return {"Ken Burns", "Slow drift and zoom across each photo.", "arrow.up.left.and.arrow.down.right"};
    case TransitionStyle::slide: return {"Slide", "Photos slide in from the side.", "arrow.left.arrow.right"};
    case TransitionStyle::zoom: return {"Zoom", "Photos settle in from slightly enlarged.", "plus.magnifyingglass"};
    case TransitionStyle::flip: return {"Flip", "Photos flip over like a card.", "arrow.2.squarepath"};
    case TransitionStyle::random: return {"Random", "A different motion on every photo.", "shuffle"};
    }
    // Reached only by a value outside the listed cases; its three texts are empty. With no default
    // label above, compilers can warn about a style left out.
    return {};
}

} // namespace

std::string_view displayName(TransitionStyle style) { return texts(style).displayName; }
std::string_view subtitle(TransitionStyle style) { return texts(style).subtitle; }
std::string_view symbolName(TransitionStyle style) { return texts(style).symbolName; }

TransitionStyle nextStyle(TransitionStyle style)
{
    const auto cases = allCases<TransitionStyle>();
    for (std::size_t index = 0; index < cases.size(); ++index) {
        // The remainder wraps the last case to the first: with seven cases, index 6 gives (6 + 1)
        // % 7 = 0.
        if (cases[index] == style)
            return cases[(index + 1) % cases.size()];
    }
    return TransitionStyle::none;
}

std::string_view displayName(TransitionSpeed speed)
{
    switch (speed) {
    case TransitionSpeed::slow: return "Slow";
    case TransitionSpeed::normal: return "Normal";
    case TransitionSpeed::fast: return "Fast";
    }
    return {};
}

} // namespace engine
