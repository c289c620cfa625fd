#pragma once

#include "DisplayEngine/Core/EnumText.h"

#include <optional>
#include <string>

namespace engine {

enum class OverlayCorner { topLeft, topRight, bottomLeft, bottomRight };

template <>
struct EnumTexts<OverlayCorner> {
    static constexpr EnumTextTable<OverlayCorner, 4> table{{
        {OverlayCorner::topLeft, "TopLeft"},
        {OverlayCorner::topRight, "TopRight"},
        {OverlayCorner::bottomLeft, "BottomLeft"},
        {OverlayCorner::bottomRight, "BottomRight"},
    }};
};

// The funeral home's logo in a corner of every slideshow screen. Kept by the models (the main
// program's branding, a bundle's branding); the screen draws it.
struct BrandOverlaySettings {
    static constexpr double defaultSizePercent = 6;
    static constexpr double defaultOpacity = 0.6;
    static constexpr double defaultMarginPercent = 2;
    static constexpr double minSizePercent = 3;
    static constexpr double maxSizePercent = 15;
    static constexpr double minOpacity = 0;
    static constexpr double maxOpacity = 1;
    static constexpr double minMarginPercent = 1;
    static constexpr double maxMarginPercent = 5;
    static constexpr OverlayCorner defaultCorner = OverlayCorner::bottomRight;

    bool enabled = false;
    std::optional<std::string> imagePath{};
    OverlayCorner corner = defaultCorner;
    double sizePercent = defaultSizePercent;
    double opacity = defaultOpacity;
    double marginPercent = defaultMarginPercent;

    // Numbers brought into range (not finite: the default); a blank image path dropped.
    BrandOverlaySettings normalized() const;

    // Numbers compare as numbers, so a value that is not a number equals nothing.
    bool operator==(const BrandOverlaySettings&) const = default;
};

// A path of white space alone names no image.
bool isBlankImagePath(const std::string& path);

} // namespace engine
