#pragma once

#include <QSizeF>

#include <algorithm>
#include <cmath>

namespace engine {

// How far a slideshow's photo is zoomed and where the zoomed photo sits, and the steps that keep
// the level within its limits. A value; the view model publishes each change of it.
struct SlideshowZoom {
    static constexpr double maximumLevel = 5.0;
    static constexpr double step = 1.25;

    double level = 1.0;
    QSizeF offset{0, 0};

    // 1 when zooming out is stopped at 1x, else 0.25.
    static double minimumLevel(bool stopsAtOne) { return stopsAtOne ? 1.0 : 0.25; }
    double levelIn() const { return std::min(maximumLevel, level * step); }
    double levelOut(double minimum) const { return std::max(minimum, level / step); }
    // A level asked for, kept within the limits; none asked for (NaN) gives `fallback`.
    static double within(double asked, double fallback, double minimum)
    {
        return std::isnan(asked) ? fallback : std::clamp(asked, minimum, maximumLevel);
    }
};

} // namespace engine
