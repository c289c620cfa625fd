/*
 * Brings overlay settings into their allowed ranges, working on a copy so that the original keeps
 * its values.
 */
#include "DisplayEngine/Core/BrandOverlaySettings.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
double bounded(double value, double fallback, double low, double high)
{
    // Tested first because comparisons with NaN are false, so std::clamp would let it through. A
    // size of 40 becomes 15, while NaN or infinity becomes the default 6.
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

} // namespace

BrandOverlaySettings BrandOverlaySettings::normalized() const
{
    BrandOverlaySettings result = *this;
    result.sizePercent = bounded(sizePercent, defaultSizePercent, minSizePercent, maxSizePercent);
    result.opacity = bounded(opacity, defaultOpacity, minOpacity, maxOpacity);
    result.marginPercent = bounded(marginPercent, defaultMarginPercent, minMarginPercent, maxMarginPercent);
    if (imagePath && isBlankImagePath(*imagePath))
        result.imagePath.reset();
    return result;
}

bool isBlankImagePath(const std::string& path)
{
    return path.find_first_not_of(" \t\n\r\v\f") == std::string::npos;
}

} // namespace engine
